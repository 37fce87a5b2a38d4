"""tabload's files, compared with files built by hand with struct."""

import csv
import re
import shutil
import signal
import struct
import unittest

import harness
import write_failures
from metadata_files import FIXED, INT32, INT64, TEXT, UINT32, UINT64, description, fixed, metadata, \
    variable_record

TABLOAD = harness.program("tabload")
# The leak check of a sanitized build cannot run under a tracer, which it would need to be itself.
UNDER_TRACE = {"ASAN_OPTIONS": "exitcode=99:detect_leaks=0"}
LAYOUTLS = harness.program("layoutls")


class Files(harness.TestCase):
    def load(self, text, *options, status=0, name="table.csv"):
        self.write(name, text)
        self.result = self.execute(TABLOAD, *options, name, status=status)
        stem = name[:-4] if name.lower().endswith(".csv") else name
        output = self.dir / (stem + ".metadata")
        return output.read_bytes() if output.exists() else None

    def test_fixed_records(self):
        text = ("#id,name,price,delta,big,neg,phone\n"
                "5,ab,1.5,-7,1234567890,-123456789,555-1234\r\n"
                '7,"he,\\"l",2,5,1,-1,1-2\n'
                "\n")
        descriptions = [description(1, UINT32, 0, 4, "id"), description(1, TEXT, 4, 8, "name"),
                        description(1, FIXED, 12, 16, "price"), description(1, INT32, 28, 4, "delta"),
                        description(1, UINT64, 32, 8, "big"), description(1, INT64, 40, 8, "neg"),
                        description(1, TEXT, 48, 16, "phone")]
        records = [
            struct.pack("<I8s16si2q16s", 5, b"ab", fixed(15, 1), -7, 1234567890, -123456789, b"555-1234"),
            struct.pack("<I8s16si2q16s", 7, b'he,"l', fixed(2, 0), 5, 1, -1, b"1-2"),
            bytes(64),
        ]
        self.assertEqual(self.load(text), metadata(descriptions, records, 64))

    def test_optional_groups(self):
        # Group 3 is present while group 2, between them, is absent; the last line has no line end.
        text = "#id,name,?2opt one,?3x,?3y\n12,ab,x,,\n13,,,7,8\n14,c,,,9"
        descriptions = [description(1, UINT32, 16, 4, "id"), description(1, TEXT, 20, 8, "name"),
                        description(2, TEXT, 28, 8, "opt_one"), description(3, UINT32, 36, 4, "x"),
                        description(3, UINT32, 40, 4, "y")]
        records = [variable_record(0b11, struct.pack("<I8s8s", 12, b"ab", b"x")),
                   variable_record(0b101, struct.pack("<I8sII", 13, b"", 7, 8)),
                   variable_record(0b1, struct.pack("<I8s", 14, b"c"))]
        self.assertEqual(self.load(text, status=1), metadata(descriptions, records, 0))
        self.assertIn("ERROR Row 2 field group 3 has had content skipped before column 4 name=\"y\"; field must be "
                      "deleted from output", self.result.stderr)
        self.assertIn("WARNING Row 1 field group 1 has had prior content but is missing column 1 name=\"name\"",
                      self.result.stderr)

    def test_inferred_types(self):
        cases = [
            (["5", "-7"], INT32, 4), (["-12345678"], INT32, 4), (["123456789"], UINT32, 4),
            (["123456789", "1234567890"], UINT64, 8),
            (["-123456789"], INT64, 8),
            (["1.5", "2"], FIXED, 16), (["+3"], FIXED, 16), (["."], FIXED, 16), (["-"], TEXT, 8),
            (["1-2"], TEXT, 8), (["5+"], TEXT, 8), (["--5"], TEXT, 8), (["1.2.3"], TEXT, 8), ([""], TEXT, 4),
            (["abcdefgh"], TEXT, 16), (['"a\\"b"'], TEXT, 8), (["18446744073709551615"], UINT64, 8),
            (["18446744073709551616"], TEXT, 24), (["-9223372036854775808"], INT64, 8),
            (["-9223372036854775809"], TEXT, 24), (["92233720368.54775807"], FIXED, 16),
            (["92233720368.54775808"], TEXT, 24), (["000000000000000000001"], TEXT, 24),
            # A decimal that a scaled value cannot hold whole keeps its text.
            (["0.000000000000001"], FIXED, 16), (["0.0000000000000001"], TEXT, 24),
            (["9.999999999999999999"], TEXT, 24), (["1.5", "-1.0000000000000000"], TEXT, 24),
            (["1234.0000000000000001"], TEXT, 24), (["1234.000000000000001"], FIXED, 16),
        ]
        for values, kind, length in cases:
            with self.subTest(values):
                data = self.load("column\n" + "".join(value + "\n" for value in values))
                self.assertEqual(struct.unpack_from("<BBHH", data, 24), (1, kind, 0, length))

    def test_every_column_keeps_its_data_under_a_name_of_its_own(self):
        cases = [
            ("id,名前,価格,,$$$,Straße\n1,tea,3,4,5,6\n", [],
             'id,名前,価格,column4,column5,Straße\n1,"tea",3,4,5,6\n',
             ['Column 4 heading "" keeps no character; it is named "column4"',
              'Column 5 heading "$$$" keeps no character; it is named "column5"']),
            ("customer_address_line1,customer_address_line2,i,i,a b,a b 2,a-b\n1,2,3,4,5,6,7\n", [],
             "customeraddress,customeraddre_2,i,i_2,a_b,a_b_2,a_b_3\n1,2,3,4,5,6,7\n",
             ['Column 2 is named "customeraddre_2", as "customeraddress" names an earlier column',
              'Column 4 is named "i_2", as "i" names an earlier column',
              'Column 7 is named "a_b_3", as "a_b" names an earlier column']),
            # The byte order mark that spreadsheets begin a file with is no part of the first name, and
            # the blanks beyond ASCII are blanks.
            ("\ufeffid,a\u00a0b,x\u200by,Price (€),c\u3000d\n1,2,3,4,5\n", [],
             "id,a_b,xy,Price_€,c_d\n1,2,3,4,5\n", []),
            # Names are cut between characters; renames and generated names take part alike.
            ("ääääääää,b,,c\n1,2,3,4\n", ["--rename", "b", "c", "--rename", "column3", "ok", "--delete", "c"],
             "äääääää,c,ok\n1,2,3\n", []),
            ("a,b\n1,2\n", ["--rename", "a", "b"], "b,b_2\n1,2\n", ['Column 2 is named "b_2"']),
            # A column named by a suffix can be renamed or left out by that name alone.
            ("i,i,i,id\n1,2,3,4\n", ["--rename", "i_2", "id", "--delete", "i_3"], "i,id_2,id\n1,2,4\n",
             ['Column 2 is named "id_2", as "id" names another column']),
            ("customer_address_line1,customer_address_line2\n1,2\n", ["--rename", "customeraddressline2", "line2"],
             "customeraddress,line2\n1,2\n", []),
            ("x,%s\n1,2\n" % ("a" * 70), ["--rename", "a" * 70, "long"], "x,long\n1,2\n", []),
        ]
        for text, options, listed, warnings in cases:
            with self.subTest(text):
                self.load(text, *options)
                self.assertEqual(self.execute(LAYOUTLS, "--csv", "table.metadata").stdout, listed)
                for warning in warnings:
                    self.assertIn("WARNING " + warning, self.result.stderr)
        result = self.execute(TABLOAD, "--rename", "a", "", "table.csv", status=1)
        self.assertIn('--rename needs a new name for "a"', result.stderr)

    def test_a_line_that_ends_inside_a_quote_is_reported(self):
        # Python's csv module writes a line end inside a cell as it is, which splits the record here.
        with open(self.dir / "table.csv", "w", newline="") as out:
            csv.writer(out).writerows([["n", "x"], ["x\ny", "2"], ["a\r\nb", "3"], ["c", "4"]])
        self.execute(TABLOAD, "table.csv")
        warned = re.findall(r'WARNING Line (\d+) of "table.csv" ends inside a quote', self.execute(
            TABLOAD, "table.csv").stderr)
        self.assertEqual(warned, ["2", "3", "4", "5"])
        cases = [('"a', True), ('x,"a""', True), ('"a\\"', True), ('"a"""', False), ('"a",b', False),
                 ('a"b"c', False), ('"x\\ny"', False)]
        for line, open_at_end in cases:
            with self.subTest(line):
                self.load(line + "\n1\n")
                self.assertEqual('WARNING Line 1 of "table.csv" ends inside a quote' in self.result.stderr,
                                 open_at_end)
        # A line feed written as \n inside the quotes stays in its cell.
        self.load('n,x\n"x\\ny",2\n')
        self.assertEqual(self.execute(LAYOUTLS, "--csv", "table.metadata").stdout, 'n,x\n"x\\ny",2\n')

    def test_bare_carriage_returns_end_lines_and_zero_bytes_are_refused(self):
        # A carriage return that no line feed follows ends a line outside quotes, and is text inside them.
        cases = [
            ("a,b\r1,2\r3,4\r", 0, 'a,b\n1,2\n3,4\n', []),
            ('a,b\r\n1,"x\ry"\r2,3\r\n4,5', 0, 'a,b\n1,"x\\ry"\n2,"3"\n4,"5"\n', []),
            ('"a\rb",c\r1,2\n', 0, "a_b,c\n1,2\n",
             ['Column 1 heading holds a line end, which its name "a_b" writes as "_"']),
            # A line end converted twice is one.
            ("a,b\r\r\n1,2\r\r\n", 0, "a,b\n1,2\n", []),
            # A NUL byte, which a text field cannot hold, has its line left out.
            ('a,b\n"x\0y",2\nx\0y,3\r4,5\n', 1, "a,b\n4,5\n",
             ['Line 2 of "table.csv" holds a NUL byte, at byte 3; the line is left out',
              'Line 3 of "table.csv" holds a NUL byte, at byte 2; the line is left out']),
        ]
        for text, status, listed, warnings in cases:
            with self.subTest(text):
                self.load(text, status=status)
                self.assertEqual(self.execute(LAYOUTLS, "--csv", "table.metadata").stdout, listed)
                self.assertEqual(re.findall(r"WARNING (.*)", self.result.stderr), warnings)
        # Lines that end in a carriage return alone are read in as many reads as any others.
        rows = [["n", "text"]] + [[str(row), "x" * (row % 40)] for row in range(6000)]
        with open(self.dir / "table.csv", "w", newline="") as table:
            csv.writer(table, lineterminator="\r").writerows(rows)
        self.assertGreater((self.dir / "table.csv").stat().st_size, 2 * 65536)
        self.execute(TABLOAD, "table.csv")
        listed = self.execute(LAYOUTLS, "--csv", "table.metadata").stdout.splitlines()
        self.assertEqual(len(listed), len(rows))
        self.assertEqual(listed[-1], '5999,"%s"' % ("x" * (5999 % 40)))
        (self.dir / "table.metadata").unlink()
        self.assertIsNone(self.load("a\0,b\n1,2\n", status=255))
        self.assertIn('ERROR Line 1 of "table.csv" holds a NUL byte, at byte 2; the file is not written',
                      self.result.stderr)

    def test_cells_beyond_the_heading_are_reported(self):
        # An unquoted comma in a cell shifts the rest of its line, and the last cell falls off the record.
        self.load("name,price\ntea,3\nSmith, John,4\nend,5,\n,,,\n")
        self.assertEqual(re.findall(r"WARNING (.*)", self.result.stderr),
                         ['Line 3 of "table.csv" has 3 cells, and the heading names 2 columns; the cells after '
                          'column 2 are left out'])
        self.assertEqual(self.execute(LAYOUTLS, "--csv", "table.metadata").stdout,
                         'name,price\n"tea","3"\n"Smith"," John"\n"end","5"\n"",""\n')

    def test_values_of_wide_numbers(self):
        text = "u,s,f\n18446744073709551615,-9223372036854775808,-0.000000000000001\n"
        record = struct.pack("<Qq", 2**64 - 1, -2**63) + fixed(-1, 15)
        self.assertEqual(self.load(text)[-32:], record)

    def test_names_renames_and_options(self):
        text = "a b&c(d),price,cost,#?4,x/y\n1,2,3,4,5\n"
        data = self.load(text, "--rename", "price", "cost", "--delete", "price", "--delete", "cost", "--magic",
                         "ABCDEFGHIJ", name="data.CSV")
        self.assertEqual(data[:8], b"ABCDEFGH")
        names = [struct.unpack_from("<16s", data, 24 + 24 * i + 8)[0].rstrip(b"\0") for i in range(4)]
        self.assertEqual(names, [b"a_b_cd", b"cost", b"column4", b"x_y"])
        self.assertIn('Rename "price" to "cost"', self.result.stderr)

        self.write("table", "n\n1\n")
        self.execute(TABLOAD, "--magic", "XY", "table")
        self.assertEqual((self.dir / "table.metadata").read_bytes()[:8], b"XY\0\0\0\0\0\0")
        piped = self.execute(TABLOAD, "-o", "--stdout", "--stdin", input=b"n\n1\n", text=False).stdout
        self.assertEqual(piped, metadata([description(1, UINT32, 0, 4, "n")], [struct.pack("<I4x", 1)], 8))

    def test_options_act_on_the_column_they_name(self):
        # A column's own name, with its suffix, counts before the cleaned name that it shares with others.
        cases = [
            ("a,a,b", ["--delete", "a_2", "--rename", "a", "x"], "x,b", []),
            ("a,a,b", ["--rename", "a", "x", "--rename", "a_2", "y"], "x,y,b", []),
            ("a,b,a", ["--rename", "a_2", "z", "--delete", "a"], "b,z", []),
            ("a,a,b", ["--delete", "a_2"], "a,b", []),
            ("a,a,b", ["--rename", "a", "x"], "x,x_2,b",
             ['--rename "a" "x" renames 2 columns: column 1 "a", column 2 "a_2"',
              'Column 2 is named "x_2", as "x" names another column']),
            ("a,b,a,a", ["--delete", "a_3", "--delete", "a"], "b",
             ['--delete "a" removes 2 columns: column 1 "a", column 3 "a_2"']),
            ("a,b", ["--delete", "c", "--rename", "B", "x"], "a,b",
             ['--delete "c" names no column; it has no effect', '--rename "B" "x" names no column; it has no effect']),
            # The first option for a column counts, and the later one, which names it, says nothing.
            ("a,b", ["--rename", "a", "x", "--delete", "a"], "x,b", []),
        ]
        for heading, options, listed, warnings in cases:
            with self.subTest(heading=heading, options=options):
                self.load(heading + "\n" + ",".join("1" * len(heading.split(","))) + "\n", *options)
                self.assertEqual(self.execute(LAYOUTLS, "--csv", "table.metadata").stdout.splitlines()[0], listed)
                said = [line for line in re.findall(r"WARNING (.*)", self.result.stderr)
                        if "names an earlier column" not in line]
                self.assertEqual(said, warnings)

    def test_reorder_and_groups(self):
        text = "a,bbbbbbbbbbbb,?12c,?d,?1e\n1,xxxxxxxxxxxx,yyy,z,w\n"
        data = self.load(text, "--reorder")
        fields = [struct.unpack_from("<BBHH2x16s", data, 24 + 24 * i) for i in range(5)]
        self.assertEqual([(group, offset, name.rstrip(b"\0")) for group, _, offset, _, name in fields],
                         [(1, 16, b"bbbbbbbbbbbb"), (12, 32, b"c"), (1, 40, b"a"), (0, 44, b"d"), (1, 52, b"e")])
        self.assertIn('Using fieldGroup 1 for an optional field is not recommended; field="?1e"', self.result.stderr)

    def test_group_numbers(self):
        data = self.load("#a,?0b,?c,?63d,?00000000002e,?1f\n1,2,3,4,5,6\n", status=0)
        groups = [data[24 + 24 * i] for i in range(6)]
        self.assertEqual(groups, [1, 0, 0, 63, 2, 1])
        # Every group has a bit of its own.
        listed = self.execute(LAYOUTLS, "--struct", "table.metadata").stdout
        self.assertEqual(listed, "[METADATA={ a=1 b=2 c=3 d=4 e=5 f=6 }]\n")
        self.write("table.csv", "a,?0b,?63c,?2d\n1,,,\n2,3,,\n4,,5,\n6,,,7\n")
        self.execute(TABLOAD, "table.csv")
        self.assertEqual(self.execute(LAYOUTLS, "--struct", "table.metadata").stdout,
                         "[METADATA={ a=1 }]\n[METADATA={ a=2 b=3 }]\n[METADATA={ a=4 c=5 }]\n[METADATA={ a=6 d=7 }]\n")

    def test_inputs_and_statuses(self):
        self.write("good.csv", "n\n1\n")
        self.write("dropped.csv", "n,?2a,?2b\n1,,x\n")
        result = self.execute(TABLOAD, "absent.csv", "good.csv", "dropped.csv", status=255)
        self.assertIn('ERROR Could not open file "absent.csv"', result.stderr)
        self.assertTrue((self.dir / "good.metadata").exists() and (self.dir / "dropped.metadata").exists())
        self.execute(TABLOAD, "good.csv", "dropped.csv", status=1)
        self.execute(TABLOAD, status=0)
        both = self.execute(TABLOAD, "-o", "--stdout", "good.csv", "good.csv", text=False).stdout
        self.assertEqual(both, 2 * (self.dir / "good.metadata").read_bytes())
        # The output of the first input is the second, which then would replace itself.
        result = self.execute(TABLOAD, "-o", "fresh", "good.csv", "fresh", status=255)
        self.assertIn('ERROR Could not create "fresh" to output meta data: it is an input', result.stderr)
        self.assertEqual((self.dir / "fresh").read_bytes(), (self.dir / "good.metadata").read_bytes())
        # A name as long as a directory takes has room for no longer temporary name, which is made shorter.
        self.execute(TABLOAD, "-o", "n" * 255, "good.csv")
        self.assertEqual((self.dir / ("n" * 255)).read_bytes(), (self.dir / "good.metadata").read_bytes())

    def test_refusals_write_nothing(self):
        wide = ",".join(f"c{i}" for i in range(129))
        cases = [
            (wide + "\n1\n", [], "Line 1 has 129 columns; the limit is 128"),
            ("a\n" + ",".join("1" * 129) + "\n", [], "Line 2 has 129 columns"),
            ("a,b\n" + "x" * 40000 + "," + "y" * 30000 + "\n", [],
             'ERROR Line 2 of "table.csv" is longer than the limit of 65535 bytes'),
            (",".join(f"c{i}" for i in range(128)) + "\n" + ",".join(["x" * 504] * 128) + "\n", [],
             "Cannot write 128 fields in records of 65536 bytes"),
            ("a\n1\n", ["--delete", "a"], 'No column is left to write to "table.metadata"'),
            # Group 0 has the bit after that of group 63, which group 64 would share.
            ("a,?64b\n1,2\n", [], 'ERROR Optional field group 64 of "?64b" is above the limit of 63'),
            ("a,?65b\n1,2\n", [], 'ERROR Optional field group 65 of "?65b" is above the limit of 63'),
            ("a,?300b\n1,2\n", [], 'ERROR Optional field group 300 of "?300b" is above the limit of 63'),
            ("a,?99999999999b\n1,2\n", [], 'ERROR Optional field group 99999999999 of "?99999999999b" is above'),
            ("a\n1\n", ["-o", "/nonexistent/x"], 'Could not create "/nonexistent/x" to output meta data'),
        ]
        for text, options, message in cases:
            with self.subTest(message):
                self.assertIsNone(self.load(text, *options, status=255))
                self.assertIn(message, self.result.stderr)
        with open("/dev/full", "wb") as full:
            result = self.execute(TABLOAD, "-o", "--stdout", "table.csv", stdout=full, status=255)
        self.assertIn('Could not write file header to "--stdout"', result.stderr)

    def test_command_line(self):
        cases = [(["--help"], "usage: "), (["-x"], ': unrecognized option: "-x"\n'),
                 (["-o"], ': missing value for option "-o"\n'), (["--rename", "a"], "missing value")]
        for words, message in cases:
            with self.subTest(words):
                self.assertIn(message, self.execute(TABLOAD, *words, status=1).stderr)
        usage = self.execute(TABLOAD, "-h", status=1).stderr
        self.assertTrue(usage.endswith("defaults to CSVmeta\n    --magic allows assignment of magic number, "
                                       "defaults to METADATA\n    --rename allows columns to be renamed\n"
                                       "    --delete allows columns to be removed\n"))
        too_many = [word for i in range(129) for word in ("--delete", f"c{i}")]
        self.assertIn("more than 128", self.execute(TABLOAD, *too_many, status=1).stderr)


