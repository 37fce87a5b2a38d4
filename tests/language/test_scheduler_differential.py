"""Generated programs whose objects send, await, call, fail, hand their answers over, let others in while
they wait, sleep, and delete objects while others wait for them, through every back end on 1, 3 and 8
kernel threads. A model of each program, written here, says what each object prints and in which order,
and what the summary says once every driver has ended; the run must print exactly that, object by object.

Every line is an array whose first element names the object that the line speaks for: in program P, a
driver "pPdN", a child "pPdNcM" that a driver makes and deletes, or "pPmain" for the summary. Each driver
runs its steps one after another, so its lines keep their order whatever the kernel threads do; the
objects it asks answer from their arguments alone, so each answer is known beforehand, and what they
count is known once every driver has ended. One module holds the programs of a seed, which Main runs one
after the other, so that the C++ compiler builds each seed once.

`ORBEL_SCHEDULER_DIFF_SEEDS=N` runs N seeds from `ORBEL_SCHEDULER_DIFF_SEED` on, each of
`ORBEL_SCHEDULER_DIFF_PROGRAMS` programs; with `ORBEL_SCHEDULER_DIFF_BASE=<build directory>` each also
runs on that build, whose lines must be the same in the same order on one kernel thread, and the same
object by object on more. `ORBEL_SCHEDULER_DIFF_BACK_ENDS` and `ORBEL_SCHEDULER_DIFF_CPUS`
(comma-separated) narrow the runs, and `ORBEL_SCHEDULER_DIFF_JOBS` runs that many seeds at once.
"""

import hashlib
import os
import random
import re
import subprocess
import sys
from collections import defaultdict
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import harness
import qal2
from test_language import BACK_ENDS

# A sanitizer's build runs each program several times slower: there the memory and race checks take the
# first two seeds, unless told otherwise, and the optimised build runs all eight.
SEEDS = int(os.environ.get("ORBEL_SCHEDULER_DIFF_SEEDS",
                           "2" if harness.SANITIZER_FLAGS or harness.SLOWDOWN > 1 else "8"))
FIRST_SEED = int(os.environ.get("ORBEL_SCHEDULER_DIFF_SEED", "4100"))
BASE = os.environ.get("ORBEL_SCHEDULER_DIFF_BASE")
CPUS = os.environ.get("ORBEL_SCHEDULER_DIFF_CPUS", "1,3,8").split(",")
NAMES = os.environ.get("ORBEL_SCHEDULER_DIFF_BACK_ENDS", ",".join(BACK_ENDS)).split(",")
JOBS = int(os.environ.get("ORBEL_SCHEDULER_DIFF_JOBS", "1"))
PROGRAMS = int(os.environ.get("ORBEL_SCHEDULER_DIFF_PROGRAMS", "4"))

# What the first seeds print on one kernel thread, in the order that the execution queue gives: the
# digest of the lines, for the interpreter's back ends and for native code, whose direct calls take no
# slices. A build that differs here changed the order of the
# execution queue; ORBEL_SCHEDULER_DIFF_BASE=<that build> shows the first line that differs, and
# ORBEL_SCHEDULER_DIFF_DIGESTS=1 writes the digests that a build gives. Slower builds end slices by time as
# well, so only an unhindered build is held to them.
ORDER = {
    4100: ("9d8ce3cb5d0b", "84524cff0871"),
    4101: ("bc10583a1e2e", "7a04334acb01"),
    4102: ("1e1a70f7cc67", "b66fa9f6e546"),
    4103: ("b4cca909aab1", "c02ce8128b5c"),
    4104: ("d571be7c1d36", "64d8fda80495"),
    4105: ("ab3651010790", "121d6334fb98"),
    4106: ("98d2550af451", "84cb6f9455a8"),
    4107: ("fbdfe692d40d", "744aab5d37c2"),
}
DIGESTS = os.environ.get("ORBEL_SCHEDULER_DIFF_DIGESTS") == "1"
HOLDS_ORDER = PROGRAMS == 4 and harness.SLOWDOWN == 1 and not harness.SANITIZER_FLAGS

