"""Where calls among methods that cannot suspend meet the rest of the environment, through every back end: a
method replaced while the program runs, a stop that comes during a long recursion, and other objects that take
their turns beside one."""

import signal
import subprocess

import harness
import qal2
from test_language import BACK_ENDS

RECURSION = """%include <prelude.q2h>
class Test.Worker(1) {} inherits from Probe;
Worker:create() {}
Worker:fib(int32 n) {
  if (n < 2) return (n);
  return (call "fib"(n - 1) + call "fib"(n - 2));
}
class Main {} inherits from Probe;
Main:leaf(int32 n) { return (n); }
Main:sum(int32 n) {
  if (n == 0) return (0);
  return (call "leaf"(n) + call "sum"(n - 1));
}
Main:fib(int32 n) {
  if (n < 2) return (n);
  return (call "fib"(n - 1) + call "fib"(n - 2));
}
"""

# Loaded while the program runs: the class's leaf from then on.
REPLACEMENT = """%include <prelude.q2h>
class Main {} inherits from Probe;
Main:leaf(int32 n) { return (n * 100); }
"""


class DirectCallsTest(harness.TestCase):
    def test_a_method_replaced_while_the_program_runs(self):
        replacement = self.write("replacement/main.qal2", REPLACEMENT)
        qal2.compile_module(replacement, replacement.parent)
        source = self.write("main.qal2", RECURSION + f"""Main:create() {{
  print(call "sum"(3));
  print(ldLoadBuiltin("{replacement.parent / "main.so"}"));
  print(call "sum"(3));
}}
""")
        for name, build in BACK_ENDS.items():
            with self.subTest(back_end=name):
                result = qal2.run(build(source, self.dir), "Main", cwd=self.dir)
                self.assertEqual(result.printed, ["6", "0", "600"], result.stderr)
                self.assertEqual(result.returncode, 0, result.stderr)

    def stop_after(self, load, line, *options):
        """Runs the program until it prints `line`, then stops it; gives what it printed and wrote."""
        rc = self.write("rc", load + "\nMain\n")
        process = subprocess.Popen([harness.STANDIN, *options, rc], cwd=self.dir, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, text=True)
        harness.kill_when_late(self, process, f"{line!r} and the end after a stop")
        # The runtime's own lines may come first.
        self.assertTrue(any(printed == line + "\n" for printed in iter(process.stdout.readline, "")))
        process.send_signal(signal.SIGTERM)
        output, errors = process.communicate()
        self.assertEqual(process.returncode, 0, errors)
        return output, errors

    def test_a_stop_during_a_long_recursion(self):
        # fib(45) takes minutes in any back end; the stop ends it in about the time of the final turns.
        source = self.write("main.qal2", RECURSION + 'Main:create() { print("started"); print(call "fib"(45)); }\n')
        for name, build in BACK_ENDS.items():
            with self.subTest(back_end=name):
                output, _ = self.stop_after(build(source, self.dir), "started")
                self.assertNotIn("1134903170", output)

    def test_other_objects_take_their_turns_beside_a_long_recursion(self):
        # On one kernel thread the second worker answers while the first is minutes from its end.
        source = self.write("main.qal2", RECURSION + """Main:create() {
  array name, none;
  name[0] = "Test"; name[1] = "Worker"; name[2] = 1;
  oid busy = QALcreateObject(name, makePermitEveryoneACL(), none, nil, nil);
  oid other = QALcreateObject(name, makePermitEveryoneACL(), none, nil, nil);
  send "fib"(45) to busy;
  any r = send "fib"(10) to other;
  print(r);
}
""")
        for name, build in BACK_ENDS.items():
            with self.subTest(back_end=name):
                self.stop_after(build(source, self.dir), "55", "--cpus", "1")
