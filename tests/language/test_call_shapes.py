"""Random programs made of calls nested in calls, run in every back end on 1, 3 and 8 kernel threads: every
run must print the same lines and end with the same status.

A program has a class Work, whose methods override some of its base's, and a class Peer that Work's methods
send to and await. Each method takes a depth first and passes it on less one, so recursion through nested
calls ends; its other parameters and its result are typed or `any`. Calls stand as statements, as whole
arguments in every position and as operands of every operator; yieldSlice() and prints stand between them,
and failures (a division by zero, a string where a number is wanted) happen at one depth, deep inside
nested arguments. A set of function blocks, which native code calls on the stack, is also written as
methods of Work with the same bodies, so native code with function blocks must agree with every back end
that runs the methods.

A few programs run in the suite; `ORBEL_CALL_SHAPES=N` runs N of them and `ORBEL_CALL_SHAPES_SEED=S` starts
from another seed. For long runs, `python3 test_call_shapes.py FIRST_SEED COUNT DIRECTORY` keeps each program
that disagrees, with what each back end gave.
"""

import os
import random
import shutil
import sys
from pathlib import Path

import harness
import qal2
import test_language

PROGRAMS = int(os.environ.get("ORBEL_CALL_SHAPES", "2"))
SEED = int(os.environ.get("ORBEL_CALL_SHAPES_SEED", "3917"))
KERNEL_THREADS = (1, 3, 8)

SIGNED = ("int32", "int64")
INTEGERS = SIGNED + ("uint32",)
NUMBERS = INTEGERS + ("double",)
TYPES = NUMBERS + ("any",)


def constant(rng, kind):
    """A constant of the kind, or None where the language has none (an unsigned number)."""
    if kind in ("int32", "any"):
        return str(rng.choice([0, 1, 2, 3, 7, 100, 65535, 2147483647]))
    if kind == "int64":
        return f"{rng.choice([0, 1, 5, 9, 4294967296, 9000000000000])}L"
    if kind == "double":
        return rng.choice(["0.5", "1.5", "2.25", "3.0", "10.75"])
    return None


# A string in place of a number when k is 0.
PICK = '{}:pick(int32 k, any v) {{ if (k == 0) {{ any s = "text"; return (s); }} return (v); }}'


class Method:
    def __init__(self, name, params, result, function=False):
        self.name = name
        self.params = params  # [(kind, name)], the depth first
        self.result = result
        self.function = function


