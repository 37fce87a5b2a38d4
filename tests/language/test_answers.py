"""Every request gets its own answer, through every back end, on one kernel thread, three and eight, also when
the thread that was asked passed the question on or answered by hand and then failed."""

import re
from pathlib import Path

import harness
import qal2
from test_language import BACK_ENDS

HERE = Path(__file__).resolve().parent
SOURCE = HERE / "answers.qal2"


class AnswersTest(harness.TestCase):
    def check(self, build):
        expected = re.findall(r"// expect: ?(.*)", SOURCE.read_text())
        load = build(SOURCE, self.dir)
        for kernel_threads in (1, 3, 8):
            with self.subTest(kernel_threads=kernel_threads):
                result = qal2.run(load, "Main", options=["--cpus", str(kernel_threads)], cwd=self.dir)
                self.assertEqual(result.printed, expected, result.stderr)
                self.assertEqual(result.returncode, 0, result.stderr)


for _name, _build in BACK_ENDS.items():
    setattr(AnswersTest, f"test_{_name}", lambda self, build=_build: self.check(build))
