"""Trees of nested calls whose answers are worked out here, from the arithmetic that each method does, and
checked in every back end. Each tree is the body of a method of its own, asked by a send, so the trees mix
methods that native code runs directly with those it resumes (they yield), with recursion through a nested
argument, calls standing as statements, sends inside the tree, and failures that end one tree's thread.
Native code also runs the trees with some calls made of function blocks that do what the methods do.

`ORBEL_CALL_TREES=N` runs N programs (each of 16 trees), `ORBEL_CALL_TREES_SEED=S` starts from another seed,
and `ORBEL_CALL_TREES_CPUS=1,3,8` names the kernel threads that the programs take in turn.
"""

import os
import random
from dataclasses import dataclass

import harness
import qal2
from test_language import BACK_ENDS

PROGRAMS = int(os.environ.get("ORBEL_CALL_TREES", "1"))
SEED = int(os.environ.get("ORBEL_CALL_TREES_SEED", "43"))
CPUS = os.environ.get("ORBEL_CALL_TREES_CPUS", "1,3,8").split(",")
TREES = 16
MODULUS = 1009
FAILED = None


@dataclass
class Method:
    """pK(a, b, ...) gives (c0 + c1 * a + ...) % MODULUS, after calling pJ (J < K) on its first argument when
    `inner` names one; it may yield first, which makes native code resume it."""
    number: int
    kinds: list
    coefficients: list
    inner: int
    yields: bool

    def value(self, methods, arguments):
        if FAILED in arguments:
            return FAILED
        first = arguments[0]
        if self.inner is not None:
            first = methods[self.inner].value(methods, [first] * len(methods[self.inner].kinds))
        values = [first, *arguments[1:]]
        return (self.coefficients[0] + sum(c * v for c, v in zip(self.coefficients[1:], values))) % MODULUS

    def source(self, as_function=False):
        names = [f"v{i}" for i in range(len(self.kinds))]
        first = names[0]
        if self.inner is not None:
            first = f'call "p{self.inner}"({", ".join([names[0]] * INNER_ARITY[self.inner])})'
            if as_function:
                first = f'q{self.inner}({", ".join([names[0]] * INNER_ARITY[self.inner])})'
        terms = [str(self.coefficients[0])] + [f"{c} * {v}" for c, v in zip(self.coefficients[1:], [first, *names[1:]])]
        parameters = ", ".join(f"{kind} {name}" for kind, name in zip(self.kinds, names))
        head = f"any q{self.number}({parameters})" if as_function else f"Worker:p{self.number}({parameters})"
        body = f"  return (({' + '.join(terms)}) % {MODULUS});"
        return f"{head} {{\n" + ("  yieldSlice();\n" if self.yields and not as_function else "") + body + "\n}"


INNER_ARITY = {}


def make_methods(random_):
    methods = []
    for number in range(8):
        arity = random_.randint(1, 3)
        inner = random_.randrange(number) if number and random_.random() < 0.4 else None
        methods.append(Method(number, [random_.choice(["int32", "any"]) for _ in range(arity)],
                              [random_.randrange(1, 40) for _ in range(arity + 1)], inner,
                              random_.random() < 0.35))
        INNER_ARITY[number] = arity
    return methods


class Tree:
    """A random tree of calls: its text in each form and the value that it gives."""

    def __init__(self, random_, methods):
        self.random = random_
        self.methods = methods

    def node(self, depth, functions):
        """Gives (text, value) of a call or a leaf."""
        roll = self.random.random()
        if depth == 0 or roll < 0.2:
            value = self.random.randrange(0, 50)
            return str(value), value
        if roll < 0.23:
            # A failure deep in the tree ends the thread that evaluates it.
            text, _ = self.node(depth - 1, functions)
            return f'call "boom"({text})', FAILED
        if roll < 0.33:
            # A recursion that hands each level's result on through a nested argument.
            count = self.random.randrange(0, 6)
            text, value = self.node(depth - 1, functions)
            step = self.random.randrange(len(self.methods))
            for n in range(1, count + 1):
                value = self.methods[step].value(self.methods, [value, n, n][: len(self.methods[step].kinds)]) \
                    if value is not FAILED else FAILED
            return f'call "rec"({count}, {text}, {step})', value
        method = self.random.choice(self.methods)
        parts = [self.node(depth - 1, functions) for _ in method.kinds]
        value = method.value(self.methods, [v for _, v in parts])
        arguments = ", ".join(text for text, _ in parts)
        if functions and self.random.random() < 0.5:
            return f"q{method.number}({arguments})", value
        return f'call "p{method.number}"({arguments})', value