class Writer:
    """Writes the body of one method or function block."""

    def __init__(self, rng, method, callees, sends, native_functions, functions):
        self.rng = rng
        self.method = method
        self.callees = callees  # methods it may call
        self.sends = sends  # Peer's methods, which it may send to
        self.native_functions = native_functions  # function blocks are called directly, not by call
        self.functions = functions  # function blocks it may call
        self.variables = {kind: [] for kind in TYPES}
        for kind, name in method.params[1:]:
            self.variables[kind].append(name)
        self.lines = []
        self.counter = 0
        self.calls_left = rng.randint(2, 6)
        # At most one place in a body fails, and only at one depth, so that most calls come back.
        self.failures_left = 1 if rng.random() < 0.2 else 0
        # Half the methods neither print, yield nor send, so that native code runs them directly, and their
        # nested calls leave the direct path only where they call the others.
        self.plain = method.function or rng.random() < 0.5

    def fresh(self):
        self.counter += 1
        return f"v{self.counter}"

    def unsigned_one(self):
        """A uint32 variable that holds 1, as the language has no unsigned constant."""
        if "one" not in self.variables["uint32"]:
            self.lines.append("uint32 one; one += 1;")
            self.variables["uint32"].append("one")
        return "one"

    def leaf(self, kind):
        rng = self.rng
        choices = list(self.variables[kind])
        if kind == "any":
            # The compiler takes few operators on a typed unsigned number: it stays out of mixed operations.
            choices += self.variables["int32"] + self.variables["int64"]
        if kind == "uint32":
            return rng.choice(choices) if choices else self.unsigned_one()
        if choices and rng.random() < 0.7:
            return rng.choice(choices)
        return constant(rng, kind)

    def call(self, kind, depth, typed=False):
        """A call of a method or function block whose result suits `kind`, or None; with `typed`, only of a
        function block."""
        rng = self.rng
        if self.calls_left <= 0:
            return None
        if self.functions and (self.method.function or typed or rng.random() < 0.3):
            fitting = [f for f in self.functions if f.result == kind or (kind == "any" and f.result in SIGNED)]
        elif not self.method.function:
            fitting = [m for m in self.callees if m.result == kind or (kind == "any" and m.result in SIGNED)]
        else:
            fitting = []
        if not fitting:
            return None
        # A method calls itself often, so that recursion runs through its own nested calls.
        itself = [m for m in fitting if m.name == self.method.name]
        callee = itself[0] if itself and rng.random() < 0.4 else rng.choice(fitting)
        self.calls_left -= 1
        arguments = ["d - 1"]
        for param_kind, _ in callee.params[1:]:
            if callee.function:
                # A function block takes arguments of its own kinds.
                arguments.append(self.expression(param_kind, depth + 1, typed=True))
            else:
                kind_given = rng.choice([param_kind, "any"]) if param_kind != "double" else param_kind
                # An argument is itself a call more often than other expressions are.
                nested = self.call(kind_given, depth + 1) if rng.random() < 0.4 and depth < 3 else None
                arguments.append(nested or self.expression(kind_given, depth + 1))
        if callee.function and self.native_functions:
            return f"{callee.name}({', '.join(arguments)})"
        return f'call "{callee.name}"({", ".join(arguments)})'

    def expression(self, kind, depth=0, typed=False):
        """An expression whose value has the kind; with `typed`, one that the compiler also sees has it,
        as a function block's argument must."""
        rng = self.rng
        if depth > 3 or rng.random() < 0.25:
            return self.leaf(kind)
        roll = rng.random()
        if roll < 0.3 and (not typed or self.functions):
            text = self.call(kind, depth, typed)
            if text:
                return text
        if roll < 0.37 and kind in ("int32", "any") and not self.method.function and not typed and self.failures_left:
            self.failures_left -= 1
            # A string in place of a number at one depth, which the operator or the typed parameter
            # that takes it refuses.
            return f'call "pick"(d - {rng.randint(1, 3)}, {self.expression(kind, depth + 1)})'
        if roll < 0.42 and kind in ("int32", "int64", "any") and self.failures_left:
            # A division by zero at one depth.
            self.failures_left -= 1
            left = self.expression(kind, depth + 1, typed)
            return f"({left} / (d - {rng.randint(1, 3)}))"
        if kind == "double":
            operator = rng.choice(["+", "-", "*", "/"])
            left = self.expression(kind, depth + 1, typed)
            right = rng.choice(["0.5", "1.5", "2.0"]) if operator in "*/" else self.expression(kind, depth + 1,
                                                                                               typed)
            return f"({left} {operator} {right})"
        if kind == "uint32":
            operator = rng.choice(["+", "-", "*", "/", "|"])
        else:
            operator = rng.choice(["+", "-", "*", "/", "%", "&", "|", "^", "<", "==", "!=", ">=", "&&", "||"])
        if operator in ("<", "==", "!=", ">=", "&&", "||") and kind != "any":
            # A comparison gives an int.
            operator = "+"
        left = self.expression(kind, depth + 1, typed)
        right = self.expression(kind, depth + 1, typed)
        if operator in "/%":
            if kind == "uint32":
                right = f"({right} | {self.unsigned_one()})"
            else:
                one = "1L" if kind == "int64" else "1"
                right = f"(({right} & 7) + {one})"
        return f"({left} {operator} {right})"

    def statement(self):
        rng = self.rng
        roll = rng.random()
        function = self.method.function
        plain = self.plain
        if roll < 0.35:
            kind = rng.choice(NUMBERS if function else TYPES)
            name = self.fresh()
            self.lines.append(f"{kind} {name} = {self.expression(kind, typed=function)};")
            self.variables[kind].append(name)
        elif roll < 0.5 and not plain:
            self.lines.append(f"print({self.expression(rng.choice(TYPES))});")
        elif roll < 0.65 and not function:
            text = self.call("any", 0)
            if text:
                self.lines.append(f"{text};")
        elif roll < 0.72 and not plain:
            self.lines.append("yieldSlice();")
        elif roll < 0.85 and self.sends and not plain:
            target = rng.choice(self.sends)
            arguments = ["d - 1"] + [self.expression(rng.choice([k, "any"]) if k != "double" else k)
                                     for k, _ in target.params[1:]]
            name = self.fresh()
            self.lines.append(f'any {name} = send "{target.name}"({", ".join(arguments)}) to peer;')
            self.variables["any"].append(name)
        else:
            kinds = [k for k in (NUMBERS if function else TYPES) if [v for v in self.variables[k] if v != "one"]]
            if kinds:
                kind = rng.choice(kinds)
                name = rng.choice([v for v in self.variables[kind] if v != "one"])
                operator = rng.choice(["+=", "-="]) if kind == "double" else rng.choice(["+=", "-=", "*="])
                self.lines.append(f"{name} {operator} {self.expression(kind, typed=function)};")

    def write(self):
        rng = self.rng
        result = self.method.result
        self.lines.append(f"if (d <= 0) return ({self.leaf(result)});")
        for _ in range(rng.randint(1, 5)):
            self.statement()
        self.lines.append(f"return ({self.expression(result, typed=self.method.function)});")
        return self.lines


