"""A thread whose allocation fails ends alone, in a real environment under a memory limit."""

import itertools
import unittest

import harness
import qal2

# Far below what the growing values ask for, far above what an environment of one kernel thread needs for
# itself.
MEMORY_LIMIT = 256 * 2**20

PROGRAM = """%include <ZEMcore.q2h>
%include <standin.q2h>
class Test.Grower(1) {} inherits from Standard.Object;
Grower:create() {}
Grower:grow() { any i; string s = "x"; for (i = 0; i < 40; i += 1) s += s; return (s); }
// 10 to the power 5 * 2**19 is one digit and an exponent; adding a number needs every digit, 1.3 MB, and
// keeping a thousand such sums needs 1.3 GB.
Grower:growFixed() {
  any i;
  array kept;
  fixed f = $100000.0;
  for (i = 0; i < 19; i += 1) f *= f;
  for (i = 0; i < 1000; i += 1) kept[i] = f + i;
  return (kept);
}
// Calls itself until its frames fill memory.
Grower:recurse(int depth) { return (call "recurse"(depth + 1)); }
Grower:tally(int n) { return (n + 1); }

class Main {} inherits from Standard.Object;
Main:create() {
  array name, none;
  any r, i;
  name[0] = "Test"; name[1] = "Grower"; name[2] = 1;
  oid grower = QALcreateObject(name, makePermitEveryoneACL(), none, nil, nil);
  oid bystander = QALcreateObject(name, makePermitEveryoneACL(), none, nil, nil);
  for (i = 0; i < 3; i += 1) {
    r = send "grow" to grower; print(r);
    r = send "growFixed" to grower; print(r);
    r = send "recurse"(0) to grower; print(r);
    r = send "tally"(i) to bystander; print(r);
  }
  r = send "tally"(10) to grower; print(r);
}
"""

# The memory is held where the failing thread cannot let go of it all: by the first frame of an object's
# creation, by a global, and by the first frame of a thread that another awaits.
HOLDERS = """%include <ZEMcore.q2h>
%include <standin.q2h>
global { array kept; }
class Test.Filler(1) {} inherits from Standard.Object;
Filler:create() {}
Filler:fill() { array a; int i; string s = "0123456789"; while (1) { a[i] = s + "x"; i += 1; } }
Filler:fillString() { string s = "0123456789"; while (1) { s = s + "y" + s; } }
Filler:tally(int n) { return (n + 1); }
Filler:handleException(any e) { print(e); }
class Frame {} inherits from Standard.Object;
Frame:handleException(any e) { print(e); }
Frame:create() { array a; int i; string s = "0123456789"; while (1) { a[i] = s + "x"; i += 1; } }
class Global {} inherits from Standard.Object;
Global:handleException(any e) { print(e); }
Global:create() { int i; string s = "0123456789"; while (1) { kept[i] = s + "x"; i += 1; } }
class Awaiting {} inherits from Standard.Object;
Awaiting:create() {
  array name, none;
  name[0] = "Test"; name[1] = "Filler"; name[2] = 1;
  oid filler = QALcreateObject(name, makePermitEveryoneACL(), none, nil, nil);
  any r = send "fill" to filler; print(r);
  r = send "fillString" to filler; print(r);
  r = send "tally"(1) to filler; print(r);
}
"""

# What each class's creation prints, in any order: the handler's line may come before or after the rest;
# and how many threads run out of memory. The object whose thread failed goes on answering.
HELD_BY = {
    "Frame": (["noMemory"], 1),
    "Global": (["noMemory"], 1),
    "Awaiting": (["2", "nil", "nil", "noMemory", "noMemory"], 2),
}


@unittest.skipIf(harness.SANITIZER_FLAGS, "a sanitizer reserves more address space than the limit")
class Memory(harness.TestCase):
    def test_a_value_grown_past_the_limit_ends_its_thread_and_the_environment_goes_on(self):
        source = self.write("grower.qal2", PROGRAM)
        builds = {
            "interpreted": lambda: qal2.compile_object(source, self.dir / "grower.q2o"),
            "native": lambda: qal2.compile_module(source, self.dir, name="grower"),
        }
        for back_end, build in builds.items():
            with self.subTest(back_end):
                result = harness.run("prlimit", f"--as={MEMORY_LIMIT}", harness.STANDIN, "--cpus", "1", "-", cwd=self.dir,
                                     input=f"{build()}\nMain\n")
                printed = [line for line in result.stdout.splitlines() if not qal2.RUNTIME_LINE.match(line)]
                self.assertEqual(printed, ["nil", "nil", "nil", "1"] + ["nil", "nil", "nil", "2"] + ["nil", "nil", "nil", "3"] + ["11"], result.stderr)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr.count("out of memory: the thread ends"), 9, result.stderr)

    def test_memory_used_up_by_a_first_frame_a_global_or_an_awaited_thread_ends_only_that_thread(self):
        source = self.write("holders.qal2", HOLDERS)
        builds = {
            "interpreted": qal2.compile_object(source, self.dir / "holders.q2o"),
            "optimised": qal2.compile_object(source, self.dir / "holders-O.q2o", "-O"),
            "native": qal2.compile_module(source, self.dir, name="holders"),
        }
        cases = itertools.product(builds.items(), HELD_BY.items(), (1, 3))
        for (back_end, load), (holder, (lines, failures)), kernel_threads in cases:
            with self.subTest(back_end=back_end, holder=holder, kernel_threads=kernel_threads):
                result = harness.run("prlimit", f"--as={MEMORY_LIMIT}", harness.STANDIN, "--cpus",
                                     kernel_threads, "-", cwd=self.dir, input=f"{load}\n{holder}\n")
                printed = [line for line in result.stdout.splitlines() if not qal2.RUNTIME_LINE.match(line)]
                self.assertEqual(sorted(printed), lines, result.stderr)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(result.stderr.count("out of memory: the thread ends"), failures, result.stderr)

    def test_a_fixed_whose_plain_text_is_larger_than_the_limit_prints_its_exponent(self):
        # 10 to the power 5 * 2**25: one digit and an exponent to hold, 167,772,163 characters in full.
        source = self.write("printer.qal2", """%include <ZEMcore.q2h>
%include <standin.q2h>
class Main {} inherits from Standard.Object;
Main:create() { any i; fixed f = $100000.0; for (i = 0; i < 25; i += 1) f *= f; print(f); print("after"); }
""")
        with open(self.dir / "printed", "w") as printed:
            result = harness.run("prlimit", f"--as={MEMORY_LIMIT}", harness.STANDIN, "--cpus", "1", "-",
                                 cwd=self.dir, stdout=printed,
                                 input=f"{qal2.compile_object(source, self.dir / 'printer.q2o')}\nMain\n")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual((self.dir / "printed").read_bytes(), b"1E+167772160\nafter\n")


if __name__ == "__main__":
    unittest.main()
