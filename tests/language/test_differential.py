"""Generated programs print the same and end the same through every back end. Their methods call one another
by name with arguments whose kinds change from call to call, recurse, fail now and then, and are overridden
in a subclass; some of them may suspend, so native code mixes its direct calls with the general path. Some
keep typed variables across their calls, which native code holds as plain C++ numbers.

A call's arguments may themselves be calls, nested in any position and to any depth, and calls stand as
statements and as operands. Function blocks call one another the same ways; since only native code has
them, each program is also written with those functions as methods, which every back end runs, and native
code runs the program both ways.

A few programs run in the suite; `ORBEL_DIFFERENTIAL_PROGRAMS=N` runs N of them, `ORBEL_DIFFERENTIAL_SEED=S`
starts from another seed, and `ORBEL_DIFFERENTIAL_CPUS=1,3,8` names the kernel threads that the programs
take in turn.
"""

import os
import random
import re

import harness
import qal2
from test_language import BACK_ENDS

PROGRAMS = int(os.environ.get("ORBEL_DIFFERENTIAL_PROGRAMS", "2"))
SEED = int(os.environ.get("ORBEL_DIFFERENTIAL_SEED", "39"))
CPUS = os.environ.get("ORBEL_DIFFERENTIAL_CPUS", "1,3,8").split(",")
METHODS = 6
FUNCTIONS = 3
DEPTH = 5
ASKS = 12

# Plain values that an argument may be: of several kinds, the caller's own, or what it computed.
# A string, which most operators refuse, is rare, so that most calls give numbers to the calls around them.
ATOMS = ["x", "y", "a", "n", "3", "1.5", "x * 2", "a + 0.25", "n * 4", "7L", "y - 1"] * 3 + ['"s"']


# Typed variables, each computed before the calls, which it lives across, and used after them: wrapping
# int32 and uint32 arithmetic, int64 beyond 32 bits, a double, and an int32 division by zero for one n.
TYPED = [
    ("  int32 w = n * 1103515245 + 12345;\n  w = w * w % 65521 - w / 7;", "  a = a + w;"),
    ("  int64 l = n;\n  l = l * 65536 * 65536 * 65536 * 40000 + n;", "  a = a + l % 1000003;"),
    ("  double d = 1.0 * n;\n  d = d / 3.0 + 0.5;", "  a = a + d;"),
    ("  uint32 u;\n  u = u - 7;\n  u = u * 3;", "  a = a + u;"),
    ("  int32 z = n + 1;", "  if (n == {k}) z = z / (n - n);\n  a = a + z;"),
]


class Writer:
    """Writes the calls of one body: of methods, which take (x, n, y) with n the depth left, of `leaf`,
    which gives its int32 back, of `same`, which gives its argument back, and of functions, which take (n, x) and are written @fK( until the program
    is given its form."""

    def __init__(self, random_, index, functions_only=False, functions=False):
        self.random = random_
        self.index = index
        self.functions_only = functions_only
        # A method that calls a function, or yields, is resumed by native code; the others run directly.
        self.functions = functions or functions_only

    def argument(self, depth):
        if depth > 0 and self.random.random() < 0.45:
            return self.call(depth - 1)
        if not self.functions_only and self.random.random() < 0.2:
            # A call that native code always makes directly, among arguments that wait for it.
            return f'call "same"({self.random.choice(ATOMS)})'
        return self.random.choice(ATOMS if not self.functions_only else ["x", "n", "3", "1.5", "x * 2", "n - 5"])

    def smaller(self, depth):
        """The depth argument, always below n, sometimes by way of a call."""
        step = f"n - {self.random.choice([1, 2])}"
        if depth > 0 and not self.functions_only and self.random.random() < 0.3:
            return f'call "leaf"({step})'
        return step

    def call(self, depth):
        if self.functions_only or (self.functions and self.random.random() < 0.4):
            target = self.random.randrange(self.index if self.functions_only else 0, FUNCTIONS)
            return f"@f{target}({self.smaller(depth)}, {self.argument(depth)})"
        target = self.random.randrange(self.index, METHODS)
        return f'call "m{target}"({self.argument(depth)}, {self.smaller(depth)}, {self.argument(depth)})'

    def statement(self):
        depth = self.random.choice([0, 1, 2, 3])
        shape = self.random.randrange(5)
        if shape == 0:
            return f"  {self.call(depth)};"
        if shape == 1:
            return f"  a = {self.call(depth)} * 2 + a;"
        if shape == 2:
            return f"  if ({self.call(depth)} == {self.call(0)}) a = a + 1;"
        return f"  a = a + {self.call(depth)};"


