"""A thread that does nothing but call methods of its object, deep in a recursion, ends its slices often
enough that the first SIGTERM ends the environment, in every back end: whether it calls another method or
only ever the one that it runs."""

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
  while (1) k = call "LEAF"(k);
}
Main:create() { call "deep"(1000); }
"""
# A deep that calls only itself: deep(-1) returns at once.
SELF = SOURCE.replace('if (n > 0)', 'if (n < 0) return (n);\n  if (n > 0)').replace('"LEAF"(k)', '"deep"(-1)')
OTHER = SOURCE.replace('"LEAF"', '"leaf"')


class StopTest(harness.TestCase):
    def check(self, build, program):
        source = self.write("main.qal2", program)
        rc = self.write("main.rc", f"{build(source, self.dir)}\nMain\n")
        with services.Process(self.dir, harness.STANDIN, rc) as process:
            process.await_output("calling")
            self.assertEqual(process.stop(signal.SIGTERM), 0, process.output())


for _name, _build in BACK_ENDS.items():
    for _kind, _program in (("other", OTHER), ("self", SELF)):
        setattr(StopTest, f"test_{_kind}_{_name}",
                lambda self, build=_build, program=_program: self.check(build, program))