def parameters(rng, kinds=TYPES):
    return [("int32", "d")] + [(rng.choice(kinds), f"a{i}") for i in range(rng.randint(0, 3))]


def signature(method, owner):
    params = ", ".join(f"{kind} {name}" for kind, name in method.params)
    return f"{owner}:{method.name}({params})"


def make_program(seed):
    """Gives the program's two texts: with its function blocks as methods, and as function blocks."""
    rng = random.Random(seed)
    functions = []
    for i in range(rng.randint(0, 3)):
        function = Method(f"fb{i}", parameters(rng, NUMBERS), rng.choice(NUMBERS), function=True)
        functions.append(function)
    bodies = {}
    for i, function in enumerate(functions):
        # A function block calls the ones before it; the same choices make both texts.
        state = rng.getstate()
        bodies[function.name] = {}
        for native in (False, True):
            rng.setstate(state)
            bodies[function.name][native] = Writer(rng, function, [], [], native, functions[:i]).write()
    peer = [Method(f"p{i}", parameters(rng), rng.choice(TYPES)) for i in range(rng.randint(1, 3))]
    base = [Method(f"m{i}", parameters(rng), rng.choice(TYPES)) for i in range(rng.randint(2, 5))]
    overriding = [Method(m.name, m.params, m.result) for m in base if rng.random() < 0.4]
    extra = [Method(f"w{i}", parameters(rng), rng.choice(TYPES)) for i in range(rng.randint(1, 3))]
    work_methods = {m.name: m for m in base + extra}
    work_methods.update({m.name: m for m in overriding})
    callable_work = list(work_methods.values())

    texts = {}
    start = rng.getstate()
    cases = []
    case_rng = random.Random(seed * 7 + 1)
    for _ in range(case_rng.randint(3, 6)):
        target = case_rng.choice(callable_work)
        cases.append((target, case_rng.randint(1, 4), [constant(case_rng, k if k not in ("uint32",) else "any")
                                                       or "1" for k, _ in target.params[1:]]))
    for native in (False, True):
        rng.setstate(start)
        out = ["%include <ZEMcore.q2h>", "%include <standin.q2h>", "global { oid peer; }"]
        if native:
            for function in functions:
                params = ", ".join(f"{kind} {name}" for kind, name in function.params)
                out.append(f"{function.result} {function.name}({params}) {{")
                out += ["  " + line for line in bodies[function.name][True]]
                out.append("}")
        out += ["class Peer {} inherits from Standard.Object;", "Peer:create() {}", PICK.format("Peer")]
        for method in peer:
            out.append(signature(method, "Peer") + " {")
            out += ["  " + line for line in Writer(rng, method, peer, [], native, []).write()]
            out.append("}")
        out += ["class Base {} inherits from Standard.Object;", "Base:create() {}",
                PICK.format("Base")]
        for method in base:
            out.append(signature(method, "Base") + " {")
            out += ["  " + line for line in Writer(rng, method, callable_work, peer, native, functions).write()]
            out.append("}")
        out += ["class Work {} inherits from Base;", "Work:create() {}"]
        if not native:
            for function in functions:
                out.append(signature(function, "Work") + " {")
                out += ["  " + line for line in bodies[function.name][False]]
                out.append("}")
        for method in overriding + extra:
            out.append(signature(method, "Work") + " {")
            out += ["  " + line for line in Writer(rng, method, callable_work, peer, native, functions).write()]
            out.append("}")
        out += ["class Main {} inherits from Standard.Object;", "Main:create() {",
                '  peer = QALcreateObject("Peer", makePermitEveryoneACL(), emptyArray, nil, nil);',
                '  oid work = QALcreateObject("Work", makePermitEveryoneACL(), emptyArray, nil, nil);']
        for i, (target, depth, arguments) in enumerate(cases):
            out.append(f'  any r{i} = send "{target.name}"({", ".join([str(depth)] + arguments)}) to work;')
            out.append(f"  print(r{i});")
        out.append('  print("end");')
        out.append("}")
        texts[native] = "\n".join(out) + "\n"
    return texts