TARGETS = 3
LEAF_ID = 9
DOOM_ID = 8

# The objects that the drivers share. A target answers from its argument k and its own id, and counts what
# it was asked; it waits for the leaf in `open`, after letting the target's other callers in, and passes
# its caller's answer on to the leaf in `forward` and `forwardLate`. A child prints what it is asked and
# deletes itself in `die` or `vanish`, behind the calls that wait for it.
CLASSES = """%include <prelude.q2h>

class Shows {} inherits from Standard.Object;
Shows:create() {}
Shows:say(any who, any step, any value) {
  array line;
  line[0] = who; line[1] = step; line[2] = value;
  print(line);
  return (0);
}
Shows:reply(any x) {}
Shows:handleException(any name, any method) {}

class Leaf { int id; int count; } inherits from Shows;
Leaf:create(int given) { id = given; }
Leaf:work(int k) { count += 1; return (k * 3 + id); }
Leaf:late(int k) { count += 1; yieldSlice(); yieldSlice(); return (k * 3 + id); }
Leaf:stats(any key) {
  array line;
  line[0] = key; line[1] = id; line[2] = count;
  print(line);
  return (count);
}

// Raises flag n once the thread that parked for it is running again.
class Flag { array raised; } inherits from Shows;
Flag:create() {}
Flag:raise(int n) { raised[n] = 1; }
Flag:isRaised(int n) { if (raised[n] == nil) return (0); return (1); }

// Starts a parked thread again, as often as it takes: the thread may not have suspended yet when it is
// first released, and then goes on suspending.
class Waker { oid flag; } inherits from Shows;
Waker:create(oid given) { flag = given; }
Waker:wake(oid parked, int n) {
  any up = send "isRaised"(n) to flag;
  while (up == 0) {
    send "releaseThread"() to parked from nil;
    yieldSlice();
    up = send "isRaised"(n) to flag;
  }
}

class Target { int id; int count; array notes; int fails; int handled; oid leaf; oid waker; oid flag; }
  inherits from Shows;
Target:create(int given, oid l, oid w, oid f) { id = given; leaf = l; waker = w; flag = f; }
Target:work(int k) { count += 1; return (k * 3 + id); }
Target:slow(int k) { count += 1; yieldSlice(); return (k * 3 + id); }
// Folds the notes of each driver, in the order they run, into a number of that driver's.
Target:note(int d, int k) {
  if (notes[d] == nil) notes[d] = 0;
  notes[d] = (notes[d] * 31 + k) % 1000003;
}
Target:boom(int k) { count += 1; fails += 1; any t = "text"; int n = t; return (k); }
Target:hand(int k) { count += 1; send "reply"(k * 5 + id) to fromObject; return ("second"); }
Target:handFail(int k) {
  count += 1;
  fails += 1;
  send "reply"(k * 5 + id) to fromObject;
  any zero = 0;
  any n = k / zero;
}
// A fresh frame starts with its locals nil; the thread's own OID is made here.
Target:who(int k) {
  count += 1;
  any v;
  if (v != nil) return (-1);
  v = k;
  oid t = thisThread;
  if (t == nil) return (-2);
  return (k + 7 * id);
}
// Locals start empty in every call, whichever thread runs it.
Target:fresh(int k) {
  count += 1;
  any v;
  int n;
  array a;
  if (v != nil || n != 0 || a[0] != nil) return (-1);
  v = k;
  n = k;
  a[0] = k;
  return (v + n + a[0] + 17 * id);
}
// The reply-to of an awaited send is the asking thread.
Target:mine(oid asker, int k) {
  count += 1;
  if (fromObject == asker) return (k);
  return (-1);
}
Target:open(int k) {
  count += 1;
  send "setAsPreemptable"() to thisThread;
  any r = send "work"(k) to leaf;
  return (r + 1);
}
// Suspends its thread until the waker starts it again.
Target:park(int k, int n) {
  count += 1;
  oid me = thisThread;
  send "wake"(me, n) to waker;
  send "suspendThread"() to me;
  send "raise"(n) to flag;
  return (k + 13 * id);
}
Target:nap(int k) { count += 1; sleepForSeconds(0); return (k + 11 * id); }
Target:forward(int k) { count += 1; send "work"(k) to leaf from fromObject; exit; }
Target:forwardLate(int k) { count += 1; send "late"(k) to leaf from fromObject; return ("own"); }
Target:sum(int n) { if (n < 1) return (0); return (n + call "sum"(n - 1)); }
Target:deep(int k) { count += 1; return (call "sum"(k)); }
Target:handleException(any name, any method) { handled += 1; }
Target:stats(any key) {
  array line;
  line[0] = key; line[1] = id; line[2] = count; line[3] = notes; line[4] = fails; line[5] = handled;
  int d;
  any folded = 0;
  for (d = 0; d < 8; d += 1) if (notes[d] != nil) folded = folded + notes[d] * (d + 1);
  line[3] = folded;
  print(line);
  return (count);
}

class Child { any key; } inherits from Shows;
Child:create(any given) { key = given; }
Child:work(int k) { call "say"(key, "work", k); return (k); }
Child:die(int k) {
  call "say"(key, "die", k);
  send "delete"() to thisObject;
  return (k + 1);
}
// The same without an answer, for a posted send.
Child:vanish(int k) {
  call "say"(key, "die", k);
  send "delete"() to thisObject;
}

class Driver { any key; array targets; oid doom; int steps; int replies; int answerSum; } inherits from Shows;
Driver:create(any given, array t, oid d) { key = given; targets = t; doom = d; }
// Takes the answers to the driver's posted sends.
Driver:reply(any x) {
  if (x != nil) {
    replies += 1;
    answerSum += x;
  }
}
Driver:replyCount() { return (replies); }
Driver:replySum() { return (answerSum); }
Driver:sum(int n) { if (n < 1) return (0); return (n + call "sum"(n - 1)); }
Driver:stepCount() { return (steps); }
"""