class FailedWrites(harness.TestCase):
    """A failed conversion leaves what its outputs' names held byte for byte as it was, and no other file."""

    def test_failures_leave_the_earlier_output(self):
        self.write("small.csv", "a,b\n1,x\n")
        self.write("big.csv", "id,name\n" + "".join(f"{i},name{i}\n" for i in range(200000)))
        (self.dir / "locked").mkdir()
        (self.dir / "folder").mkdir()
        self.write("empty.csv", "")
        cases = [
            (["big.csv"], write_failures.size_limit(100000),
             'ERROR Could not write record 5461 to "out.metadata" wrote=100000: File too large'),
            (["--cpp", "small.csv"], write_failures.size_limit(1000),
             'ERROR Could not finish writing "out.metadata.hpp": File too large'),
            (["-o", "small.csv", "small.csv"], None, 'ERROR Could not create "small.csv" to output meta data: it is '
                                                     'an input'),
            (["-o", "small.csv", "--stdin"], None, '"small.csv" to output meta data: it is an input'),
            (["--cpp", "-o", "out.metadata", "out.metadata.hpp"], None, '"out.metadata.hpp" to output meta data: it is '
                                                                        'an input'),
            (["folder"], None, 'ERROR Could not read "folder": Is a directory'),
            (["empty.csv", "folder"], None, 'WARNING "empty.csv" is empty; "out.metadata" is not written'),
        ]
        if not write_failures.WRITES_ANYWHERE:
            cases.append((["-o", "locked/out.metadata", "small.csv"], None,
                          'ERROR Could not create "locked/out.metadata" to output meta data: the directory "locked" '
                          'takes no new file: Permission denied'))
        for words, limit, message in cases:
            with self.subTest(words):
                for folder in ("", "locked/"):
                    (self.dir / "locked").chmod(0o755)
                    self.execute(TABLOAD, "--cpp", "-o", folder + "out.metadata", "small.csv")
                    (self.dir / "locked").chmod(0o555)
                earlier = {path: path.read_bytes() for path in self.dir.rglob("*")
                           if path.is_file() and path.name != "big.csv"}
                with open(self.dir / "small.csv", "rb") as stdin:
                    words = ["-o", "out.metadata"] + words if "-o" not in words else words
                    result = self.execute(TABLOAD, *words, preexec_fn=limit, stdin=stdin, status=255)
                self.assertIn(message, result.stderr)
                self.assertEqual({path: path.read_bytes() for path in earlier}, earlier)
                self.assertEqual(write_failures.leftovers(self.dir, "locked", "folder", *(p.name for p in earlier)),
                                 ["big.csv"])
                self.assertEqual(write_failures.leftovers(self.dir / "locked", "out.metadata", "out.metadata.hpp"),
                                 [])
        (self.dir / "locked").chmod(0o755)

        # An empty input alone is no failure.
        result = self.execute(TABLOAD, "-o", "out.metadata", "empty.csv")
        self.assertIn('WARNING "empty.csv" is empty; "out.metadata" is not written', result.stderr)

        # A file that is no regular file is written as it is.
        result = self.execute(TABLOAD, "-o", "/dev/full", "small.csv", status=255)
        self.assertIn('ERROR Could not write file header to "/dev/full": No space left on device', result.stderr)


    @unittest.skipUnless(shutil.which("strace"), "strace injects the failed move and the signal")
    def test_the_file_and_its_header_are_replaced_together(self):
        renames = "rename,renameat,renameat2"
        # The header is moved in place first: the move of the file after it fails, or a signal that ends
        # the program arrives while the header moves. Where no link keeps the header's earlier content, it
        # is moved aside first, or, should that fail too, nothing is replaced.
        failed = 'ERROR Could not finish writing "out.metadata.hpp" and "out.metadata": '
        no_link = ["-e", "inject=link,linkat:error=EPERM"]
        cases = [([], "error=EIO:when=2", 255, False, failed + "Input/output error"),
                 ([], "signal=SIGTERM:when=1", -signal.SIGTERM, True, ""),
                 (no_link, "error=EIO:when=3", 255, False, failed + "Input/output error"),
                 (no_link, "error=EXDEV:when=1", 255, False, failed + "Invalid cross-device link"),
                 (no_link, "signal=SIGTERM:when=1", -signal.SIGTERM, True, "")]
        for links, injected, status, replaced, message in cases:
            with self.subTest(links=links, injected=injected):
                self.write("small.csv", "a,b\n1,x\n")
                self.execute(TABLOAD, "--cpp", "-o", "out.metadata", "small.csv")
                earlier = {name: (self.dir / name).read_bytes() for name in ("out.metadata", "out.metadata.hpp")}
                self.write("small.csv", "a,b,c\n1,x,2\n")
                result = self.execute("strace", "-f", "-o", "/dev/null", "-e", f"trace={renames},link,linkat",
                                      *links, "-e", f"inject={renames}:{injected}", TABLOAD, "--cpp", "-o",
                                      "out.metadata", "small.csv", status=status, env=UNDER_TRACE)
                self.assertIn(message, result.stderr)
                now = {name: (self.dir / name).read_bytes() for name in earlier}
                self.assertEqual([now[name] == earlier[name] for name in earlier], [not replaced] * 2)
                self.assertEqual(write_failures.leftovers(self.dir, "small.csv", *earlier), [])


