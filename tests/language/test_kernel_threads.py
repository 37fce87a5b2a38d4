"""Objects that call and send on several kernel threads, through every back end: each object's lines keep
the order of its rounds, however the objects' lines interleave, and every answer that one waits for
arrives. On one kernel thread they interleave in the order of the execution queue."""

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


# Each of three objects prints, for each of its three calls, its number, the round and a fresh local, then
# the rounds that it has seen.
DRAINED = {number: [number * 1000 + r * 100 + line * 10 * (r + 1) for r in range(3) for line in (0, 1)]
           for number in (1, 2, 3)}

# On one kernel thread the lines come in the order of the execution queue, in which each call that waited
# for its object runs where a thread made for it when its object became free would have run.
DRAINED_IN_QUEUE_ORDER = [1000, 2000, 1010, 3000, 2010, 1100, 3010, 1120, 2100, 2120, 3100, 1200, 3120, 2200,
                          1230, 3200, 2230, 3230]


class KernelThreadsTest(harness.TestCase):
    def check(self, build, name, expected, unit, kernel_threads=KERNEL_THREADS):
        """Runs threads/<name>.qal2 and checks that the printed lines of each key in `expected`, the line
        divided by `unit`, are its lines in that order, and that nothing else was printed. Gives them."""
        source = HERE / "threads" / f"{name}.qal2"
        result = qal2.run(build(source, self.dir), "Main", options=["--cpus", str(kernel_threads)],
                          cwd=self.dir)
        self.assertEqual(result.returncode, 0, result.stderr)
        printed = [int(line) for line in result.printed]
        for key, lines in expected.items():
            self.assertEqual([n for n in printed if n // unit == key], lines, result.stderr)
        self.assertEqual(len(printed), sum(len(lines) for lines in expected.values()), result.stderr)
        return printed

    def check_drained(self, build):
        for kernel_threads in (1, 3, 8):
            with self.subTest(kernel_threads=kernel_threads):
                printed = self.check(build, "drained_calls", DRAINED, 1000, kernel_threads)
                if kernel_threads == 1:
                    self.assertEqual(printed, DRAINED_IN_QUEUE_ORDER)


for _name, _build in BACK_ENDS.items():
    setattr(KernelThreadsTest, f"test_{_name}",
            lambda self, build=_build: self.check(build, "two_objects", EXPECTED, 100000000))
    setattr(KernelThreadsTest, f"test_many_{_name}",
            lambda self, build=_build: self.check(build, "many_callers", ASKERS, 1000000))
    setattr(KernelThreadsTest, f"test_drained_{_name}", lambda self, build=_build: self.check_drained(build))