# What an awaited operation answers, from its argument k and the id of the target asked.
ANSWERS = {
    "work": lambda k, i: 3 * k + i,
    "slow": lambda k, i: 3 * k + i,
    "boom": lambda k, i: None,
    "hand": lambda k, i: 5 * k + i,
    "handFail": lambda k, i: 5 * k + i,
    "who": lambda k, i: k + 7 * i,
    "open": lambda k, i: 3 * k + LEAF_ID + 1,
    "nap": lambda k, i: k + 11 * i,
    "forward": lambda k, i: 3 * k + LEAF_ID,
    "forwardLate": lambda k, i: 3 * k + LEAF_ID,
    "deep": lambda k, i: k * (k + 1) // 2,
    "park": lambda k, i: k + 13 * i,
    "mine": lambda k, i: k,
    "fresh": lambda k, i: 3 * k + 17 * i,
}
# Both fail; only the type check of `boom` has the handler called, since a division by zero ends the
# thread at once.
FAILING = {"boom", "handFail"}
HANDLED = {"boom"}
TO_LEAF = {"open", "forward", "forwardLate"}
# What a posted send of each answers to the driver's object, which takes it as a "reply": a method that
# fails before it answers, or ends without a return, answers nil, which the driver does not count; the
# reply-to of a posted send is the driver's object, not its thread.
POSTED_ANSWERS = {**ANSWERS, "mine": lambda k, i: -1, "note": lambda k, i: None}
# A posted `boom` is left out, since its handler may run after the summary has asked; so is a posted
# `open`, whose question to the leaf may come after the summary's.
POSTED = ["work", "slow", "hand", "handFail", "who", "nap", "forward", "deep", "park", "mine", "fresh", "fresh",
          "note", "note", "note"]