class Rights(harness.TestCase):
    def test_a_file_or_directory_that_its_user_may_not_write_is_refused(self):
        # Anyone may add files here, so that only the rights of a file or of the directory below refuse.
        self.dir.chmod(0o777)
        self.write("small.csv", "a\n1\n")
        (self.dir / "shut").mkdir()
        for name, mode in (("locked.metadata", 0o444), ("open.metadata", 0o666), ("shut/inside.metadata", 0o666)):
            self.write(name, "earlier").chmod(mode)
        (self.dir / "shut").chmod(0o555)
        cases = [("locked.metadata", 'Could not create "locked.metadata" to output meta data: Permission denied'),
                 ("shut/inside.metadata", 'Could not create "shut/inside.metadata" to output meta data: the '
                                          'directory "shut" takes no new file: Permission denied')]
        for output, message in cases:
            with self.subTest(output):
                result = self.execute(TABLOAD, "-o", output, "small.csv", preexec_fn=write_failures.unprivileged,
                                      status=255)
                self.assertIn("ERROR " + message, result.stderr)
                self.assertEqual((self.dir / output).read_text(), "earlier")
        self.execute(TABLOAD, "-o", "open.metadata", "small.csv", preexec_fn=write_failures.unprivileged)
        self.assertEqual((self.dir / "open.metadata").read_bytes()[:8], b"METADATA")
        self.assertEqual(write_failures.leftovers(self.dir), ["locked.metadata", "open.metadata", "shut", "small.csv"])
        self.assertEqual(write_failures.leftovers(self.dir / "shut"), ["inside.metadata"])
        (self.dir / "shut").chmod(0o755)


