import signal
import subprocess

import harness
import qal2

GREETER = """%include <standin.q2h>
class Greeter { } inherits from Object;
Greeter:create() { print(argc); print(argv[0]); print(argv[1]); }
"""


# The stand-in's own classes, given arguments that they do not expect.
MAKER = """%include <ZEMcore.q2h>
%include <standin.q2h>
class Maker { } inherits from Object;
Maker:create() {
  array five; five[0] = 5;
  array none;
  array gap; gap[1] = "-";
  array absent; absent[0] = "absent.rc"; absent[1] = 5;
  array named; named[0] = "a.rc";
  any arguments;
  for arguments in {five, none, gap, absent, nil, "text", 7} do {
    QALcreateObject("CreateObjects", makePermitEveryoneACL(), arguments, nil, nil);
    QALcreateObject("ObjectCreator", makePermitEveryoneACL(), arguments, nil, nil);
    QALcreateObject("ClientGateway", makePermitEveryoneACL(), arguments, nil, nil);
  }
  QALcreateObject("CreateObjects", makePermitEveryoneACL(), named, nil, nil);
}
"""


class Standin(harness.TestCase):
    def setUp(self):
        super().setUp()
        self.load = qal2.compile_object(self.write("greeter.qal2", GREETER), self.dir / "greeter.q2o")
        self.object = (self.dir / "greeter.q2o").read_bytes()

    def test_words_quotes_and_comments(self):
        result = qal2.run("# a comment", "", f'LoadQAL2File "{self.object.hex()}"', '  Greeter "a b"c  ""')
        self.assertEqual((result.returncode, result.printed), (0, ["2", "a bc", ""]), result.stderr)

    def test_delete_file_unless_the_variable_is_set(self):
        for value, kept in (("1", True), ("", False)):
            victim = self.write("victim", "")
            self.assertEqual(qal2.run(f'DeleteFile "{victim}" $KEEP', env={"KEEP": value}).returncode, 0)
            self.assertEqual(victim.exists(), kept)

    def test_a_failing_line_is_named_and_ends_the_file(self):
        damaged = bytearray(self.object)
        damaged[len(damaged) // 2] ^= 0xFF
        cases = [
            ("Nobody", "no such class: Nobody"),
            ('Greeter "open', "missing closing quote"),
            ("LoadObjectFile", "LoadObjectFile takes 1 argument(s)"),
            ("LoadObjectFile absent", "cannot read absent: No such file or directory"),
            ("LoadModule absent.so", "cannot load module absent.so"),
            ("LoadQAL2File 7g", "not pairs of hexadecimal digits"),
            ("LoadQAL2File 7777", "not a compiled object"),
            (f"LoadQAL2File {self.object[:4].hex()}", "compiled object is cut short"),
            (f"LoadQAL2File {self.object[:-1].hex()}", "compiled object is damaged at byte "),
            (f"LoadQAL2File {damaged.hex()}", "compiled object is damaged at byte "),
        ]
        for line, reason in cases:
            with self.subTest(reason):
                self.write("rc", f"{self.load}\n{line}\nGreeter never\n")
                result = self.execute(harness.STANDIN, "rc", status=1)
                self.assertIn(f"rc:2: {reason}", result.stderr)
                self.assertNotIn("never", result.stdout)

    def test_usage_and_a_malformed_boot_option(self):
        usage = f"usage: {harness.STANDIN} [--cpus n] [--multi n] [--noACL] [--noShare] [{{-|+}}d category ...]"
        self.assertTrue(self.execute(harness.STANDIN, status=1).stderr.startswith(usage))
        self.assertTrue(self.execute(harness.STANDIN, "--help", "rc").stderr.startswith(usage))
        result = self.execute(harness.STANDIN, "--cpus", "abc", "-", status=1,
                              input=f"{self.load}\nGreeter never\n")
        self.assertIn('--cpus takes a whole number of kernel threads, not "abc"', result.stderr)
        self.assertEqual(result.stdout, "")

    def test_its_own_classes_fail_on_odd_arguments_and_the_environment_goes_on(self):
        self.write("a.rc", "Greeter later ran\n")
        load = qal2.compile_object(self.write("maker.qal2", MAKER), self.dir / "maker.q2o")
        result = qal2.run(self.load, load, "Maker", cwd=self.dir)
        self.assertEqual((result.returncode, result.printed), (0, ["2", "later", "ran"]), result.stderr)
        for reason in ("not int32 5", "not nil", "absent.rc:1: cannot read absent.rc"):
            self.assertIn(reason, result.stderr)

    def test_unreadable_rc_file(self):
        self.assertIn("not a file", self.execute(harness.STANDIN, "absent", status=1).stderr)
        self.assertIn(".:1: cannot read", self.execute(harness.STANDIN, ".", status=1).stderr)

    def test_a_stop_ends_a_load_between_two_records(self):
        # The rc file waits on standard input while the signal arrives, so the load begins after it.
        with open(self.dir / "output", "wb") as output, subprocess.Popen(
                [harness.STANDIN, "-"], cwd=self.dir, stdin=subprocess.PIPE, stdout=output,
                stderr=subprocess.STDOUT) as standin:
            standin.stdin.write(b"Listen tcp:127.0.0.1:0\n")
            standin.stdin.flush()
            harness.wait_until(lambda: "listening on" in (self.dir / "output").read_text(), "the listener")
            standin.send_signal(signal.SIGTERM)
            standin.stdin.write(f"{self.load}\nGreeter never\n".encode())
            standin.stdin.close()
            self.assertEqual(standin.wait(harness.PATIENCE_SECONDS), 1)
        text = (self.dir / "output").read_text()
        self.assertIn("-:2: stopped before the end of the load", text)
        self.assertNotIn("never", text)