# Each builds a program in a folder and gives the rc line that loads it, from the text with function
# blocks as methods (False) or as function blocks (True).
BACK_ENDS = {
    "interpreted": (False, test_language.BACK_ENDS["interpreted"]),
    "optimised": (False, test_language.BACK_ENDS["optimised"]),
    "native": (False, test_language.BACK_ENDS["native"]),
    "native functions": (True, test_language.BACK_ENDS["native"]),
}


def outcome(result):
    return result.printed, result.returncode


def run_program(seed, folder):
    """Runs one program everywhere; gives the disagreements found, as texts, and the program."""
    texts = make_program(seed)
    results = {}
    for name, (native, build) in BACK_ENDS.items():
        place = folder / name.replace(" ", "_")
        place.mkdir(parents=True, exist_ok=True)
        source = place / "main.qal2"
        source.write_text(texts[native])
        rc_line = build(source, place)
        for threads in KERNEL_THREADS:
            results[(name, threads)] = outcome(qal2.run(rc_line, "Main", options=["--cpus", str(threads)],
                                                        cwd=place))
    reference = results[("interpreted", 1)]
    differences = [f"{name} on {threads}: {got} where interpreted on 1 gave {reference}"
                   for (name, threads), got in results.items() if got != reference]
    return differences, texts


class CallShapesTest(harness.TestCase):
    def test_programs_agree(self):
        for seed in range(SEED, SEED + PROGRAMS):
            with self.subTest(seed=seed):
                differences, texts = run_program(seed, self.dir / str(seed))
                self.assertEqual(differences, [], texts[False])


def main(arguments):
    """Runs programs from a seed on, in folders under a directory, and reports each disagreement with its
    program: python3 test_call_shapes.py FIRST_SEED COUNT DIRECTORY."""
    first, count, directory = int(arguments[0]), int(arguments[1]), Path(arguments[2])
    disagreeing = 0
    for seed in range(first, first + count):
        folder = directory / str(seed)
        try:
            differences, texts = run_program(seed, folder)
        except (AssertionError, TimeoutError) as error:
            differences, texts = [f"did not build or run: {error}"], make_program(seed)
        if differences:
            disagreeing += 1
            (directory / f"disagreement-{seed}.txt").write_text("\n".join(differences) + "\n\n" + texts[False]
                                                                  + "\n" + texts[True])
        else:
            shutil.rmtree(folder, ignore_errors=True)
        print(f"seed {seed}: {len(differences)} disagreements", flush=True)
    print(f"{count} programs, {disagreeing} with disagreements", flush=True)


if __name__ == "__main__":
    main(sys.argv[1:])