class HeaderPlace(harness.TestCase):
    def test_a_header_goes_only_beside_a_regular_file(self):
        self.write("small.csv", "a,b\n1,x\n")
        (self.dir / "null").symlink_to("/dev/null")
        (self.dir / "folder").mkdir()
        for output in ("null", "folder"):
            with self.subTest(output):
                result = self.execute(TABLOAD, "--cpp", "-o", output, "small.csv", status=255)
                self.assertIn(f'ERROR Could not create "{output}.hpp" to output meta data: a header goes beside a '
                              f'regular file, and "{output}" is none', result.stderr)
                self.assertFalse((self.dir / (output + ".hpp")).exists())
        # Without a header the device is written as it is.
        self.execute(TABLOAD, "-o", "null", "small.csv")
        self.assertEqual(sorted(path.name for path in self.dir.iterdir()), ["folder", "null", "small.csv"])


class Lister(harness.TestCase):
    def test_buffers_absent_groups_and_no_final_newline_survive(self):
        rows = [(n, "t" * (n % 50), "" if n % 3 else f"o{n}", "" if n % 5 else str(n)) for n in range(8000)]
        lines = ["n,text,?2opt,?3more"] + [f"{n},{text},{opt},{more}" for n, text, opt, more in rows]
        self.write("big.csv", "\n".join(lines))
        self.assertGreater((self.dir / "big.csv").stat().st_size, 3 * 65536)
        self.execute(TABLOAD, "big.csv")
        listed = self.execute(LAYOUTLS, "--struct", "big.metadata").stdout.splitlines()
        expected = []
        for n, text, opt, more in rows:
            pairs = f"n={n} text=\"{text}\"" + (f' opt="{opt}"' if opt else "") + (f" more={more}" if more else "")
            expected.append(f"[METADATA={{ {pairs} }}]")
        self.assertEqual(listed, expected)