def method_body(random_, index, calls):
    """The statements of method `index`, which ends its recursion when n runs out and calls methods of
    higher numbers, or itself with a smaller n."""
    lines = [f"  if (n <= 0) return (x + {index});", "  any a = 0;"]
    typed = random_.sample(TYPED, random_.choice([0, 0, 1, 2]))
    lines += [before for before, _ in typed]
    writer = Writer(random_, index, functions=random_.random() < 0.3)
    lines += [writer.statement() for _ in range(calls)]
    lines += [after.format(k=random_.randrange(1, DEPTH)) for _, after in typed]
    if random_.random() < 0.15:
        # Fails for one n, which ends the thread that asked, as a division by zero does.
        lines.append(f"  if (n == {random_.randrange(1, DEPTH)}) a = a / (n - n);")
    if random_.random() < 0.15:
        lines.append("  yieldSlice();")
    if random_.random() < 0.2:
        # Ends without a return: the caller gets what the latest call gave.
        lines.append(f'  if (n == {random_.randrange(1, DEPTH)}) {{ call "m{METHODS - 1}"(a, 0, y); exit; }}')
    lines.append(f"  return (a - x * {index});")
    return lines


def function_body(random_, index):
    """Function `index` recurses through its own nested calls and calls functions of higher numbers."""
    lines = [f"  if (n <= 0) return (x + {index});", "  any a = 1;"]
    if random_.random() < 0.5:
        lines += ["  int64 l = n * 3000000000L;", "  a = a + l % 7;"]
    writer = Writer(random_, index, functions_only=True)
    lines += [writer.statement() for _ in range(random_.randrange(1, 3))]
    if random_.random() < 0.2:
        lines.append(f"  if (n == {random_.randrange(1, DEPTH)}) a = a / (n - n);")
    lines.append(f"  return (a - n * {index});")
    return lines


def program(random_):
    """The program, with @fK( and @function marking the functions, which `as_methods` or `as_functions`
    then writes."""
    lines = ["%include <prelude.q2h>", "", "class Test.Base(1) {} inherits from Standard.Object;",
             "Base:create() {}"]
    # A function is declared by its block, before the calls of it: those of higher numbers come first.
    for index in reversed(range(FUNCTIONS)):
        lines.append(f"@function f{index}(int32 n, any x) {{")
        lines += function_body(random_, index)
        lines.append("}")
    lines.append("Base:same(any v) { return (v); }")
    lines.append("Base:leaf(int32 n) {" + (" yieldSlice();" if random_.random() < 0.5 else "") + " return (n); }")
    for index in range(METHODS):
        lines.append(f"Base:m{index}(any x, int32 n, any y) {{")
        lines += method_body(random_, index, random_.randrange(0, 4))
        lines.append("}")
    # Sends go through here, since a method sent to that ends without a return leaves its asker waiting.
    lines.append("Base:ask(int32 k, int32 n, any x) {")
    lines += [f'  if (k == {index}) return (call "m{index}"(x, n, {index}));' for index in range(METHODS)]
    lines.append("}")
    lines += ["class Test.Derived(1) {} inherits from Base;", "Derived:create() {}"]
    for index in random_.sample(range(METHODS), 2):
        lines.append(f"Derived:m{index}(any x, int32 n, any y) {{")
        lines += method_body(random_, index, random_.randrange(0, 3))
        lines.append("}")
    lines += ["class Main {} inherits from Probe;", "Main:create() {", "  array base, derived, none;",
              '  base[0] = "Test"; base[1] = "Base"; base[2] = 1;',
              '  derived[0] = "Test"; derived[1] = "Derived"; derived[2] = 1;',
              "  oid b = QALcreateObject(base, makePermitEveryoneACL(), none, nil, nil);",
              "  oid d = QALcreateObject(derived, makePermitEveryoneACL(), none, nil, nil);", "  any r;"]
    for _ in range(ASKS):
        target = random_.choice(["b", "d"])
        argument = random_.choice(["1", "2.5", '"t"', "7", "-3", "4L"])
        lines.append(f'  r = send "ask"({random_.randrange(METHODS)}, {random_.randrange(DEPTH + 1)}, {argument}) '
                     f"to {target}; print(r);")
    lines.append("}")
    return "\n".join(lines) + "\n"


def as_methods(text):
    return re.sub(r"@f(\d+)\(", r'call "f\1"(', text.replace("@function ", "Base:"))


def as_functions(text):
    return text.replace("@function ", "any ").replace("@f", "f")


class DifferentialTest(harness.TestCase):
    def test_generated_programs_agree(self):
        random_ = random.Random(SEED)
        for number in range(PROGRAMS):
            text = program(random_)
            cpus = CPUS[number % len(CPUS)]
            methods = self.write(f"program{number}/methods/main.qal2", as_methods(text))
            functions = self.write(f"program{number}/functions/main.qal2", as_functions(text))
            with self.subTest(program=number, cpus=cpus):
                outcomes = {}
                for name, source in [("interpreted", methods), ("optimised", methods), ("native", methods),
                                     ("native functions", functions)]:
                    result = qal2.run(BACK_ENDS[name.split()[0]](source, source.parent), "Main",
                                      options=["--cpus", cpus], cwd=source.parent)
                    outcomes[name] = (result.printed, result.returncode)
                self.assertEqual(len(outcomes["interpreted"][0]), ASKS, methods.read_text())
                for name in ("optimised", "native", "native functions"):
                    self.assertEqual(outcomes[name], outcomes["interpreted"], f"{name}:\n{functions.read_text()}")
