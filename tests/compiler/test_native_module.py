"""Native class modules: what the language tests, which run in every back end, cannot show."""

import re
import shutil

import harness
import qal2

PRELUDE = "%include <ZEMcore.q2h>\n%include <standin.q2h>\n"

# Function blocks, a module's globals, and an object whose variables are of many kinds and which goes
# through export and import.
MIXED = PRELUDE + """
global { int64 calls; }
int32 twice(int32 x) { calls += 1; return (x * 2); }
any joined(any a, any b) { a += b; return (a); }
class Main { int32 small; int64 wide; string text; double real; uint32 large; array list; float single;
             const int32 K = 5; } inherits from Standard.Object;
Main:create() {
  int i;
  for (i = 0; i < 3; i += 1) print(twice(i));
  print(joined("a", "b"));
  print(calls);
  small = -3; wide = 5000000000L; text = "t"; real = 2.5; large = 4000000000; list[2] = "x"; single = 0.5;
  any copy = importObjectBuiltin(call "encodeObject"(), 1);
  send "show" to copy;
}
Main:show() {
  print(small); print(wide); print(text); print(real); print(large); print(list[2]); print(K); print(single);
}
"""

LINKED = PRELUDE + """
class ObjectCreator {} inherits from Standard.Object;
ObjectCreator:create() { print("creator"); }
class CreateObjects {} inherits from Standard.Object;
CreateObjects:create(any rcFile, any arguments) { print(rcFile); }
"""

HOST = """
#include <cstdio>
#include "zem/boot/boot.h"
#include "zem/boot/module_list.h"
#include "zem/objects/ZEMbuiltinNode.h"
#include "zem/threads/main_loop.h"

extern "C" void INIT_DECLARE_linked();
const initFP moduleList[] = {INIT_DECLARE_linked, nullptr};
const char* moduleFiles[] = {nullptr};

int print(ZEMthread*, ZEMtype& result, const ZEMtype& value) {
  std::printf("%s\\n", value.isString() ? value.asString().c_str() : "?");
  std::fflush(stdout);
  result = 0;
  return ZEM_BUILTIN_DONE;
}
ZEM_REGISTER_BUILTIN(print);

int main(int argc, char** argv) {
  if (ZEMbootSystem("-", argc, argv) != 0) return 1;
  ZEMmainLoop(20000);
  return 0;
}
"""