# Copies the fields of the file's first record into the generated structure, by name, and prints it.
PRINTER = r"""
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <vector>

#include "table.metadata.hpp"

using Record = NAME_MetaDataRecord;

int main() {
  std::FILE* file = std::fopen("table.metadata", "rb");
  UniversalMetaData_ReferenceFileHeader header;
  if (file == nullptr || std::fread(&header, sizeof header, 1, file) != 1) return 1;
  std::vector<UniversalMetaData_FieldDescription> fields(header.totalFields);
  std::vector<char> record(header.recordLength);
  if (std::fread(fields.data(), sizeof fields[0], fields.size(), file) != fields.size() ||
      std::fread(record.data(), 1, record.size(), file) != record.size())
    return 1;
  Record out{};
  const UniversalMetaData_FieldDescription* members = MetaDataForFeed<Record>::fieldDescriptionTable;
  for (const auto& field : fields) {
    for (uint32_t i = 0; i < MetaDataForFeed<Record>::totalFields; ++i) {
      if (std::strncmp(members[i].name, field.name, sizeof field.name) != 0) continue;
      std::memcpy(reinterpret_cast<char*>(&out) + members[i].offset, record.data() + field.offset,
                  std::min(members[i].fieldLen, field.fieldLen));
    }
  }
  std::cout << out << '\n' << MetaDataForFeed<Record>::magicNumber << '\n' << sizeof out << '\n';
}
"""


