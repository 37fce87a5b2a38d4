"""What wrapgen hands on, seen through stand-ins for qal2c and orbel."""

import os
import re
import resource
import signal
import subprocess
import time
import uuid
from pathlib import Path

import harness
import write_failures

WRAPGEN = harness.program("wrapgen")

# The "object" is the source itself, so the rc file shows what was compiled.
COMPILER = """#!/bin/sh
echo "$*" >compiler-words
stat -c %a "$6" >object-mode
cat "$7" >"$6"
! grep -q BROKEN "$7"
"""
ENVIRONMENT = '#!/bin/sh\ncat "$1"; rm "$1"\n'


class Wrapgen(harness.TestCase):
    def setUp(self):
        super().setUp()
        self.write("qal2c", COMPILER).chmod(0o755)
        self.write("orbel", ENVIRONMENT).chmod(0o755)
        self.name = "s" + uuid.uuid4().hex

    def wrap(self, text, *arguments, status=0, suffix="", folder="", env=None, limit=None):
        self.write(folder + self.name + suffix, text)
        result = self.execute(WRAPGEN, folder + self.name + suffix, *arguments, status=status, preexec_fn=limit,
                              env={"PATH": f"{self.dir}:/usr/bin:/bin", **(env or {})})
        self.assertEqual(list(Path("/tmp").glob(self.name + "*")), [])
        return result

    def sections(self, *words, **options):
        """The compiled source, or None, and the rc lines that follow it."""
        match = re.fullmatch(
            rf'#!/usr/bin/env orbel\nDeleteFile "/tmp/{self.name}\w+\.zrc" \$DONT_DELETE_QAL2_SCRIPT\n'
            r'(?:LoadQAL2File "([0-9a-f]+)"\n)?(.*)', self.wrap(*words, **options).stdout, re.DOTALL)
        return match[1] and bytes.fromhex(match[1]).decode(), match[2]

    def test_sections(self):
        marker = f'#line {{}} "{self.name}"\n'
        cases = [
            ("#!wrapgen\n# skipped\nA\n# kept\nB", None, "A\n# kept\nB\n"),
            ("\n*/\nclassy\nA\n", marker.format(3) + "classy\nA\n", "\n*/\n"),
            ("%include <x>\n$1", marker.format(1) + "%include <x>\n$1\n", ""),
            ("/* RC\nA\nEND */\nint x;\n", marker.format(4) + "int x;\n", "A\n"),
            ("/* RC\nENDRC */\n" + "x" * 9000 + "\n", marker.format(3) + "x" * 9000 + "\n", ""),
            ("/* RC\n# A\n*/ B\nC\n", marker.format(4) + "C\n", "# A\n"),
            ("// QAL2\n", None, f"Script_{self.name}\n"),
            ("A\n" * 20000, None, "A\n" * 20000),
            ("x" * 32767 + "\n", None, "x" * 32767 + "\n"),
        ]
        for text, source, rc in cases:
            with self.subTest(text[:40]):
                self.assertEqual(self.sections(text), (source, rc))

    def test_one_method_form(self):
        source, rc = self.sections("#!wrapgen\n// QAL2\nbody;\n", "a", "b c", folder="x.y/", suffix='-"x')
        name = f"Script_{self.name}__x"
        self.assertEqual(source, f"%include <ZEMcore.q2h>\nclass {name} {{ }} inherits from Object;\n"
                                 f' {name}:create()\n{{\n#line 3 "x.y/{self.name}-_x"\nbody;\n}}\n')
        self.assertEqual(rc, f'{name} "a" "b c"\n')
        self.assertRegex((self.dir / "compiler-words").read_text(),
                         rf'^-f x.y/{self.name}-"x -u --qal2 -o (/tmp/{self.name}__x_\w+)\.q2o \1\.qal$')
        self.assertEqual((self.dir / "object-mode").read_text(), "600\n")

    def test_substitution(self):
        cases = [("$1 ${1} ${2:dropped}x $0", f"a a b cx {self.name}"), ("$@|$*|${@}", '"a" "b c"|a b c|"a" "b c"'),
                 ("$HOME ${HOME$1} $$1 $", "$HOME ${HOME$1} $a $"), ("${1 open", "a"), ("${open", "${open"),
                 ("${", "${")]
        _, rc = self.sections("".join(line + "\n" for line, _ in cases), "a", "b c")
        self.assertEqual(rc.splitlines(), [expected for _, expected in cases])

    def test_failures_run_nothing_and_leave_nothing(self):
        cases = [
            ("A $2 $99999999999\n", ["a"], "Substitution failed for argument 2 as only 1 are present\nSubst"),
            ("A\n" * 20000, [], "Could not add content to script: File too large\n"),
            ("class A\n" + "B\n" * 20000, [], "Could not add QAL2 content: File too large\n"),
            ("A $1\n", ["a\nDeleteFile x"], "contains a line end"),
            ("A $@\n", ['a" "b'], "contains a double quote"),
            ("// QAL2\nbody;\n", ["a\\"], "ends with a backslash"),
            ("A\n" + "x" * 32768 + "\n", [], f'Line 2 of "{self.name}" is longer than the limit of 32768 bytes\n'
                                             f'Could not process script "{self.name}"\n'),
            ("class BROKEN\n", [], ""),
        ]
        for text, arguments, message in cases:
            with self.subTest(text[:40]):
                # A file size limit that the rc file outgrows, which must not end wrapgen before it cleans up.
                result = self.wrap(text, *arguments, status=1, limit=write_failures.size_limit(10000))
                self.assertIn(message.format(name=self.name), result.stderr)
                self.assertEqual(result.stdout, "")

    def test_a_stop_signal_during_the_compile_leaves_nothing(self):
        # The compiler has written its object and waits.
        self.write("qal2c", '#!/bin/sh\ncat "$7" >"$6"\n: >compiling\nexec sleep 30\n').chmod(0o755)
        self.write(self.name, "class A\n")
        # Every signal whose default ends the process, Ctrl-\\ (SIGQUIT) among them, which also dumps a core.
        for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP, signal.SIGQUIT, signal.SIGUSR1, signal.SIGPIPE,
                       signal.SIGALRM):
            with self.subTest(number):
                (self.dir / "compiling").unlink(missing_ok=True)
                process = subprocess.Popen([WRAPGEN, self.name], cwd=self.dir, stderr=subprocess.PIPE,
                                           env={"PATH": f"{self.dir}:/usr/bin:/bin"},
                                           preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_CORE, (0, 0)))
                deadline = time.monotonic() + 10
                while not (self.dir / "compiling").exists() and time.monotonic() < deadline:
                    time.sleep(0.01)
                self.assertEqual(len(list(Path("/tmp").glob(self.name + "*"))), 3)
                process.send_signal(number)
                self.assertEqual(process.wait(timeout=10), -number)
                process.stderr.close()
                self.assertEqual(list(Path("/tmp").glob(self.name + "*")), [])

    def test_unreadable_scripts_and_options(self):
        (self.dir / "folder").mkdir()
        cases = [(["absent"], 1, 'Cannot open script "absent": No such file or directory\n'),
                 (["folder"], 1, 'Could not read "folder": Is a directory\nCould not process script'),
                 ([], 1, "usage: "), (["--help"], 0, "a %include directive"), (["--version"], 0, " version ")]
        for words, status, message in cases:
            with self.subTest(words):
                self.assertIn(message, self.execute(WRAPGEN, *words, status=status,
                                                    env={"PATH": f"{self.dir}:/usr/bin:/bin"}).stderr)

    def test_without_the_environment_program_nothing_is_left(self):
        (self.dir / "orbel").unlink()
        result = self.wrap("A\n", status=1)
        self.assertEqual(result.stderr, f"{WRAPGEN}: orbel: not found on PATH\n")
        # A directory of that name runs nothing either.
        (self.dir / "orbel").mkdir()
        self.assertEqual(self.wrap("A\n", status=1).stderr, f"{WRAPGEN}: orbel: not found on PATH\n")

    def test_debugger(self):
        debugger = self.write("debugger", '#!/bin/sh\necho "$*"; rm "$3"\n')
        debugger.chmod(0o755)
        result = self.wrap("A\n", env={"DEBUG_QAL2_SCRIPT": str(debugger)})
        self.assertRegex(result.stdout, r"^--args orbel /tmp/\w+\.zrc$")

    def test_a_failed_replacement_keeps_the_rc_file(self):
        self.write(self.name, "A\n")
        result = self.execute(WRAPGEN, self.name, status=1,
                              env={"DEBUG_QAL2_SCRIPT": "absent-debugger", "PATH": f"{self.dir}:/usr/bin:/bin"})
        self.assertEqual(result.stderr, "absent-debugger: No such file or directory\n")
        [kept] = Path("/tmp").glob(self.name + "*")
        self.addCleanup(kept.unlink)
        self.assertRegex(kept.read_text(), r"\nA\n$")
