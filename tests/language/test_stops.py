"""A thread that does nothing but call methods of its object, deep in a recursion, ends its slices often
enough that the first SIGTERM ends the environment, in every back end."""

import signal

import harness
import services
from test_language import BACK_ENDS

SOURCE = """%include <prelude.q2h>
class Main {} inherits from Probe;
Main:leaf(int32 n) { return (n + 1); }
Main:deep(int32 n) {
  int32 k;
  if (n > 0) return (call "deep"(n - 1));
  print("calling");
  while (1) k = call "leaf"(k);
}
Main:create() { call "deep"(1000); }
"""


class StopTest(harness.TestCase):
    def check(self, build):
        source = self.write("main.qal2", SOURCE)
        rc = self.write("main.rc", f"{build(source, self.dir)}\nMain\n")
        with services.Process(self.dir, harness.STANDIN, rc) as process:
            process.await_output("calling")
            self.assertEqual(process.stop(signal.SIGTERM), 0, process.output())


for _name, _build in BACK_ENDS.items():
    setattr(StopTest, f"test_{_name}", lambda self, build=_build: self.check(build))
