"""Scripts from end to end, through the real compiler and the stand-in environment."""

import os
import uuid
from pathlib import Path

import harness
import qal2

SETTINGS = {
    "PATH": os.pathsep.join([str(harness.BUILD_DIR / "bin"), str(harness.STANDIN.parent), os.environ["PATH"]]),
    "ORBEL_ROOT": str(harness.SOURCE_DIR),
}


class Scripts(harness.TestCase):
    def setUp(self):
        super().setUp()
        self.stem = uuid.uuid4().hex

    def leftovers(self):
        return list(Path("/tmp").glob(self.stem + "*"))

    def run_script(self, body, *arguments, status=0, **settings):
        script = self.write(self.stem + "-script", "#!/usr/bin/env wrapgen\n" + body)
        script.chmod(0o755)
        result = self.execute(script, *arguments, status=status, env={**SETTINGS, **settings})
        result.printed = [line for line in result.stdout.splitlines() if not qal2.RUNTIME_LINE.match(line)]
        return result

    def test_one_method_form(self):
        directory = self.dir / "made by a script"
        self.run_script("// QAL2\nmakeDirectory(argv[0]);\n", directory)
        self.assertTrue(directory.is_dir())
        self.assertEqual(self.leftovers(), [])

    def test_rc_section_and_a_kept_rc_file(self):
        result = self.run_script('/* RC\nEcho "$2 and $1"\nEND */\nextern int32 print(any value);\n'
                                 "class Echo { } inherits from Object;\nEcho:create() { print(argv[0]); }\n",
                                 "one", "two", DONT_DELETE_QAL2_SCRIPT="1")
        [kept] = self.leftovers()
        self.addCleanup(kept.unlink)
        self.assertEqual(result.printed, ["two and one"])
        embedded = kept.read_text().splitlines()[2].split('"')[1]
        self.write("kept.q2o", self.execute("xxd", "-r", "-p", input=embedded.encode(), text=False).stdout)
        self.assertEqual(qal2.run("LoadObjectFile kept.q2o", "Echo again", cwd=self.dir).printed, ["again"])

    def test_diagnostics_name_the_line_of_the_script(self):
        result = self.run_script("// QAL2\nint32 a = 1;\na = missing;\n", status=1)
        self.assertRegex(result.stderr, r"-script\W+4\b.*missing")
        self.assertEqual(self.leftovers(), [])
