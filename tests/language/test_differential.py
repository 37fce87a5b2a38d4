"""Generated programs print the same and end the same through every back end. Their methods call one another
by name with arguments whose kinds change from call to call, recurse, fail now and then, and are overridden
in a subclass; some of them may suspend, so native code mixes its direct calls with the general path. Some
keep typed variables across their calls, which native code holds as plain C++ numbers.

A few programs run in the suite; `ORBEL_DIFFERENTIAL_PROGRAMS=N` runs N of them, and
`ORBEL_DIFFERENTIAL_SEED=S` starts from another seed.
"""

import os
import random

import harness
import qal2
from test_language import BACK_ENDS

PROGRAMS = int(os.environ.get("ORBEL_DIFFERENTIAL_PROGRAMS", "3"))
SEED = int(os.environ.get("ORBEL_DIFFERENTIAL_SEED", "32"))
METHODS = 6
DEPTH = 5

# What a call passes as its second argument: values of several kinds, the caller's own, or what it computed.
ARGUMENTS = ["x", "a", "n", "3", "1.5", "x * 2", '"s"', "a + 0.25"]


# Typed variables, each computed before the calls, which it lives across, and used after them: wrapping
# int32 and uint32 arithmetic, int64 beyond 32 bits, a double, and an int32 division by zero for one n.
TYPED = [
    ("  int32 w = n * 1103515245 + 12345;\n  w = w * w % 65521 - w / 7;", "  a = a + w;"),
    ("  int64 l = n;\n  l = l * 65536 * 65536 * 65536 * 40000 + n;", "  a = a + l % 1000003;"),
    ("  double d = 1.0 * n;\n  d = d / 3.0 + 0.5;", "  a = a + d;"),
    ("  uint32 u;\n  u = u - 7;\n  u = u * 3;", "  a = a + u;"),
    ("  int32 z = n + 1;", "  if (n == {k}) z = z / (n - n);\n  a = a + z;"),
]


def method_body(random_, index, calls):
    """The statements of method `index`, which ends its recursion when n runs out and calls methods of
    higher numbers, or itself with a smaller n."""
    lines = [f"  if (n <= 0) return (x + {index});", "  any a = 0;"]
    typed = random_.sample(TYPED, random_.choice([0, 0, 1, 2]))
    lines += [before for before, _ in typed]
    for _ in range(calls):
        target = random_.randrange(index, METHODS)
        argument = random_.choice(ARGUMENTS)
        lines.append(f'  a = a + call "m{target}"(n - {random_.choice([1, 2])}, {argument});')
    lines += [after.format(k=random_.randrange(1, DEPTH)) for _, after in typed]
    if random_.random() < 0.3:
        # Fails for one n, which ends the thread that asked, as a division by zero does.
        lines.append(f"  if (n == {random_.randrange(1, DEPTH)}) a = a / (n - n);")
    if random_.random() < 0.3:
        lines.append("  yieldSlice();")
    if random_.random() < 0.2:
        # Ends without a return: the caller gets what the latest call gave.
        lines.append(f'  if (n == {random_.randrange(1, DEPTH)}) {{ call "m{METHODS - 1}"(0, a); exit; }}')
    lines.append(f"  return (a - x * {index});")
    return lines


def program(random_):
    lines = ["%include <prelude.q2h>", "", "class Test.Base(1) {} inherits from Standard.Object;",
             "Base:create() {}"]
    for index in range(METHODS):
        lines.append(f"Base:m{index}(int32 n, any x) {{")
        lines += method_body(random_, index, random_.randrange(0, 3))
        lines.append("}")
    # Sends go through here, since a method sent to that ends without a return leaves its asker waiting.
    lines.append("Base:ask(int32 k, int32 n, any x) {")
    lines += [f'  if (k == {index}) return (call "m{index}"(n, x));' for index in range(METHODS)]
    lines.append("}")
    lines += ["class Test.Derived(1) {} inherits from Base;", "Derived:create() {}"]
    for index in random_.sample(range(METHODS), 2):
        lines.append(f"Derived:m{index}(int32 n, any x) {{")
        lines += method_body(random_, index, random_.randrange(0, 2))
        lines.append("}")
    lines += ["class Main {} inherits from Probe;", "Main:create() {", "  array base, derived, none;",
              '  base[0] = "Test"; base[1] = "Base"; base[2] = 1;',
              '  derived[0] = "Test"; derived[1] = "Derived"; derived[2] = 1;',
              "  oid b = QALcreateObject(base, makePermitEveryoneACL(), none, nil, nil);",
              "  oid d = QALcreateObject(derived, makePermitEveryoneACL(), none, nil, nil);", "  any r;"]
    for _ in range(12):
        target = random_.choice(["b", "d"])
        argument = random_.choice(["1", "2.5", '"t"', "7"])
        lines.append(f'  r = send "ask"({random_.randrange(METHODS)}, {random_.randrange(DEPTH + 1)}, {argument}) '
                     f"to {target}; print(r);")
    lines.append("}")
    return "\n".join(lines) + "\n"


class DifferentialTest(harness.TestCase):
    def test_generated_programs_agree(self):
        random_ = random.Random(SEED)
        for number in range(PROGRAMS):
            source = self.write(f"program{number}/main.qal2", program(random_))
            with self.subTest(program=number):
                outcomes = {}
                for name in ("interpreted", "optimised", "native"):
                    result = qal2.run(BACK_ENDS[name](source, source.parent), "Main", cwd=source.parent)
                    outcomes[name] = (result.printed, result.returncode)
                self.assertEqual(len(outcomes["interpreted"][0]), 12, source.read_text())
                self.assertEqual(outcomes["optimised"], outcomes["interpreted"], source.read_text())
                self.assertEqual(outcomes["native"], outcomes["interpreted"], source.read_text())
