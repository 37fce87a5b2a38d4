"""layoutls on files built by hand with struct."""

import re
import struct

import harness
import write_failures
from metadata_files import (CBOE, CHAR, DOUBLE, FIXED, FLOAT, INT32, INT64, TEXT, UINT8, UINT32, UINT64, description,
                            fixed, header, metadata, variable_record)

LAYOUTLS = harness.program("layoutls")
TABLOAD = harness.program("tabload")
PAIRSCAN = harness.program("pairscan")

# Texts that the machine-read forms must carry whole, each beside a number.
AWKWARD = ["x\\", 'a"b', "c,d", "e=f", " g h ", "\\", '\\"', '"', "p\\q", "\\\\", "", "r\rs", "\r"]


def quoted(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def unquoted(field):
    """The text of a quoted field, by the escapes that the machine-read forms write."""
    assert field.startswith('"') and field.endswith('"'), field
    return re.sub(r'\\(.)', lambda escape: {"n": "\n", "r": "\r"}.get(escape[1], escape[1]), field[1:-1])

# One record with the fields a (uint32 7) and s (text of 16 bytes holding x).
SMALL = metadata([description(1, UINT32, 0, 4, "a"), description(1, TEXT, 4, 16, "s")],
                 [struct.pack("<I16s4x", 7, b"x")], 24)


class Forms(harness.TestCase):
    def listing(self, *words, status=0):
        self.result = self.execute(LAYOUTLS, *words, status=status)
        return self.result.stdout

    def test_the_five_forms(self):
        self.write("small.metadata", SMALL)
        cases = [
            ([], 'uint32_t a = 7\nstring s = "x"\n\n'),
            (["--struct"], '[METADATA={ a=7 s="x" }]\n'),
            (["--csv"], 'a,s\n7,"x"\n'),
            (["--info"], "uint32_t a\nstring s\n\nRecord Length: 24\nTotal fields: 2\n"),
            (["--cpp"], "struct METADATA {     uint32_t a;\n    char s[16];\n};\n"),
            (["-cpp", "-name", "Row"], "struct Row {     uint32_t a;\n    char s[16];\n};\n"),
            (["--struct", "--name", "N" * 2000], "[" + "N" * 1022 + 'a=7 s="x" }]\n'),
        ]
        for words, expected in cases:
            with self.subTest(words):
                self.assertEqual(self.listing(*words, "small.metadata"), expected)

    def test_every_type(self):
        fields = [(UINT8, 1, "u8"), (INT32, 4, "i32"), (UINT32, 4, "u32"), (INT64, 8, "i64"), (UINT64, 8, "u64"),
                  (FLOAT, 4, "f"), (FIXED, 16, "fx"), (FIXED, 16, "whole"), (DOUBLE, 8, "d"), (CHAR, 1, "c"),
                  (TEXT, 4, "full"), (CBOE, 5, "cents"), (CBOE, 5, "hundreds"), (CBOE, 5, "huge"), (99, 3, "odd"),
                  (TEXT, 6, 'q"')]
        offsets = [sum(length for _, length, _ in fields[:i]) for i in range(len(fields))]
        record = (struct.pack("<BiIqQf", 200, -5, 4000000000, -2**63, 2**64 - 1, 1.5) + fixed(123456789012345, 15)
                  + fixed(2, 0) + struct.pack("<dc4s", 0.1, b"Q", b"abcd") + struct.pack(">bI", -2, 1500)
                  + struct.pack(">bI", 2, 15) + struct.pack(">bI", 9, 2**32 - 1) + b"zzz" + b'a"\x01b\0z')
        record += bytes(-len(record) % 8)
        descriptions = [description(1, kind, offset, length, name)
                        for (kind, length, name), offset in zip(fields, offsets)]
        self.write("types.metadata", metadata(descriptions, [record], len(record)))
        self.assertEqual(self.listing("types.metadata").splitlines(), [
            "uint8_t u8 = 200", "int32_t i32 = -5", "uint32_t u32 = 4000000000", "int64_t i64 = -9223372036854775808",
            "uint64_t u64 = 18446744073709551615", "float f = 1.5", "fixed fx = 0.123456789012345",
            "fixed whole = 2.", "double d = 0.1", 'string c = "Q"', 'string full = "abcd"',
            "CBOEdecimal cents = 15.00", "CBOEdecimal hundreds = 1500.", "CBOEdecimal huge = 4294967295000000000.",
            "unknown odd = ?", 'string q" = "a"\x01b"', ""])
        # A name that is no name in the bracketed form or in C++ is written as a member name there.
        self.assertIn(r' f_q_22="a\"' + "\x01" + 'b" }]', self.listing("--struct", "types.metadata"))
        self.assertTrue(self.listing("--csv", "types.metadata").endswith(',?,"a\\"\x01b"\n'))
        self.assertIn("    char f_q_22[6];\n};\n", self.listing("--cpp", "types.metadata"))

    def test_texts_come_back_whole_through_both_machine_read_forms(self):
        self.write("table.csv", "t,n\n" + "".join(f"{quoted(text)},{n}\n" for n, text in enumerate(AWKWARD)))
        self.execute(TABLOAD, "table.csv")
        csv = self.listing("--csv", "table.metadata")
        rows = [line.rsplit(",", 1) for line in csv.splitlines()[1:]]
        self.assertEqual([(unquoted(text), int(n)) for text, n in rows], [(t, n) for n, t in enumerate(AWKWARD)])

        # tabload reads back what layoutls wrote, to the byte.
        self.write("again.csv", csv)
        self.execute(TABLOAD, "again.csv")
        self.assertEqual(self.listing("--csv", "again.metadata"), csv)

        self.write("records.txt", self.listing("--struct", "table.metadata"))
        lines = self.execute(PAIRSCAN, "records.txt").stdout.splitlines()
        self.assertEqual(lines[0], "/METADATA/t,/METADATA/n")
        self.assertEqual([line.rsplit(",", 1) for line in lines[1:]], rows)

        # A name given by a rename may hold what would split or end the heading.
        for name, heading in (('x,"y\\', '"x,\\"y\\\\",n'), ("a\nb", '"a\\nb",n'), ("a\rb", '"a\\rb",n'),
                              ("plain", "plain,n")):
            with self.subTest(name):
                self.execute(TABLOAD, "--rename", "t", name, "-o", "renamed.metadata", "table.csv")
                csv = self.listing("--csv", "renamed.metadata")
                self.assertEqual(csv.splitlines()[0], heading)
                self.write("again.csv", csv)
                self.execute(TABLOAD, "again.csv")
                self.assertEqual(self.listing("--csv", "again.metadata").splitlines()[1:], csv.splitlines()[1:])

    def test_groups(self):
        descriptions = [description(1, UINT32, 16, 4, "n"), description(2, TEXT, 20, 8, "two"),
                        description(3, UINT32, 28, 4, "three"), description(0, UINT8, 32, 1, "zero")]
        records = [variable_record(0b101, struct.pack("<II", 1, 3)), variable_record(2**63, struct.pack("<B", 9)),
                   variable_record(0b111, struct.pack("<I8sI", 2, b"t", 4))]
        self.write("variable.metadata", metadata(descriptions, records, 0))
        self.assertEqual(self.listing("--struct", "variable.metadata"),
                         '[METADATA={ n=1 three=3 }]\n[METADATA={ zero=9 }]\n[METADATA={ n=2 two="t" three=4 }]\n')
        self.assertEqual(self.listing("--csv", "variable.metadata"), 'n,three\n1,3\n9\n2,"t",4\n')

        fixed_groups = [description(1, UINT8, 0, 1, "one"), description(0, UINT8, 1, 1, "zero"),
                        description(2, UINT8, 2, 1, "two"), description(65, UINT8, 3, 1, "again")]
        self.write("fixed.metadata", metadata(fixed_groups, [bytes([1, 2, 3, 4, 0, 0, 0, 0])], 8))
        self.assertEqual(self.listing("--struct", "fixed.metadata"), "[METADATA={ one=1 again=4 }]\n")

    def test_words_act_on_the_files_after_them(self):
        self.write("small.metadata", SMALL)
        self.write("empty.metadata", metadata([description(1, UINT32, 0, 4, "a")], [], 8))
        two = metadata([description(1, UINT32, 0, 4, "b")], [struct.pack("<I4x", n) for n in (5, 6)], 8)
        self.write("two.metadata", two)
        self.assertEqual(self.listing("-v", "--csv", "small.metadata", "empty.metadata", "-f", "two.metadata",
                                      "--struct", "small.metadata", "--name", "Late"),
                         'a,s\n7,"x"\nb\n5\n6\n[METADATA={ a=7 s="x" }]\n')
        self.assertEqual(self.listing("--info", "two.metadata", "--cpp", "two.metadata", "empty.metadata"),
                         "uint32_t b\n\nRecord Length: 8\nTotal fields: 1\nstruct METADATA {     uint32_t b;\n};\n")
        self.assertEqual(self.listing("--csv", "empty.metadata"), "")


class Failures(harness.TestCase):
    def test_damaged_files_are_refused_and_the_rest_listed(self):
        good = SMALL
        prefix_record = metadata([description(1, UINT32, 16, 4, "a")], [variable_record(1, b"\1\0\0\0")], 0)
        cases = [
            ("short.metadata", good[:-1], "Segment is only 95 but at least 96 bytes would be required for file to "
                                          "hold 1 of length 24"),
            ("nothing.metadata", b"", "Could not open and map nothing.metadata"),
            ("brief.metadata", good[:23], "Incomplete Meta Data header in brief.metadata"),
            ("stride.metadata", header(2, 24, 1, description_length=23) + good[24:], "Bad header or description"),
            ("start.metadata", header(2, 24, 1, header_length=8) + good[24:], "Bad header or description"),
            ("outside.metadata", header(200, 24, 1) + good[24:], "Segment is only 96 but at least 4848 bytes"),
            ("value.metadata", metadata([description(1, UINT64, 20, 8, "a")], [bytes(24)], 24), "Record 0 or one"),
            ("text.metadata", metadata([description(1, TEXT, 8, 17, "a")], [bytes(24)], 24), "Record 0 or one"),
            ("tiny.metadata", prefix_record[:-24] + struct.pack("<H14x", 8) + bytes(8), "Record 0 or one"),
            ("long.metadata", prefix_record[:-24] + struct.pack("<H14x", 40) + bytes(8), "Record 0 or one"),
            ("cut.metadata", prefix_record[:-1], "Record 0 or one"),
            ("moved.metadata", metadata([description(2, UINT32, 16, 4, "a"), description(1, UINT32, 20, 4, "b")],
                                        [variable_record(1, b"")], 0), "Record 0 or one"),
        ]
        self.write("small.metadata", good)
        for name, content, message in cases:
            with self.subTest(name):
                self.write(name, content)
                result = self.execute(LAYOUTLS, "--struct", name, "small.metadata", status=1)
                self.assertEqual(result.stdout, '[METADATA={ a=7 s="x" }]\n')
                self.assertIn("ERROR " + message, result.stderr)

    def test_truncated_and_mutated_files(self):
        descriptions = [description(1, UINT32, 16, 4, "n"), description(2, TEXT, 20, 8, "two"),
                        description(3, CBOE, 28, 5, "three")]
        records = [variable_record(0b101, struct.pack("<I", 1) + struct.pack(">bI", 3, 7)), variable_record(0b11, b"\2\0\0\0t")]
        good = metadata(descriptions, records, 0)
        names = []
        for length in range(len(good)):
            names.append(self.write(f"cut{length}", good[:length]))
        for position in range(len(good)):
            for value in (0x00, 0x7F, 0xFF):
                names.append(self.write(f"mutated{position}-{value}", good[:position] + bytes([value]) + good[position + 1:]))
        for form in ([], ["--csv"], ["--info"]):
            result = harness.run(LAYOUTLS, *form, *names, cwd=self.dir)
            self.assertEqual(result.returncode, 1, result.stderr[-2000:])

    def test_a_file_shortened_while_it_is_listed(self):
        records = [struct.pack("<I4x", n) for n in range(100000)]
        for name, record_length in ("fixed.metadata", 8), ("variable.metadata", 0):
            with self.subTest(name):
                descriptions = [description(1, UINT32, 16 if record_length == 0 else 0, 4, "n")]
                body = records if record_length else [variable_record(1, record[:4]) for record in records]
                path = self.write(name, metadata(descriptions, body, record_length))
                status, output, errors = write_failures.read_while_shortened([LAYOUTLS, "--csv", name], path, 4096,
                                                                             self.dir)
                self.assertEqual(status, 1)
                self.assertEqual(errors, f'ERROR The file "{name}" was shortened by another program while it was '
                                         "read\n")
                self.assertTrue(output.startswith(b"n\n0\n1\n"))

    def test_any_magic_is_accepted(self):
        self.write("other.metadata", b"\xff" * 8 + SMALL[8:])
        self.assertEqual(self.execute(LAYOUTLS, "--struct", "other.metadata").stdout, '[METADATA={ a=7 s="x" }]\n')

    def test_command_line_and_output_failures(self):
        self.write("small.metadata", SMALL)
        result = self.execute(LAYOUTLS, "absent.metadata", status=1)
        self.assertIn("ERROR Could not open and map absent.metadata\n", result.stderr)
        for words in ([], ["--csv", "--name", "x"]):
            with self.subTest(words):
                self.assertEqual(self.execute(LAYOUTLS, *words, status=1).stderr, f"{LAYOUTLS}: no files specified\n")
        usage = self.execute(LAYOUTLS, "-help", "small.metadata", status=1)
        self.assertEqual(usage.stdout, "")
        self.assertTrue(usage.stderr.startswith(f"usage: {LAYOUTLS} [{{--struct|--csv|--info|--cpp}}] "
                                                "[{[-f] fileName} ...]\n  --struct outputs in format suitable"))
        self.assertTrue(usage.stderr.endswith("individual lines\n    with blank lines between records\n"))
        (self.dir / "folder").mkdir()
        self.write("many.metadata", metadata([description(1, UINT32, 0, 4, "n")],
                                             [struct.pack("<I4x", n) for n in range(10000)], 8))
        cases = [
            (["small.metadata"], "/dev/full", None,
             "ERROR Could not write to standard output: No space left on device"),
            (["many.metadata"], "out", write_failures.size_limit(1000),
             "ERROR Could not write to standard output: File too large"),
            (["folder", "small.metadata"], "out", None,
             'Can not map cache segment "folder" for 4096 bytes: No such device\n'),
        ]
        for words, output, limit, message in cases:
            with self.subTest(words=words, output=output), open(self.dir / output, "w") as stdout:
                result = self.execute(LAYOUTLS, *words, stdout=stdout, preexec_fn=limit, status=1)
                self.assertIn(message, result.stderr)
        self.assertEqual((self.dir / "out").read_text(), 'a = 7\ns = "x"\n\n'.replace("a =", "uint32_t a =")
                         .replace("s =", "string s ="))
