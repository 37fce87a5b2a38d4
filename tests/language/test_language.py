"""Passes every program of this folder through every back end.

A program has a class Main, of which one object is created, and states what it prints in
`// expect: LINE` comments. It may also run with debug categories, given as `// debug flags: FLAGS`, and
state texts that lines of standard error hold, in that order, in `// logs: TEXT` comments; runs of blanks
and tabs count as one blank there.
"""

import re
from pathlib import Path

import harness
import qal2

HERE = Path(__file__).resolve().parent


def interpreted(*options):
    return lambda source, folder: qal2.compile_object(source, folder / "main.q2o", f"-I{HERE}", *options)


# Each builds a program in a folder and gives the rc line that loads it.
BACK_ENDS = {
    "interpreted": interpreted(),
    "optimised": interpreted("-O"),
    "documented": interpreted("-doc"),
    "native": lambda source, folder: qal2.compile_module(source, folder, f"-I{HERE}"),
}


class LanguageTest(harness.TestCase):
    def check(self, source, build):
        text = source.read_text()
        expected = re.findall(r"// expect: ?(.*)", text)
        self.assertTrue(expected)
        flags = re.findall(r"// debug flags: (\S+)", text)
        result = qal2.run(build(source, self.dir), "Main", cwd=self.dir,
                          env={"ZEM_DEBUG_FLAGS": flags[0]} if flags else None)
        self.assertEqual(result.printed, expected, result.stderr)
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertLogs(re.findall(r"// logs: ?(.*)", text), result.stderr)

    def assertLogs(self, texts, stderr):
        lines = iter(" ".join(line.split()) for line in stderr.splitlines())
        for text in texts:
            self.assertTrue(any(text in line for line in lines), f"{text!r} not in order in:\n{stderr}")


for _source in sorted(HERE.glob("*.qal2")):
    for _name, _build in BACK_ENDS.items():
        setattr(LanguageTest, f"test_{_source.stem}_{_name}",
                lambda self, source=_source, build=_build: self.check(source, build))
