"""Objects that call and send on 8 kernel threads, through every back end: each object's lines keep the
order of its rounds, however the objects' lines interleave, and every answer that one waits for arrives."""

from pathlib import Path

import harness
import qal2
from test_language import BACK_ENDS

HERE = Path(__file__).resolve().parent
ROUNDS = 20
KERNEL_THREADS = 8


def total(round_number):
    n = round_number * 10 + 500
    return n * (n + 1) // 2


# Asking prints its answer, which is twice the total; Answering prints the total itself.
EXPECTED = {
    1: [100000000 + r * 100000 + 2 * total(r) % 100000 for r in range(ROUNDS)],
    2: [200000000 + r * 100000 + total(r) % 100000 for r in range(ROUNDS)],
}


def triangle(n):
    return n * (n + 1) // 2 if n > 0 else 0


# Each of 16 askers prints its number, the round and the answer to the total of its two calls.
ASKERS = {
    number: [number * 1000000 + r * 10000 + triangle((triangle(r * 20 + number) + triangle(number)) % 100)
             for r in range(10)]
    for number in range(1, 17)
}


class KernelThreadsTest(harness.TestCase):
    def check(self, build, name, expected, unit):
        """Runs threads/<name>.qal2 and checks that the printed lines of each key in `expected`, the line
        divided by `unit`, are its lines in that order, and that nothing else was printed."""
        source = HERE / "threads" / f"{name}.qal2"
        result = qal2.run(build(source, self.dir), "Main", options=["--cpus", str(KERNEL_THREADS)],
                          cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        printed = [int(line) for line in result.printed]
        for key, lines in expected.items():
            self.assertEqual([n for n in printed if n // unit == key], lines, result.stderr)
        self.assertEqual(len(printed), sum(len(lines) for lines in expected.values()), result.stderr)


for _name, _build in BACK_ENDS.items():
    setattr(KernelThreadsTest, f"test_{_name}",
            lambda self, build=_build: self.check(build, "two_objects", EXPECTED, 100000000))
    setattr(KernelThreadsTest, f"test_many_{_name}",
            lambda self, build=_build: self.check(build, "many_callers", ASKERS, 1000000))
