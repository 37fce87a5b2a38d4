import shlex

import harness

MODROLL = harness.program("modroll")
SAMPLE_MODULE = harness.SOURCE_DIR / "tests" / "zem" / "boot" / "sample_module.cpp"


class Extract(harness.TestCase):
    def test_listing_forms(self):
        cases = [
            (4, "libm.so.1.2: 00000000 T INIT_DECLARE_math", "D INIT_DECLARE_math libm.so.1.2\n"),
            (3, "util.o:0000 T _INIT_DECLARE_util", "S INIT_DECLARE_util util.o\n"),
            (4, "libz.a[inflate.o]: 0 T INIT_DECLARE_z", "S INIT_DECLARE_z inflate.o\n"),
            (3, "libz.a:inflate.o:0 T INIT_DECLARE_z", "S INIT_DECLARE_z libz.a\n"),
            (3, "C:/w/all.lib:D:/w/m.obj:0 T |INIT_DECLARE_m x", "S INIT_DECLARE_m /w/m.obj\n"),
            (3, "all.lib:m.dll:0\tT  INIT_DECLARE_m", "D INIT_DECLARE_m m.dll\n"),
            (3, "util.o:0000 T INIT_DECLARE", ""),
            (3, "util.o:0000 T __INIT_DECLARE_x", ""),
            (4, "util.o:0000 T INIT_DECLARE_x", ""),
            (3, ":0000 T INIT_DECLARE_x", ""),
        ]
        for field, line, expected in cases:
            with self.subTest(line):
                result = self.execute(MODROLL, "-r", field, "-", input=line)
                self.assertEqual((result.stdout, result.stderr), (expected, ""))

    def test_overlong_line_prints_nothing(self):
        listing = "util.o:0 T INIT_DECLARE_util\nutil.o:0 T INIT_DECLARE_" + "x" * 4096 + "\n"
        result = self.execute(MODROLL, "-r", 3, "-", input=listing, status=2)
        self.assertEqual((result.stdout, result.stderr), ("", "BUFFER OVERFLOW\n"))

    def test_unknown_file_type(self):
        result = self.execute(MODROLL, "-r", 3, "-", input="a.txt.1:0 T INIT_DECLARE_a\n")
        self.assertEqual(result.stdout, "? INIT_DECLARE_a a.txt.1\n")
        self.assertEqual(result.stderr,
                         "modroll: unknown file type: .txt.1 (a.txt.1)\nline=a.txt.1:0 T INIT_DECLARE_a\n")

    def test_usage_errors(self):
        cases = [([], ""), (["--help"], ""), (["-r"], ""), (["-r", "3"], ""), (["-x", "a"], ""),
                 (["-r", "11", "a"], "not a good field number (11)\n"),
                 (["-r", "x", "a"], "not a good field number (0)\n"),
                 (["foo"], "not a good field number (-1)\n")]
        for words, ending in cases:
            with self.subTest(words):
                result = self.execute(MODROLL, *words, status=1)
                self.assertTrue(result.stderr.endswith("extract from file\n" + ending), result.stderr)


class Generate(harness.TestCase):
    def test_source_links_and_holds_the_modules_in_order(self):
        lines = 'S INIT_DECLARE_b b.o\nD INIT_DECLARE_c odd "c\\\r1.so\nS INIT_DECLARE_a a.o'
        self.write("modules.cpp", self.execute(MODROLL, "-g", input=lines).stdout)
        self.write("main.cpp", r"""
            #include <cstdio>
            extern void (*const moduleList[])();
            extern const char* moduleFiles[];
            extern "C" void INIT_DECLARE_a() { std::puts("a"); }
            extern "C" void INIT_DECLARE_b() { std::puts("b"); }
            int main() {
              for (auto init = moduleList; *init; ++init) (*init)();
              for (auto file = moduleFiles; *file; ++file) std::puts(*file);
            }""")
        self.execute(harness.CXX, "-Wall", "-Werror", "-I", harness.SOURCE_DIR / "src", "modules.cpp", "main.cpp")
        self.assertEqual(self.execute("./a.out", text=False).stdout, b'b\na\nodd "c\\\r1.so\n')

    def test_bad_input_generates_nothing(self):
        cases = [
            ("\n", "modroll: Bad source, module type not D or S, c=\n"),
            ("? a b\n", "modroll: Bad source, module type not D or S, c=?\n"),
            ("Sa b\n", "Bad source, field1 separator not space\n"),
            ("S a\n", "Bad source, symbol not terminated by space\n"),
            ("S a();int b.o\n", "Bad source, symbol is not an identifier: a();int\n"),
            ("S a " + "x" * 4093 + "\n", "BUFFER OVERFLOW\n"),
            ("S a a.o\n" * 1000, "Can't handle more than 1000 modules\n"),
        ]
        for text, message in cases:
            with self.subTest(message):
                result = self.execute(MODROLL, "-g", input="S first first.o\n" + text, status=2)
                self.assertEqual((result.stdout, result.stderr), ("", message))

    def test_failed_write(self):
        with open("/dev/full", "w") as full:
            self.execute(MODROLL, "-g", stdout=full, status=2)


class Boot(harness.TestCase):
    """nm's listing of an object, an archive and a shared object, through both steps, into a program."""

    def compile(self, *words):
        self.execute(harness.CXX, "-std=c++20", *harness.SANITIZER_FLAGS, "-I", harness.SOURCE_DIR / "src", *words)

    def sample(self, name, *words):
        self.compile(f'-DCLASS_NAME="{name}"', f"-DREGISTRATION=INIT_DECLARE_{name}", *words, SAMPLE_MODULE)

    def test_the_boot_registers_every_module(self):
        self.sample("Linked", "-c", "-o", "linked.o")
        self.sample("Archived", "-c", "-o", "member.o")
        self.execute("ar", "rcs", "libarchived.a", "member.o")
        self.sample("Loaded", "-shared", "-fPIC", "-o", self.dir / "Loaded.so")
        self.compile("-c", "-o", "program.o", harness.SOURCE_DIR / "tests" / "tools" / "modroll" / "boot_program.cpp")

        listing = self.execute("nm", "-A", "--defined-only", "program.o", "linked.o", "libarchived.a",
                               self.dir / "Loaded.so").stdout
        lines = self.execute(MODROLL, "-r", 3, "-", input=listing).stdout
        self.assertEqual(lines, "S INIT_DECLARE_boot program.o\nS INIT_DECLARE_Linked linked.o\n"
                                "S INIT_DECLARE_Archived libarchived.a\n"
                                f"D INIT_DECLARE_Loaded {self.dir}/Loaded.so\n")
        self.write("modules.cpp", self.execute(MODROLL, "-g", input=lines).stdout)

        package = harness.BUILD_DIR / "orbel-uninstalled.pc"
        libraries = self.execute("pkg-config", "--libs", package).stdout
        self.compile("-o", "program", "program.o", "linked.o", "modules.cpp", "libarchived.a", *shlex.split(libraries))
        found = self.execute("./program", env={"NUMBER_OF_PROCESSORS": "1"}).stdout
        self.assertEqual([line for line in found.splitlines() if "=" in line],
                         ["boot=0", "Linked=1", "Archived=1", "Loaded=1"])
