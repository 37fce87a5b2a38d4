"""Every request gets its own answer, through every back end, on one kernel thread, three and eight, also when
the thread that was asked passed the question on or answered by hand and then failed, and when the object
asked is deleted while the request waits for it or runs there."""

import re
from pathlib import Path

import harness
import qal2
from test_language import BACK_ENDS

HERE = Path(__file__).resolve().parent
SOURCES = [HERE / "answers.qal2", HERE / "threads" / "deletion_races.qal2", HERE / "threads" / "own_delete.qal2"]


class AnswersTest(harness.TestCase):
    def check(self, source, build):
        expected = re.findall(r"// expect: ?(.*)", source.read_text())
        load = build(source, self.dir)
        for kernel_threads in (1, 3, 8):
            with self.subTest(kernel_threads=kernel_threads):
                result = qal2.run(load, "Main", options=["--cpus", str(kernel_threads)], cwd=self.dir)
                self.assertEqual(result.printed, expected, result.stderr)
                self.assertEqual(result.returncode, 0, result.stderr)


for _source in SOURCES:
    for _name, _build in BACK_ENDS.items():
        setattr(AnswersTest, f"test_{_source.stem}_{_name}",
                lambda self, source=_source, build=_build: self.check(source, build))
