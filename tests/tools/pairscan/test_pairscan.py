"""pairscan on hand-written lines, compared with output written out by hand."""

import csv
import datetime
import struct
import sys
import zoneinfo

import harness
import write_failures

PAIRSCAN = harness.program("pairscan")
TABLOAD = harness.program("tabload")
LAYOUTLS = harness.program("layoutls")

LOG_LINE = "12:00:00 INFO [rec={a=1 b=x}]\n"
GRAMMAR = ["--all", "--nofindfirstvar", "--flat"]


class Pairscan(harness.TestCase):
    def scan(self, text, *options, status=0, env=None):
        return self.execute(PAIRSCAN, *options, input=text, status=status, env=env)

    def test_forms_and_names(self):
        cases = [
            ([], "/rec/a,/rec/b\n1,\"x\"\n"),
            (["--tree"], 'rec = {\n  a = 1\n  b = "x"\n}\n'),
            (["-t", "--equals", ": ", "--separator", ";\n"], 'rec: {\n  a: 1;\n  b: "x";\n};\n'),
            (["--flat"], '/rec/a=1 /rec/b="x"\n'),
            (["--perrow"], '/rec/a=1\n/rec/b="x"\n'),
            (["--flat", "--separator", "|", "--equals", ":"], '/rec/a:1|/rec/b:"x"\n'),
            (["--path", "1"], 'a,b\n1,"x"\n'),
            (["--path", "2"], '/rec/a,/rec/b\n1,"x"\n'),
            (["-s"], 'a,b\n1,"x"\n'),
            (["-s1", "--path"], '/rec/a,/rec/b\n1,"x"\n'),
            (["--noheader"], ',\n1,"x"\n'),
            (["--noheader", "--flat"], '=1 ="x"\n'),
            (["--noheader", "--tree"], 'rec = {\n  a = 1\n  b = "x"\n}\n'),
            (["--noquote"], "/rec/a,/rec/b\n1,x\n"),
            (["--quote", "'"], "/rec/a,/rec/b\n1,'x'\n"),
            (["--flat", "--csv"], '/rec/a,/rec/b\n1,"x"\n'),
        ]
        for options, expected in cases:
            with self.subTest(options):
                self.assertEqual(self.scan(LOG_LINE, *options).stdout, expected)

        self.assertEqual(self.scan("[top={rec={a=1}}]\n", "--path", "2").stdout, "rec/a\n1\n")

    def test_grammar(self):
        # Each text with what --flat writes and how many syntax errors it reports.
        cases = [
            ("a = 1", "/a=1", 0),
            ("a=1", "/a=1", 0),
            ("a =", '/a="VAR_PARSE_ERROR"', 1),
            ("a b=1", '/PARSE_ERROR="PARSE_ERROR" /b=1', 1),
            ("a=-12 b=-1.5 c=1e5 d=+7", '/a=-12 /b=-1.5 /c="1e5" /d=+7', 0),
            ("a=12abc b=a.b c=1.2.3 d=- e=\"\" f=5.", '/a="12abc" /b="a.b" /c=1.2.3 /d="-" /e="" /f=5.', 0),
            ('a="x\\"y" b="p q=r"', '/a="x\\"y" /b="p q=r"', 0),
            ("n<int>=5 m[3]=7 $x:y@z_w-v=1", "/n<int>=5 /m[3]=7 /$x:y@z_w-v=1", 0),
            ("n<a-b>=5", " ".join(['/PARSE_ERROR="PARSE_ERROR"'] * 3), 3),
            ("[rec={x=1 y={z=2}}]", "/rec/x=1 /rec/y/z=2", 0),
            ("a=[s={b=2}] c={d=3} e={}", "/a/s/b=2 /c/d=3", 0),
            ("[a=1]", '/PARSE_ERROR="PARSE_ERROR" /PARSE_ERROR="PARSE_ERROR"', 2),
            ("a={b=1 c=2", "", 1),
            ('a="open', '/a="VAR_PARSE_ERROR"', 1),
            ("b=2; c=3", '/b="2;" /c=3', 0),
        ]
        text = "".join(case[0] + "\n" for case in cases)
        result = self.scan(text, *GRAMMAR)
        self.assertEqual(result.stdout.splitlines(), [case[1] for case in cases])
        reports = [line.split(":")[1] for line in result.stderr.splitlines()]
        expected = [f" error line {n}" for n, case in enumerate(cases, 1) for _ in range(case[2])]
        self.assertEqual(reports, expected)
        self.assertIn("error line 3: syntax error, unexpected $end\n", result.stderr)
        self.assertIn("error line 4: syntax error, unexpected VAR_NAME, expecting EQUALS\n",
                      result.stderr)

    def test_tree_of_sets(self):
        self.assertEqual(self.scan("x={} y={a=1 b=[s={c=q}]}\n", "--all", "--tree").stdout,
                         'x = {\n}\ny = {\n  a = 1\n  b = {\n    s = {\n      c = "q"\n    }\n  }\n}\n')

    def test_where_the_parse_starts(self):
        cases = [
            ("12:00:00 INFO a = 1 b=2", [], "/a,/b\n1,2\n"),
            ("pre,name=1", [], "/name\n1\n"),
            ("skip [a={x=1}] [b={y=2}]", [], "/a/x,/b/y\n1,2\n"),
            ("no assignment here", ["--date"], ""),
            ("text a:1", ["--findfirstvar", ":"], ""),
            ("x a=1", ["--all", "--nofindfirstvar"], '/PARSE_ERROR,/a\n"PARSE_ERROR",1\n'),
            ("a=1", ["--all", "--skip", "-100"], "/a\n1\n"),
            ("xxa=1", ["--all", "--nofindfirstvar", "--skip", "2"], "/a\n1\n"),
            ("a=1", ["--all", "--skip", "100"], "\n\n"),
            ("a=1 b=2", ["--ignore", "b"], "/b\n2\n"),
            ("b=1 [c={d=2}]", ["--all", "--struct"], "/c/d\n2\n"),
        ]
        for line, options, expected in cases:
            with self.subTest(line=line, options=options):
                self.assertEqual(self.scan(line + "\n", *options).stdout, expected)

    def test_dates_and_times(self):
        cases = [
            ("20240305 070809 a=1", "2024/03/05", "07:08:09.000000000"),
            ("2024/3/5@7:08 a=1", "2024/03/05", ""),
            ("24-03-05 07:08:09.25 a=1", "2024/03/05", "07:08:09.250000000"),
            ("Mar 5 2024 07:08:09 PM a=1", "2024/03/05", "19:08:09.000000000"),
            ("december 31 1999 12:00:00 am a=1", "1999/12/31", "00:00:00.000000000"),
            ("Sep 1 2020 12:00 PM a=1", "2020/09/01", "12:00:00.000000000"),
            ("Feb 2 2022 1230 amount=1", "2022/02/02", "12:30:00.000000000"),
            ("12:00:00.1234567891 a=1", "", "12:00:00.123456789"),
            ("12:00:00.12345678912 a=1", "", "12:00:00.000000000"),
            ("123 a=1", "", ""),
            ("99999-01-01 a=1", "", ""),
            ("2024-300-05 07:08:09 a=1", "", ""),
            ("Foo 5 2024 a=1", "2024/02/05", ""),
            ("Qrs 5 2024 a=1", "", ""),
            ("20240305 127:08:09 a=1", "2024/03/05", ""),
        ]
        result = self.scan("".join(case[0] + "\n" for case in cases), "--date", "--time", "--flat")
        self.assertEqual(result.stdout.splitlines(), [
            f"/logFile/logLineDate={quoted(date)} /logFile/logLineTime={quoted(time)} /{line.split()[-1]}"
            for line, date, time in cases])

    def test_universal_times_become_local(self):
        instant = datetime.datetime(2024, 3, 10, 6, 30, 9, tzinfo=datetime.timezone.utc)
        for zone in ["UTC", "America/New_York", "Asia/Kolkata", "Pacific/Auckland"]:
            with self.subTest(zone):
                local = instant.astimezone(zoneinfo.ZoneInfo(zone))
                result = self.scan("2024-03-10T06:30:09.5Z x=1\n", "--date", "--time", "-s", env={"TZ": zone})
                self.assertEqual(result.stdout, f'logLineDate,logLineTime,/x\n"{local:%Y/%m/%d}",'
                                                f'"{local:%H:%M:%S}.500000000",1\n')

    def test_inputs(self):
        first = self.write("first.log", LOG_LINE)
        second = self.write("second.log", "[rec={c=3}]\n[rec={c=4}]")
        result = self.execute(PAIRSCAN, first, "-v", "--flat", "-f", second, "--csv", second)
        self.assertEqual(result.stdout, '/rec/a,/rec/b\n1,"x"\n/rec/c=3\n/rec/c=4\n/rec/c\n3\n4\n')
        self.assertEqual(result.stderr, "processed 2 records\nprocessed 2 records\n")

        result = self.execute(PAIRSCAN, first, "missing", second, status=1)
        self.assertEqual(result.stdout, '/rec/a,/rec/b\n1,"x"\n')
        self.assertTrue(result.stderr.endswith(': exit due to failure to open "missing": No such file or directory\n'),
                        result.stderr)

    def test_failures(self):
        # What came before a failure is written; nothing after it.
        cases = [
            (["--separator"], "a=1\n", 1, 'missing value for option "--separator"'),
            (["--skip"], "a=1\n", 1, "missing value"),
            (["-h"], "a=1\n", 1, "  Default is: --csv --structs --findfirstvar = --path\n"),
            (["--version"], "a=1\n", 1, ": version: "),
            ([harness.SOURCE_DIR], "", 1, f'ERROR Could not read "{harness.SOURCE_DIR}": Is a directory'),
            (["--all"], 'a=1\nb="x\\', 2, "flex scanner jammed\n"),
        ]
        for options, text, status, message in cases:
            with self.subTest(options=options, text=text[:20]):
                result = self.scan(text, *options, status=status)
                self.assertIn(message, result.stderr)
                self.assertEqual(result.stdout, "/a\n1\n" if options == ["--all"] else "")

    def test_error_limit(self):
        # Ten errors are survived; the eleventh ends the run before its line is written.
        result = self.scan("".join(f"{n} a{n}=1\n" for n in range(12)), "--all", "--nofindfirstvar", "-s",
                           status=1)
        self.assertEqual(result.stdout, '/PARSE_ERROR,/a0\n' + '"PARSE_ERROR",1\n' * 10)
        self.assertEqual(result.stderr.count("syntax error,"), 11)

    def test_deep_and_long_lines(self):
        deep = "a={" * 1000 + "x=1" + "}" * 1000
        result = self.scan(deep + "\n" + "b={" + deep + "}\n" + "c=2\n", "--all", "--flat")
        self.assertEqual(result.stdout, "/a" * 1000 + "/x=1\n\n/c=2\n")
        self.assertEqual(result.stderr, "pairscan: error line 2: memory exhausted\n")

        # A line far beyond the read buffer is read whole, like a short one.
        for length in 5, 200000:
            self.assertEqual(self.scan(f'a=1\nb="{"x" * length}"\nc=1\n', "--all").stdout,
                             f'/a\n1\n"{"x" * length}"\n1\n')

        chain = " ".join(f"v{n}=[s={{w=[t={{}}]}}]" for n in range(2000))
        self.assertEqual(self.scan(chain + "\n", "--all", "--tree").stdout.count("\n"), 2000 * 8)

    def test_a_line_of_too_many_names_and_values_is_refused(self):
        at_limit = "a=1 " * 2**21
        lines = self.scan(at_limit + "\n", "--all", "--nofindfirstvar", "-s").stdout.splitlines()
        self.assertEqual(lines[1], ",".join(["1"] * 2**21))
        result = self.scan(at_limit + "b\nc=2\n", "--all", "--nofindfirstvar", status=1)
        self.assertEqual((result.stdout, result.stderr),
                         ("", "pairscan: error line 1: more than 4194304 names and values in one line, giving up\n"))
        # The memory of a parse is bounded, however long the line: 40 MB of assignments took 1.79 GB.
        measure = ("import resource, subprocess, sys\n"
                   "subprocess.run(sys.argv[1:], input=b'a=1 ' * 10**7 + b'\\n', stdout=subprocess.DEVNULL,"
                   " stderr=subprocess.DEVNULL)\n"
                   "print(resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)\n")
        peak_kib = int(self.execute(sys.executable, "-c", measure, PAIRSCAN, "--all").stdout)
        self.assertLess(peak_kib, 2**20)

    def test_write_failure(self):
        for output, limit, reason in (("/dev/full", None, "No space left on device"),
                                      ("out", write_failures.size_limit(1000), "File too large")):
            with self.subTest(output), open(self.dir / output, "w") as stdout:
                result = harness.run(PAIRSCAN, input=LOG_LINE * 1000, stdout=stdout, preexec_fn=limit)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertIn("ERROR Could not write to standard output: " + reason, result.stderr)

    def test_metadata_listing_round_trip(self):
        # Several read buffers of rows, a middle group left out of some rows, and no final newline.
        rows = [[str(n), str(n * 10), "" if n % 3 == 1 else str(n * 100), f"{n}.25", f"name {n} " + "z" * 40]
                for n in range(3000)]
        table = "id,?2a,?3b,?4c,name\n" + "\n".join(",".join(row) for row in rows)
        self.assertGreater(len(table), 3 * 65536)
        self.write("t.csv", table)
        self.execute(TABLOAD, "t.csv")
        listing = self.execute(LAYOUTLS, "--struct", "t.metadata").stdout
        self.write("t.struct", listing)
        result = self.execute(PAIRSCAN, "t.struct")

        expected = ["/METADATA/" + ",/METADATA/".join(["id", "a", "b", "c", "name"])]
        for row in csv.reader(table.splitlines()[1:]):
            expected.append(",".join([row[0], row[1]] + ([row[2]] if row[2] else []) + [row[3], f'"{row[4]}"']))
        self.assertEqual(result.stdout.splitlines(), expected)