class NativeModuleTest(harness.TestCase):
    def module(self, source, *options, name="main"):
        self.write(f"{name}.qal2", source)
        return qal2.compile_module(self.dir / f"{name}.qal2", self.dir, *options, name=name)

    def compile_cpp(self, source, *options, status=0):
        self.write("main.qal2", source)
        return self.execute(qal2.QAL2C, *qal2.INCLUDE_OPTIONS, *options, "-o", "main.cpp", "main.qal2",
                            status=status)

    def test_function_blocks_globals_and_exported_variables(self):
        result = qal2.run(self.module(MIXED), "Main", cwd=self.dir)
        self.assertEqual(result.printed,
                         ["0", "2", "4", "ab", "3",
                          "-3", "5000000000", "t", "2.5", "4000000000", "x", "5", "0.5"], result.stderr)

    def test_typed_cells_of_a_function_block_hold_what_a_method_holds(self):
        # A function block keeps its typed cells as C++ numbers; the interpreter runs the same body as a method.
        body = """{
  int32 w = n * 1103515245 + 12345;
  w = w * w % 65521 - w / 7;
  int64 l = n;
  l = l * 3000000000L * 3000000000L + w;
  uint32 u;
  u -= 7;
  u = u * 3;
  uint64 big;
  big -= 1;
  big = big * 3;
  double d = 1.0 * n;
  d = d / 3.0 + w;
  float f = 0.1;
  f = f * f + f;
  any a = w - 1;
  int32 back = a;
  print(w); print(l); print(u); print(big); print(d); print(f); print(back);
  return (l % 1000 + w);
}
"""
        calls = "Main:create() { int32 i; for (i = -1; i < 3; i += 1) print(%s(i)); }\n"
        function = (PRELUDE + "int64 compute(int32 n) " + body + "class Main {} inherits from Standard.Object;\n" +
                    calls % "compute")
        method = (PRELUDE + "class Main {} inherits from Standard.Object;\nMain:compute(int32 n) " + body +
                  calls % 'call "compute"')
        native = qal2.run(self.module(function), "Main", cwd=self.dir)
        interpreted = qal2.run(qal2.compile_object(self.write("method.qal2", method), self.dir / "method.q2o"),
                               "Main", cwd=self.dir)
        self.assertEqual(len(interpreted.printed), 32, interpreted.stderr)
        self.assertEqual(native.printed, interpreted.printed, native.stderr)

    def test_function_block_cannot_wait(self):
        # A function block has no place to resume at: a yield goes on, a suspension ends the method. The
        # globals are let go of at each call, so that the function called can take them.
        source = PRELUDE + """
global { int32 calls; }
int32 inner() { calls += 1; return (calls); }
int32 pause() { calls += 1; yieldSlice(); return (inner()); }
int32 nap() { sleepForSeconds(0); return (1); }
int32 outer() { return (nap()); }
class Main {} inherits from Standard.Object;
Main:create() { print(pause()); print("before"); print(outer()); print("after"); }
"""
        result = qal2.run(self.module(source), "Main", cwd=self.dir)
        self.assertEqual(result.printed, ["2", "before"], result.stderr)
        self.assertIn("sleepForSeconds suspended the thread inside a function block", result.stderr)

    def test_a_function_block_recursing_past_the_stack_ends_its_thread(self):
        # Function blocks call one another as C++ calls, so a recursion that the kernel thread's stack cannot
        # hold ends the thread that made it, at the function's line; the other threads go on. A function
        # that the module never calls costs no warning.
        source = PRELUDE + """
int64 deepf(int64 n) {
  if (n == 0) return (0L);
  int64 r = deepf(n - 1L);
  return (r + n);
}
any deepAny(any n) { if (n == 0) return (0); return (deepAny(n - 1) + 1); }
int32 uncalled(int32 n) { return (n); }
class Main {} inherits from Standard.Object;
Main:create() {
  send "deep"(3000L) to thisObject; send "deep"(1000000L) to thisObject;
  send "deeper"(3000) to thisObject; send "deeper"(1000000) to thisObject; send "deep"(3L) to thisObject;
}
Main:deep(int64 n) { print(deepf(n)); }
Main:deeper(any n) { print(deepAny(n)); }
"""
        load = self.module(source)
        for cpus in ("1", "3"):
            with self.subTest(cpus=cpus):
                result = qal2.run(load, "Main", options=["--cpus", cpus], cwd=self.dir)
                self.assertEqual(result.printed, ["4501500", "3000", "6"], result.stderr)
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(re.findall(r"EXCEPTION at (\S+)", result.stderr), ["main.qal2:5", "main.qal2:9"],
                                 result.stderr)
                self.assertEqual(result.stderr.count("function blocks nested too deep for the stack"), 2,
                                 result.stderr)

    def test_a_failure_in_a_function_block_is_reported_at_its_own_place(self):
        self.write("inner.q2h", """
any inner(any x) {
  return (x + 1);
}
""")
        source = PRELUDE + """%include "inner.q2h"
any outer(any x) { return (inner(x)); }
class Main {} inherits from Standard.Object;
Main:create() { send "fail"("text") to thisObject; send "after"("text") to thisObject; }
Main:fail(any x) {
  print(outer(x));
}
Main:after(any x) {
  if (outer(1) < x) print("less");
}
"""
        result = qal2.run(self.module(source), "Main", cwd=self.dir)
        self.assertEqual(result.printed, [], result.stderr)
        self.assertEqual(re.findall(r"EXCEPTION at (\S+)", result.stderr), ["inner.q2h:3", "main.qal2:11"],
                         result.stderr)

    def test_builtin_that_fails_ends_the_method(self):
        source = PRELUDE + """
class Main {} inherits from Standard.Object;
Main:create() { print("before"); createNewOIDthatOnlyAllowsOthers({"no oid"}); print("after"); }
"""
        result = qal2.run(self.module(source), "Main", cwd=self.dir)
        self.assertEqual(result.printed, ["before"], result.stderr)

    def test_the_runtime_gives_no_writable_cell_of_a_read_only_register(self):
        # The compiler refuses a store into threadUserInfo, so the store is made into fromObject, whose
        # operand word the module's text then names threadUserInfo's.
        self.write("main.qal2", PRELUDE + """
class Main {} inherits from Standard.Object;
Main:create() { string before = threadUserInfo; fromObject = "someoneElse"; print(threadUserInfo == before); }
""")
        self.execute(qal2.QAL2C, *qal2.INCLUDE_OPTIONS, "-o", "main.cpp", "main.qal2")
        from_object, user = (0x3000000 | number << 16 for number in (7, 5))
        text = (self.dir / "main.cpp").read_text()
        self.assertIn(f"slice.registerValue({user}U)", text)
        self.write("main.cpp", text.replace(f"slice.registerCell({from_object}U)", f"slice.registerCell({user}U)"))
        result = self.execute(harness.CXX, *qal2.module_flags(), "main.cpp", "-o", "main.so")
        result = qal2.run(f"LoadModule {self.dir}/main.so", "Main", cwd=self.dir)
        self.assertEqual(result.printed, ["1"], result.stderr)
        self.assertIn(f"unsupported refCode={user}", result.stderr)

    def test_names_that_cpp_would_take_otherwise(self):
        source = PRELUDE + """
global { int thread; }
global other { int thread; }
class Main { string new; int slice; } inherits from Standard.Object;
Main:create() {
  int locals;
  thread = 1; new = "n"; slice = 2; locals = 3;
  print(thread); print(new); print(slice + locals);
}
"""
        result = qal2.run(self.module(source), "Main", cwd=self.dir)
        self.assertEqual(result.printed, ["1", "n", "5"], result.stderr)

    def test_workers_share_a_global_without_losing_stores(self):
        # Each store ends a slice, so that many threads stay runnable and the kernel workers share them.
        source = PRELUDE + """
global { int64 total; int32 finished; }
class Worker {} inherits from Standard.Object;
Worker:create() {
  int i;
  for (i = 0; i < 20000; i += 1) { total += 1; yieldSlice(); }
  finished += 1;
  if (finished == 32) print(total);
}
class Main {} inherits from Standard.Object;
Main:create() {
  array name, arguments; int i;
  name[0] = "Local"; name[1] = "Worker"; name[2] = 0;
  for (i = 0; i < 32; i += 1) QALcreateObject(name, makePermitEveryoneACL(), arguments, nil, nil);
}
"""
        result = qal2.run(self.module(source), "Main", options=("--cpus", "8"), cwd=self.dir)
        self.assertEqual(result.printed, ["640000"], result.stderr)

    def test_module_without_classes_loads(self):
        result = qal2.run(self.module(PRELUDE + "global { string unused; }\n"), cwd=self.dir)
        self.assertEqual((result.printed, result.returncode), ([], 0), result.stderr)

    def test_module_that_calls_every_core_function_loads_at_once(self):
        # The loader resolves every symbol when it opens the module, so one missing built-in fails it.
        core = (harness.SOURCE_DIR / "qal2Include" / "ZEMcore.q2h").read_text()
        calls = [f"{name}({', '.join(['v'] * len([a for a in arguments.split(',') if a.strip()]))});"
                 for name, arguments in re.findall(r"^extern \w+ (\w+)\(([^)]*)\);", core, re.M)]
        self.assertGreater(len(calls), 30)
        source = PRELUDE + "class Main {} inherits from Object;\nMain:create() { print(\"loaded\"); }\n"
        source += "Main:never() { any v; " + " ".join(calls) + " }\n"
        result = qal2.run(self.module(source), "Main", cwd=self.dir)
        self.assertEqual(result.printed, ["loaded"], result.stdout + result.stderr)

    def test_stale_header_stops_the_cpp_compiler(self):
        self.compile_cpp(PRELUDE + "class Main {} inherits from Standard.Object;\n")
        header = self.dir / "main.qxh"
        identifier = re.search(r"QAL2_HEADER_ID != (\d+)", header.read_text()).group(1)
        header.write_text(header.read_text().replace(identifier, str(int(identifier) + 1)))
        result = harness.run(harness.CXX, *qal2.module_flags(), "main.cpp", "-o", "main.so", cwd=self.dir)
        self.assertNotEqual(result.returncode, 0)
        self.assertIn("main.qxh include file does not correspond to the source file", result.stderr)

    def test_header_that_cannot_be_written_fails_the_compilation(self):
        (self.dir / "main.qxh").mkdir()
        result = self.compile_cpp(PRELUDE + "class Main {} inherits from Standard.Object;\n", status=1)
        self.assertIn('output file "main.qxh" could not be created', result.stderr)
        self.assertFalse((self.dir / "main.cpp").exists())
        self.assertTrue((self.dir / "main.qxh").is_dir())

    def test_unique_module_linked_into_a_program(self):
        self.write("linked.qal2", LINKED)
        self.execute(qal2.QAL2C, *qal2.INCLUDE_OPTIONS, "-u", "-o", "linked.cpp", "linked.qal2")
        self.assertIn("INIT_DECLARE_linked()", (self.dir / "linked.cpp").read_text())
        self.write("host.cpp", HOST)
        build_tree = {"PKG_CONFIG_PATH": str(harness.BUILD_DIR)}
        libraries = harness.run("pkg-config", "--libs", "orbel", env=build_tree)
        flags = [flag for flag in qal2.module_flags() if flag not in ("-shared", "-fPIC")]
        self.execute(harness.CXX, *flags, *harness.SANITIZER_FLAGS, "host.cpp", "linked.cpp", "-o", "host",
                     *libraries.stdout.split())
        result = self.execute(self.dir / "host")
        self.assertEqual([line for line in result.stdout.splitlines() if not qal2.RUNTIME_LINE.match(line)],
                         ["creator", "-"], result.stderr)

    def test_module_builds_against_an_installation(self):
        prefix = self.dir / "prefix"
        self.execute(shutil.which("cmake"), "--install", harness.BUILD_DIR, "--prefix", prefix)
        self.assertTrue((prefix / "include" / "orbel" / "ZEMruntime.h").is_file())
        self.write("main.qal2", PRELUDE + "class Main {} inherits from Object;\nMain:create() { print(7); }\n")
        self.execute(qal2.QAL2C, *qal2.INCLUDE_OPTIONS, "-o", "main.cpp", "main.qal2")
        installed = {"PKG_CONFIG_PATH": str(prefix / "lib" / "pkgconfig")}
        cflags = harness.run("pkg-config", "--cflags", "orbel", env=installed)
        self.assertIn(str(prefix), cflags.stdout)
        self.execute(harness.CXX, "-std=c++20", "-O2", "-shared", "-fPIC", "-I.", *cflags.stdout.split(),
                     "main.cpp", "-o", "main.so")
        result = qal2.run(f"LoadModule {self.dir}/main.so", "Main", cwd=self.dir)
        self.assertEqual(result.printed, ["7"], result.stderr)