class Model:
    """What a program prints, object by object, and what its objects count, as its steps are written."""

    def __init__(self):
        self.lines = defaultdict(list)
        self.counts = [[0, 0, 0, 0] for _ in range(TARGETS)]  # count, folded notes, fails, handled
        self.notes = [defaultdict(int) for _ in range(TARGETS)]  # driver: its notes folded
        self.leaf = 0
        self.parked = 0
        self.replies = defaultdict(list)  # driver: the answers to its posted sends

    def arguments(self, method, k, driver):
        """What a call of the method is given: k, for `note` after the driver's number, and for `park`
        with the number of a flag of its own."""
        if method == "note":
            return f"{driver}, {k}"
        if method == "mine":
            return f"thisThread, {k}"
        if method != "park":
            return str(k)
        self.parked += 1
        return f"{k}, {self.parked}"

    def say(self, who, step, value):
        self.lines[who].append([who, step, value])

    def posted(self, target, method, k, driver):
        """Asks as a posted send, whose answer goes to the driver's object."""
        self.asked(target, method, k, driver)
        answer = POSTED_ANSWERS[method](k, target)
        if answer is not None:
            self.replies[driver].append(answer)

    def asked(self, target, method, k, driver):
        if method == "note":
            folded = self.notes[target]
            folded[driver] = (folded[driver] * 31 + k) % 1000003
            self.counts[target][1] = sum(value * (number + 1) for number, value in folded.items())
            return
        self.counts[target][0] += 1
        self.counts[target][2] += method in FAILING
        self.counts[target][3] += method in HANDLED
        if method in TO_LEAF:
            self.leaf += 1