class Header(harness.TestCase):
    def header(self, text, *options):
        self.write("table.csv", text)
        self.execute(TABLOAD, "--cpp", *options, "table.csv")
        return (self.dir / "table.metadata.hpp").read_text()

    def test_header_compiles_and_prints_a_record(self):
        text = "id,name,price,gone,wide\n12,abcde,-1.5,9,abcdefgh\n"
        cases = [([], "CSVmeta", "METADATA", 40), (["--dense", "--name", "Packed", "--magic", 'A"B\\\x01'], "Packed",
                                                      'A"B\\\x01', 33)]
        for options, name, magic, size in cases:
            with self.subTest(name):
                source = self.header(text, "--delete", "gone", *options)
                self.assertNotIn("gone", source)
                self.write("printer.cpp", PRINTER.replace("NAME", name))
                # A second file of the program includes the header as well.
                self.write("other.cpp", '#include "table.metadata.hpp"\n')
                self.execute(harness.CXX, "-std=c++17", "-Wall", "-Wextra", "-Werror", "-I",
                             harness.SOURCE_DIR / "src", "printer.cpp", "other.cpp", "-o", "printer")
                printed = self.execute("./printer").stdout
                self.assertEqual(printed, f'[{name}_MetaDataRecord={{ id=12 name="abcde" price=-1.5 wide="abcdefgh" '
                                          f"}}]\n{magic}\n{size}\n")

    def test_names_that_are_no_members_get_member_names(self):
        text = '2024,class,f x,NULL,PRICE,a b,last\n1,2,3,4,5,6,w\n'
        source = self.header(text, "--rename", "last", 'x y"z\\')
        for member in ("f_2024", "f_class", "f_f__x", "f_NULL", "PRICE", "a_b", "f_x_20y_22z_5c"):
            self.assertRegex(source, rf"\n    \w+ +{member}(\[\d+\])?;\n")
        self.assertIn('    DESCRIBE_NAMED_FIELD_OF_CLASS(f_x_20y_22z_5c, "x y\\"z\\\\", SMV_TYPE_STRING, ', source)
        self.assertIn("    DESCRIBE_FIELD_OF_CLASS(PRICE, SMV_TYPE_UINT32, ", source)
        self.write("printer.cpp", PRINTER.replace("NAME", "CSVmeta"))
        self.execute(harness.CXX, "-std=c++17", "-Wall", "-Wextra", "-Werror", "-I", harness.SOURCE_DIR / "src",
                     "printer.cpp", "-o", "printer")
        self.assertEqual(self.execute("./printer").stdout.splitlines()[0],
                         '[CSVmeta_MetaDataRecord={ f_2024=1 class=2 f_f__x=3 NULL=4 PRICE=5 a_b=6 '
                         'f_x_20y_22z_5c="w" }]')
        # The metadata keeps the names as they were.
        self.assertEqual(self.execute(LAYOUTLS, "--csv", "table.metadata").stdout.splitlines()[0],
                         '2024,class,f_x,NULL,PRICE,a_b,"x y\\"z\\\\"')

    def test_headings_that_clean_to_one_name_or_to_a_macro_get_members_of_their_own(self):
        source = self.header("a b,a-b,a&b,--LINE--,unix,linux, x,-X,x\n1,2,3,4,5,6,7,8,9\n")
        members = re.findall(r"\n    \w+ +(\w+);", source)
        self.assertEqual(members, ["a_b", "a_b_2", "a_b_3", "f_____LINE____", "f_unix", "f_linux", "_x",
                                   "f___X", "x"])
        self.assertIn('    DESCRIBE_NAMED_FIELD_OF_CLASS(f_unix, "unix", SMV_TYPE_UINT32, ', source)
        self.write("include.cpp", '#include "table.metadata.hpp"\n')
        for dialect in ("c++17", "gnu++17"):
            self.execute(harness.CXX, f"-std={dialect}", "-Wall", "-Wextra", "-Werror", "-fsyntax-only", "-I",
                         harness.SOURCE_DIR / "src", "include.cpp")
        self.assertEqual(self.execute(LAYOUTLS, "--cpp", "table.metadata").stdout.split(";\n")[:3],
                         ["struct METADATA {     uint32_t a_b", "    uint32_t a_b_2", "    uint32_t a_b_3"])

    def test_names_of_the_header_own_types_and_a_free_structure_name_compile(self):
        self.write("table.csv", "uint32 t,int32 t,uint64 t,int64 t,uint8 t,x\n1,-1,12345678901,-12345678901,a,b\n")
        self.execute(TABLOAD, "--cpp", "--name", "My Rec", "table.csv")
        source = (self.dir / "table.metadata.hpp").read_text()
        members = re.findall(r"\n    \w+ +(\w+)(?:\[\d+\])?;", source)
        self.assertEqual(members, ["f_uint32__t", "f_int32__t", "f_uint64__t", "f_int64__t", "f_uint8__t", "x"])
        self.assertIn("\nstruct f_My_20Rec_MetaDataRecord {\n", source)
        self.write("include.cpp", '#include "table.metadata.hpp"\n')
        self.execute(harness.CXX, "-std=c++17", "-Wall", "-Wextra", "-Werror", "-fsyntax-only", "-I",
                     harness.SOURCE_DIR / "src", "include.cpp")

    def test_columns_of_one_name_are_read_apart(self):
        # A reader that copies fields by name, as examples/tables/read_table.cpp does, finds each.
        self.header("i,i,x_1,x 1\n1,2,3,4\n")
        self.write("printer.cpp", PRINTER.replace("NAME", "CSVmeta"))
        self.execute(harness.CXX, "-std=c++17", "-Wall", "-Wextra", "-Werror", "-I", harness.SOURCE_DIR / "src",
                     "printer.cpp", "-o", "printer")
        self.assertEqual(self.execute("./printer").stdout.splitlines()[0],
                         "[CSVmeta_MetaDataRecord={ i=1 i_2=2 x1=3 x_1=4 }]")

    def test_long_header_names_are_cut(self):
        folder = "/".join(["f" * 220] * 9)
        (self.dir / folder).mkdir(parents=True)
        output = folder + "/" + "o" * (2044 - len(folder) - 1)
        self.write("table.csv", "n\n1\n")
        self.execute(TABLOAD, "--cpp", "-o", output, "table.csv")
        self.assertTrue((self.dir / (output + ".hp")).exists())

    def test_header_text(self):
        source = self.header("#a,?3b,?c,?1d,e\n1,xxxxx,,,\n")
        lines = source.splitlines()
        self.assertEqual(lines[:5], ["/* WARNING: machine generated source created by tabload */",
                                     "#ifndef _META_CSVmeta_HPP_", '#define _META_CSVmeta_HPP_ "$Id$"', "",
                                     "#include <utils/metadata/UniversalMetaData.hpp>"])
        self.assertIn("struct CSVmeta_MetaDataRecord {\n    uint32_t" + " " * 25 + "a;\n    char" + " " * 29 + "b[8];\n"
                      "    char" + " " * 29 + "c[0];\n", source)
        for line in ("    DESCRIBE_FIELD_OF_CLASS(a, SMV_TYPE_UINT32, CSVmeta_MetaDataRecord),",
                     "    DESCRIBE_OPTIONAL_FIELD_OF_CLASS(3, b, SMV_TYPE_STRING, CSVmeta_MetaDataRecord),",
                     "    DESCRIBE_FIELD_OF_CLASS(c, SMV_TYPE_STRING, CSVmeta_MetaDataRecord),",
                     "    DESCRIBE_FIELD_OF_CLASS(d, SMV_TYPE_STRING, CSVmeta_MetaDataRecord),",
                     "template<> inline const uint32_t MetaDataForFeed<CSVmeta_MetaDataRecord>::totalFields = 5;"):
            self.assertIn(line + "\n", source)
        self.assertTrue(source.endswith('= {"METADATA"};\n\n#endif\n/* vim: set expandtab shiftwidth=4 tabstop=4: */\n'))
