"""Where calls among methods that cannot suspend meet the rest of the environment, through every back end: a
method replaced while the program runs, and a stop that comes during a long recursion."""

import signal
import subprocess

import harness
import qal2
from test_language import BACK_ENDS

RECURSION = """%include <prelude.q2h>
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

    def test_a_stop_during_a_long_recursion(self):
        # fib(45) takes minutes in any back end; the stop ends it in about the time of the final turns.
        source = self.write("main.qal2", RECURSION + 'Main:create() { print("started"); print(call "fib"(45)); }\n')
        for name, build in BACK_ENDS.items():
            with self.subTest(back_end=name):
                rc = self.write("rc", build(source, self.dir) + "\nMain\n")
                process = subprocess.Popen([harness.STANDIN, rc], cwd=self.dir, stdout=subprocess.PIPE,
                                           stderr=subprocess.PIPE, text=True)
                harness.kill_when_late(self, process, "the stopped recursion to end")
                # The runtime's own lines may come first.
                self.assertTrue(any(line == "started\n" for line in iter(process.stdout.readline, "")))
                process.send_signal(signal.SIGTERM)
                output, errors = process.communicate()
                self.assertEqual(process.returncode, 0, errors)
                self.assertNotIn("1134903170", output)