def program(random_, functions):
    """The program's text and what it prints. With `functions`, it is for native code, and some calls
    are of function blocks."""
    INNER_ARITY.clear()
    methods = make_methods(random_)
    trees = []
    lines = ["%include <prelude.q2h>", "", "class Test.Worker(1) {} inherits from Standard.Object;",
             "Worker:create() {}", "Worker:boom(any v) { return (v / (v - v)); }"]
    if functions:
        lines += [method.source(as_function=True) for method in methods]
    lines += [method.source() for method in methods]
    # rec(n, v, k) applies pK to v, n times, with n (and n again) as its further arguments.
    lines.append("Worker:rec(int32 n, any v, int32 k) {\n  if (n == 0) return (v);")
    for method in methods:
        extra = ["n", "n"][: len(method.kinds) - 1]
        lines.append(f'  if (k == {method.number}) return (call "p{method.number}"'
                     f'(call "rec"(n - 1, v, k){"".join(", " + e for e in extra)}));')
    lines.append("}")
    expected = []
    for number in range(TREES):
        tree = Tree(random_, methods)
        text, value = tree.node(random_.randint(1, 4), functions)
        shape = random_.randrange(3)
        if shape == 0:
            body = f"  return ({text});"
        elif shape == 1:
            # The call stands as a statement first, which changes nothing that the tree reads.
            body = f"  {text};\n  return ({text});" if value is not FAILED else f"  return ({text});"
        else:
            # Inside the tree, a send to the other worker.
            body = f'  any sent = send "p0"({", ".join(["1"] * len(methods[0].kinds))}) to other;\n' \
                   f"  return ({text} + sent - sent);"
        lines.append(f"Worker:t{number}(oid other) {{\n{body}\n}}")
        expected.append("nil" if value is FAILED else str(value))
    lines += ["class Main {} inherits from Probe;", "Main:create() {", "  array worker, none;",
              '  worker[0] = "Test"; worker[1] = "Worker"; worker[2] = 1;',
              "  oid w = QALcreateObject(worker, makePermitEveryoneACL(), none, nil, nil);",
              "  oid other = QALcreateObject(worker, makePermitEveryoneACL(), none, nil, nil);", "  any r;"]
    lines += [f'  r = send "t{number}"(other) to w; print(r);' for number in range(TREES)]
    lines.append("}")
    return "\n".join(lines) + "\n", expected


class CallTreesTest(harness.TestCase):
    def test_nested_calls_give_their_worked_out_values(self):
        random_ = random.Random(SEED)
        for number in range(PROGRAMS):
            seed = random_.randrange(1 << 30)
            cpus = CPUS[number % len(CPUS)]
            for name, functions in [("interpreted", False), ("optimised", False), ("native", False),
                                    ("native", True)]:
                text, expected = program(random.Random(seed), functions)
                form = "functions" if functions else "methods"
                source = self.write(f"program{number}/{name}-{form}/main.qal2", text)
                with self.subTest(program=number, back_end=name, form=form, cpus=cpus):
                    result = qal2.run(BACK_ENDS[name](source, source.parent), "Main", options=["--cpus", cpus],
                                      cwd=source.parent)
                    self.assertEqual(result.printed, expected, text)
                    self.assertEqual(result.returncode, 0, result.stderr)
