"""The order in which the execution queue serves threads, through every back end: on one kernel thread the
lines of threads/queue_order.qal2 come exactly in the order its `// expect:` lines record; on three and
eight kernel threads the same lines come, and each object prints its messages in the order they arrived."""

import re
from pathlib import Path

import harness
import qal2
from test_language import BACK_ENDS

HERE = Path(__file__).resolve().parent
SOURCE = HERE / "threads" / "queue_order.qal2"


class QueueOrderTest(harness.TestCase):
    def check(self, build):
        expected = re.findall(r"// expect: ?(.*)", SOURCE.read_text())
        load = build(SOURCE, self.dir)
        for kernel_threads in (1, 3, 8):
            with self.subTest(kernel_threads=kernel_threads):
                result = qal2.run(load, "Main", options=["--cpus", str(kernel_threads)], cwd=self.dir)
                self.assertEqual(result.returncode, 0, result.stderr)
                if kernel_threads == 1:
                    self.assertEqual(result.printed, expected, result.stderr)
                    continue
                self.assertEqual(sorted(result.printed), sorted(expected), result.stderr)
                # A message prints its object's number times 1000 plus how many it has had; an answer, 500 more.
                for node in range(1, 5):
                    messages = [n for n in map(int, result.printed) if n // 1000 == node and n % 1000 < 500]
                    self.assertEqual(messages, sorted(messages), result.stderr)


for _name, _build in BACK_ENDS.items():
    setattr(QueueOrderTest, f"test_{_name}", lambda self, build=_build: self.check(build))
