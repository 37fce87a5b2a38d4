"""Runs the examples of examples/ that the documents point to, by the commands that their comments and
docs/programs.md give a user: the Bank service as a class module with built-ins of its own, driven by
performCall; a C++ program that reads a tabload file through the header that tabload writes for it; and
the wrapgen script hello.q2s. The outputs that docs/programs.md shows for them are taken from it and
compared. test_notes.py runs the Notes service and tests/install the embedding example."""

import os
import re
import shutil

import harness
import qal2
import services

EXAMPLES = harness.SOURCE_DIR / "examples"
PROGRAMS = harness.SOURCE_DIR / "docs" / "programs.md"
# As a user has them after `make install`, but from the build tree.
ENVIRONMENT = {"ORBEL_ROOT": str(harness.SOURCE_DIR), "PKG_CONFIG_PATH": str(harness.BUILD_DIR),
               "PATH": os.pathsep.join([str(harness.BUILD_DIR / "bin"), str(harness.STANDIN.parent),
                                        os.environ["PATH"]])}


def shown(command):
    """The output lines that docs/programs.md shows after `$ COMMAND` in an indented block."""
    block = re.search(rf"^( +)\$ {re.escape(command)}\n((?:\1(?!\$ ).*\n)+)", PROGRAMS.read_text(), re.M)
    assert block, command
    return [line[len(block[1]):] for line in block[2].splitlines()]


def reply(result):
    """What performCall +d methods printed as the answer."""
    answer = re.search(r'message result=.*?string "reply"\s+\[2\] = array {\s+\[0\] = ([^\n]*)', result.stdout, re.S)
    assert answer, result.stdout
    return answer[1]


class Bank(harness.TestCase):
    def build(self):
        self.execute(harness.program("qal2c"), f"-I{harness.SOURCE_DIR / 'tests/standin'}", "-o", "bank.cpp",
                     EXAMPLES / "bank/bank.qal2", env=ENVIRONMENT)
        self.execute(harness.CXX, *qal2.module_flags(), "bank.cpp", EXAMPLES / "bank/numbers.cpp", "-o", "bank.so")

    def test_performcall_drives_the_bank_with_numbers_as_text(self):
        self.build()
        with services.Process(self.dir, harness.STANDIN, EXAMPLES / "bank/bank.rc") as environment:
            environment.await_output("the bank is open")
            address = re.search(r"listening on (\S+)", environment.output())[1]
            # The words of performCall, its answer, and what the environment prints of it.
            cases = [
                (["deposit", "alice", "25"], "int32 25", "alice has 25"),
                (["withdraw", "alice", "40"], 'string "overdrawn"', "account exception: overdrawn"),
                (["withdraw", "alice", "ten"], 'string "not a number: ten"', "account exception: badType"),
                (["deposit", "alice", "-5"], "int32 20", "alice has 20"),
                (["deposit", "bob"], 'string "usage: deposit NAME AMOUNT"', None),
                (["deposit", "bob", "99999999999"], 'string "not a number: 99999999999"', None),
            ]
            for words, answer, printed in cases:
                with self.subTest(words=words):
                    result = harness.run(harness.program("performCall"), "+d", "methods", address, "/Bank", *words)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(reply(result), answer)
                    if printed:
                        environment.await_output(printed)
            # The service offers its two methods alone; the stand-in disconnects a client that it cannot answer.
            result = harness.run(harness.program("performCall"), address, "/Bank", "move", "deposit", "x", "1")
            self.assertEqual(result.returncode, 255, result.stderr)
            environment.await_output('Authorization failure on method="move"')
            self.assertEqual(environment.stop(), 0, environment.output())


class Tables(harness.TestCase):
    def setUp(self):
        super().setUp()
        for name in ("shop.csv", "read_table.cpp"):
            shutil.copy(EXAMPLES / "tables" / name, self.dir)

    def compile_reader(self):
        flags = harness.run("pkg-config", "--cflags", "orbel", env=ENVIRONMENT).stdout.split()
        self.execute(harness.CXX, "-std=c++20", "-Wall", "-Wextra", "-Werror", "-I.", *flags,
                     '-DTABLE_HEADER="shop.metadata.hpp"', "-DRECORD=Shop_MetaDataRecord", "read_table.cpp",
                     "-o", "read_table")

    def test_a_program_reads_the_file_through_the_field_table_of_the_header(self):
        result = self.execute(harness.program("tabload"), "-logmask", "app.info", "--cpp", "--name", "Shop",
                              "shop.csv")
        self.assertEqual(result.stderr, "")
        self.compile_reader()
        result = self.execute("./read_table", "shop.metadata")
        self.assertEqual(result.stdout.splitlines(), shown("./read_table shop.metadata"))
        # The same values as layoutls, which reads the file by its own descriptions.
        listed = self.execute(harness.program("layoutls"), "--struct", "shop.metadata").stdout
        self.assertEqual(re.findall(r"=(\S+)", result.stdout), re.findall(r"=(\S+)", listed))

    def test_the_reader_refuses_what_the_header_does_not_describe(self):
        self.write("other.csv", "?2note,count\nx,1\n")
        self.write("short.metadata", b"METADATA")
        self.execute(harness.program("tabload"), "-logmask", "app.info", "--cpp", "--name", "Shop", "shop.csv")
        self.execute(harness.program("tabload"), "-logmask", "app.info", "--magic", "OTHER", "-o", "magic.metadata",
                     "shop.csv")
        self.execute(harness.program("tabload"), "-logmask", "app.info", "other.csv")
        self.compile_reader()
        for file, reason in (("other.metadata", "has records of their own length"), ("magic.metadata",
                             "has another magic"), ("short.metadata", "cannot be read"), ("none", "cannot be read")):
            with self.subTest(file=file):
                result = self.execute("./read_table", file, status=1)
                self.assertEqual(result.stderr, f"read_table: {file}: {reason}\n")

    def test_a_csv_row_without_its_optional_group_is_shorter(self):
        self.write("opt.csv", "name,?2note,price\ntea,green,3\ncake,,5\n")
        self.execute(harness.program("tabload"), "-logmask", "app.info", "opt.csv")
        command = "layoutls --csv opt.metadata"
        result = self.execute(harness.program("layoutls"), "--csv", "opt.metadata")
        self.assertEqual(result.stdout.splitlines(), shown(command + "      # from the heading name,?2note,price"))


class Script(harness.TestCase):
    def test_hello_greets_each_argument_as_its_comment_says(self):
        result = self.execute(EXAMPLES / "hello.q2s", "world", "new user", env=ENVIRONMENT)
        printed = [line for line in result.stdout.splitlines() if not qal2.RUNTIME_LINE.match(line)]
        self.assertEqual([re.sub(r"from .*", "from HOST", line) for line in printed],
                         ["hello, world, from HOST", "hello, new user, from HOST"])