def driver_body(random_, model, program_key, number, steps, kills):
    """The run method of driver `number`, which takes `steps` steps and, when `kills`, deletes the shared
    doomed object at one of them while others may wait for it."""
    key = f"{program_key}d{number}"
    lines = [f"Driver:run{key}() {{", "  oid t;", "  oid c;", "  any r;", "  int i;", "  array name, arguments;",
             '  name[0] = "Local"; name[1] = "Child"; name[2] = 0;']
    kill_at = random_.randrange(steps) if kills else -1
    children = 0
    for step in range(steps):
        lines.append("  steps += 1;")
        if step == kill_at:
            lines.append('  send "delete"() to doom;')
            continue
        shape = random_.choices(["await", "post", "burst", "call", "child", "doom"], [10, 4, 1, 1, 1, 2])[0]
        k = random_.randrange(1, 30)
        if shape == "await":
            target = random_.randrange(TARGETS)
            method = random_.choice(list(ANSWERS))
            model.asked(target, method, k, number)
            model.say(key, step, ANSWERS[method](k, target))
            lines += [f"  t = targets[{target}];",
                      f'  r = send "{method}"({model.arguments(method, k, number)}) to t;',
                      f'  call "say"(key, {step}, r);']
        elif shape == "post":
            # A few in a row, which wait for the target in the order they were sent.
            target = random_.randrange(TARGETS)
            lines.append(f"  t = targets[{target}];")
            for _ in range(random_.randrange(1, 5)):
                method = random_.choice(POSTED)
                model.posted(target, method, k, number)
                lines.append(f'  send "{method}"({model.arguments(method, k, number)}) to t;')
                k = random_.randrange(1, 30)
        elif shape == "burst":
            # Many in a row, which the target takes one after the other.
            target = random_.randrange(TARGETS)
            for i in range(random_.randrange(5, 40)):
                model.posted(target, "note", k + i, number)
                model.posted(target, "fresh", k + i, number)
            lines += [f"  t = targets[{target}];", f"  for (i = 0; i < {i + 1}; i += 1) {{",
                      f'    send "note"({number}, {k} + i) to t;', f'    send "fresh"({k} + i) to t;', "  }"]
        elif shape == "call":
            model.say(key, step, k * (k + 1) // 2)
            lines.append(f'  call "say"(key, {step}, call "sum"({k}));')
        elif shape == "child":
            child = f"{key}c{children}"
            children += 1
            posted = [random_.randrange(100) for _ in range(random_.randrange(3))]
            lines += [f'  arguments[0] = "{child}";',
                      "  c = QALcreateObject(name, makePermitEveryoneACL(), arguments, nil, nil);"]
            for value in posted:
                model.say(child, "work", value)
                model.replies[number].append(value)
                lines.append(f'  send "work"({value}) to c;')
            model.say(child, "die", k)
            if random_.random() < 0.5:
                model.say(key, step, k + 1)
                lines += [f'  r = send "die"({k}) to c;', f'  call "say"(key, {step}, r);']
            else:
                # The call after it waits behind the delete, or comes after it.
                lines.append(f'  send "vanish"({k}) to c;')
            model.say(key, step, None)
            lines += [f'  r = send "work"({k}) to c;', f'  call "say"(key, {step}, r);']
        else:
            # The doomed object answers each call that it runs before its delete, and nil after it; the
            # notes that wait for it may run or be dropped.
            model.say(key, step, "ok")
            if random_.random() < 0.3:
                lines += [f"  for (i = 0; i < {random_.randrange(2, 30)}; i += 1) send \"note\"({number}, i) to doom;"]
            lines += [f'  r = send "slow"({k}) to doom;',
                      f'  if (r == nil || r == {3 * k + DOOM_ID}) r = "ok";',
                      f'  call "say"(key, {step}, r);']
    lines.append("}")
    return lines


def program(random_, model, key):
    """The methods of one program, whose lines start with `key`: the run methods of its drivers, and the
    method of Main that makes its objects, starts its drivers and prints its summary."""
    steps = [random_.randrange(4, 16) for _ in range(random_.randrange(2, 8))]
    lines = []
    for number, count in enumerate(steps):
        lines += driver_body(random_, model, key, number, count, number == 0)
    lines += [f"Main:{key}() {{", "  array name, arguments, targets, drivers, given;", "  any r;", "  int i;",
              '  name[0] = "Local"; name[2] = 0;', '  name[1] = "Leaf";', f"  arguments[0] = {LEAF_ID};",
              "  oid leaf = QALcreateObject(name, makePermitEveryoneACL(), arguments, nil, nil);",
              '  name[1] = "Flag";',
              "  oid flag = QALcreateObject(name, makePermitEveryoneACL(), arguments, nil, nil);",
              '  name[1] = "Waker";', "  arguments[0] = flag;",
              "  oid waker = QALcreateObject(name, makePermitEveryoneACL(), arguments, nil, nil);",
              '  name[1] = "Target";', "  arguments[1] = leaf;", "  arguments[2] = waker;",
              "  arguments[3] = flag;", f"  for (i = 0; i < {TARGETS}; i += 1) {{", "    arguments[0] = i;",
              "    targets[i] = QALcreateObject(name, makePermitEveryoneACL(), arguments, nil, nil);", "  }",
              f"  arguments[0] = {DOOM_ID};",
              "  oid doom = QALcreateObject(name, makePermitEveryoneACL(), arguments, nil, nil);",
              '  name[1] = "Driver";', "  given[1] = targets;", "  given[2] = doom;"]
    for number in range(len(steps)):
        lines += [f'  given[0] = "{key}d{number}";',
                  f"  drivers[{number}] = QALcreateObject(name, makePermitEveryoneACL(), given, nil, nil);"]
    lines += [f'  send "run{key}d{number}"() to drivers[{number}];' for number in range(len(steps))]
    # Each question waits behind the driver's run, so the summary comes once every driver has ended.
    summary = f"{key}main"
    lines += [f"  for (i = 0; i < {len(steps)}; i += 1) {{", '    r = send "stepCount"() to drivers[i];',
              f'    call "say"("{summary}", i, r);', "  }",
              f'  for (i = 0; i < {TARGETS}; i += 1) r = send "stats"("{summary}") to targets[i];',
              f'  r = send "stats"("{summary}") to leaf;', '  r = send "slow"(1) to doom;',
              f'  call "say"("{summary}", "doom", r);',
              # The answers to posted sends have come by now: each was sent before its target, or the
              # leaf, answered the summary.
              f"  for (i = 0; i < {len(steps)}; i += 1) {{", '    r = send "replyCount"() to drivers[i];',
              f'    call "say"("{summary}", i, r);', '    r = send "replySum"() to drivers[i];',
              f'    call "say"("{summary}", i, r);', "  }", "}"]
    model.lines[summary] = [[summary, number, count] for number, count in enumerate(steps)]
    model.lines[summary] += [[summary, target, *counts] for target, counts in enumerate(model.counts)]
    model.lines[summary] += [[summary, LEAF_ID, model.leaf], [summary, "doom", None]]
    for number in range(len(steps)):
        answers = model.replies[number]
        model.lines[summary] += [[summary, number, len(answers)], [summary, number, sum(answers)]]
    return lines


def programs(seed):
    """The text of the programs of one seed, which Main runs one after the other, and what they print,
    object by object."""
    random_ = random.Random(seed)
    lines, main, expected = [CLASSES, "class Main {} inherits from Shows;"], ["Main:create() {"], {}
    for number in range(PROGRAMS):
        model = Model()
        lines += program(random_, model, f"p{number}")
        main.append(f'  call "p{number}"();')
        expected.update({key: [printed(line) for line in lines_] for key, lines_ in model.lines.items()})
    lines += [*main, "}"]
    return "\n".join(lines) + "\n", expected


def shown(value):
    if value is None:
        return "nil"
    if isinstance(value, str):
        return f'"{value}"'
    return str(value)


def printed(line):
    """A line as print() writes an array."""
    return "{   " + "  ".join(f"[{index}] = {shown(value)}" for index, value in enumerate(line)) + "}"


KEY = re.compile(r'\{   \[0\] = "([^"]*)"')


def by_object(lines):
    """The printed lines of each object, in their order; lines that name no object fall under None."""
    objects = defaultdict(list)
    for line in lines:
        match = KEY.match(line)
        objects[match.group(1) if match else None].append(line)
    return dict(objects)


class Build:
    """The compiler and environment of one build directory, and the source tree that it was built from."""

    def __init__(self, directory):
        self.directory = Path(directory).resolve()
        cache = (self.directory / "CMakeCache.txt").read_text()
        source = Path(re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$", cache, re.M).group(1))
        self.qal2c = self.directory / "bin" / "qal2c"
        self.standin = self.directory / "standin" / "orbel"
        self.includes = [f"-I{source / folder}" for folder in ("qal2Include", "tests/standin")]
        self.includes.append(f"-I{source / 'tests' / 'language'}")

    def compile(self, name, source, folder):
        """Builds the program in the folder with back end `name`; gives the rc line that loads it, or the
        compiler's complaint."""
        if name == "native":
            result = harness.run(self.qal2c, *self.includes, "-o", "main.cpp", source, cwd=folder)
            if result.returncode != 0:
                return None, result.stderr
            flags = harness.run("pkg-config", "--cflags", "orbel", env={"PKG_CONFIG_PATH": str(self.directory)})
            sanitizers = ["-fsanitize=undefined", "-fno-sanitize-recover=all"] if harness.SANITIZER_FLAGS else []
            # What runs the threads is the runtime's, which the build under test made; the module's own
            # code does the same unoptimised, and builds in a fraction of the time.
            result = harness.run(harness.CXX, "-std=c++20", "-O0", "-shared", "-fPIC", "-I.",
                                 *flags.stdout.split(), *sanitizers, "main.cpp", "-o", "main.so", cwd=folder)
            if result.returncode != 0:
                return None, result.stderr
            return f"LoadModule {folder / 'main.so'}", ""
        options = {"interpreted": [], "optimised": ["-O"], "documented": ["-doc"]}[name]
        result = harness.run(self.qal2c, "-qal2", *self.includes, *options, "-o", folder / "main.q2o", source)
        if result.returncode != 0:
            return None, result.stderr
        return f'LoadObjectFile "{folder / "main.q2o"}"', ""

    def run(self, rc_line, cpus, folder):
        try:
            result = subprocess.run([str(self.standin), "--cpus", cpus, "-"], input=f"{rc_line}\nMain\n",
                                    capture_output=True, text=True, errors="replace", cwd=folder,
                                    timeout=harness.RUN_SECONDS)
        except subprocess.TimeoutExpired:
            return None, [], "hung"
        return result.returncode, qal2.printed_lines(result.stdout), result.stderr


def check_seed(seed, folder, candidate, base):
    """Runs the programs of one seed; gives the faults found, each a text that names the seed, the back end
    and the kernel threads."""
    text, expected = programs(seed)
    source = folder / "main.qal2"
    folder.mkdir(parents=True, exist_ok=True)
    source.write_text(text)
    faults = []
    for name in NAMES:
        builds = {"candidate": candidate, **({"base": base} if base else {})}
        loaded = {}
        for label, build in builds.items():
            where = folder / f"{label}-{name}"
            where.mkdir(exist_ok=True)
            loaded[label] = (build.compile(name, source, where), where)
        for label, ((rc_line, complaint), _) in loaded.items():
            if rc_line is None:
                faults.append(f"seed {seed} {name} ({label}) does not build:\n{complaint[:1500]}")
        if any(rc_line is None for (rc_line, _), _ in loaded.values()):
            continue
        for cpus in CPUS:
            outcomes = {}
            for label, ((rc_line, _), where) in loaded.items():
                outcomes[label] = builds[label].run(rc_line, cpus, where)
            place = f"seed {seed} {name} on {cpus} kernel threads"
            status, lines, stderr = outcomes["candidate"]
            if status != 0:
                faults.append(f"{place}: status {status}\n{stderr[-2000:]}")
                continue
            got = by_object(lines)
            digest = hashlib.sha256("\n".join(lines).encode()).hexdigest()[:12]
            if cpus == "1" and DIGESTS:
                print(f"seed {seed} {name}: {digest}", file=sys.stderr)
            if cpus == "1" and HOLDS_ORDER and seed in ORDER:
                if digest != ORDER[seed][name == "native"]:
                    faults.append(f"{place}: the lines come in another order than ORDER holds")
            if got != expected:
                faults.append(f"{place}: differs from the model\n{difference(expected, got)}")
            if base:
                base_status, base_lines, _ = outcomes["base"]
                if base_status != 0:
                    faults.append(f"{place}: the base build ends with status {base_status}")
                elif cpus == "1" and base_lines != lines:
                    faults.append(f"{place}: the order differs from the base build's\n"
                                  + first_difference(base_lines, lines))
                elif by_object(base_lines) != got:
                    faults.append(f"{place}: differs from the base build\n{difference(by_object(base_lines), got)}")
    return faults


def difference(expected, got):
    texts = []
    for key in sorted(set(expected) | set(got), key=str):
        if expected.get(key) != got.get(key):
            texts.append(f"  {key}: expected {expected.get(key)}\n  {key}: printed  {got.get(key)}")
    return "\n".join(texts)


def first_difference(expected, got):
    for index, (a, b) in enumerate(zip(expected, got)):
        if a != b:
            return f"  line {index}: base {a}\n  line {index}: this {b}"
    return f"  base prints {len(expected)} lines, this {len(got)}"


class SchedulerDifferentialTest(harness.TestCase):
    def test_generated_programs_print_what_the_model_says(self):
        candidate = Build(harness.BUILD_DIR)
        base = Build(BASE) if BASE else None
        seeds = range(FIRST_SEED, FIRST_SEED + SEEDS)
        with ThreadPoolExecutor(JOBS) as pool:
            found = pool.map(lambda seed: check_seed(seed, self.dir / f"seed{seed}", candidate, base), seeds)
            faults = [fault for faults in found for fault in faults]
        self.assertEqual(faults, [], "\n\n".join(faults))