class RoundTrips(harness.TestCase):
    """tabload, layoutls --csv and tabload again give the same file; layoutls --struct and pairscan the same
    rows as layoutls --csv."""

    def trip(self, table):
        self.write("t.csv", table)
        self.execute(TABLOAD, "t.csv")
        listed = self.execute(LAYOUTLS, "--csv", "t.metadata", text=False).stdout
        struct_form = self.execute(LAYOUTLS, "--struct", "t.metadata", text=False).stdout
        scanned = self.execute(PAIRSCAN, input=struct_form, text=False).stdout
        self.assertEqual(scanned.split(b"\n")[1:], listed.split(b"\n")[1:])
        return listed

    def test_texts_come_back_as_they_went_in(self):
        texts = ["line\\nfeed", "carriage\rreturn", "both\\r\\n", 'say ""hi""', "back\\slash", 'quote\\"d',
                 "plain"]
        table = "n,text\n" + "".join(f'{n},"{text}"\n' for n, text in enumerate(texts))
        listed = self.trip(table)
        self.assertEqual(listed.split(b"\n")[1:-1], [b'0,"line\\nfeed"', b'1,"carriage\\rreturn"',
                                                     b'2,"both\\r\\n"', b'3,"say \\"hi\\""',
                                                     b'4,"back\\\\slash"', b'5,"quote\\"d"', b'6,"plain"'])
        first = (self.dir / "t.metadata").read_bytes()
        self.write("t.csv", listed)
        self.execute(TABLOAD, "t.csv")
        self.assertEqual((self.dir / "t.metadata").read_bytes(), first)
        start, length = 24 + 2 * 24, struct.unpack_from("<H", first, 12)[0]
        stored = [first[start + length * n + 4:start + length * (n + 1)].rstrip(b"\0") for n in range(len(texts))]
        self.assertEqual(stored, [b"line\nfeed", b"carriage\rreturn", b"both\r\n", b'say "hi"', b"back\\slash",
                                  b'quote"d', b"plain"])

    def test_a_listing_line_longer_than_a_read_buffer(self):
        # 128 texts of 500 backslashes fill a record that tabload takes, and a line of twice that in both forms,
        # beyond the read buffer.
        table = ",".join(f"c{i}" for i in range(128)) + "\n" + ",".join(["\\" * 500] * 128) + "\n"
        listed = self.trip(table)
        self.assertGreater(len(listed), 2 * 64000)


def quoted(text):
    return text if text and set(text) <= set("0123456789.") else f'"{text}"'
