"""recview, on records of the logging library and on records built here by hand."""

import os
import struct
import subprocess
from datetime import datetime

import harness
import write_failures

RECVIEW = harness.program("recview")
PROBE = harness.BUILD_DIR / "tests/tools/recview/record_probe"

LOWER_HEX, UPPER_HEX = 0x98, 0x9A
KEEP_FORMAT = 0x80


def padded(data):
    return data + bytes(-len(data) % 8)


def element(kind, length, data):
    data = padded(data)
    return struct.pack("=IIIB3x", kind, length, len(data), 16) + data


def int32(value):
    return element(4, 4, struct.pack("=i", value))


def uint32(value):
    return element(5, 4, struct.pack("=I", value))


def int64(value, length=8):
    return element(6, length, struct.pack("=q", value))


def uint64(value):
    return element(7, 8, struct.pack("=Q", value))


def real32(value):
    return element(8, 4, struct.pack("=f", value))


def real64(value):
    return element(10, 8, struct.pack("=d", value))


def text(value):
    return element(0x12, len(value), value + b"\0" if value else b"")


def record(fmt=b"", elements=(), flags=KEEP_FORMAT, name=b"", nanoseconds=0, thread=0, line=0, severity=0x40):
    """A record laid out as the logging library writes it."""
    name = name + b"\0" if name else b""
    fmt = fmt + b"\0" if flags & KEEP_FORMAT else b""
    texts = padded(name + fmt)
    body = texts + b"".join(elements)
    header = struct.pack("=2sBxIQQIIIIII", b"1L", flags, 48 + len(body), nanoseconds, thread, line, severity,
                         len(elements), 48, 48 + len(name), 48 + len(texts))
    return header + body


def mutated(data, offset, fmt, value):
    data = bytearray(data)
    struct.pack_into(fmt, data, offset, value)
    return bytes(data)


class Recview(harness.TestCase):
    def view(self, data, *words, status=0, env=None):
        result = self.execute(RECVIEW, *words, input=data, text=False, status=status, env=env)
        return result.stdout.decode(), result.stderr.decode()

    def probe(self, count, zone="UTC"):
        self.execute(PROBE, "calls", "records", "lines", str(count), env={"TZ": zone})
        return (self.dir / "records").read_bytes(), (self.dir / "lines").read_text()

    def test_records_of_the_library_read_like_its_text_lines(self):
        for zone in ("UTC", "Europe/Helsinki"):
            with self.subTest(zone):
                records, lines = self.probe(2000, zone)
                self.assertGreater(len(records), 10 * 65728)
                out, err = self.view(records, "-v", env={"TZ": zone})
                self.assertEqual(out, lines)
                self.assertTrue(err.endswith("processed 8000 records\n"))
                self.assertEqual(err.count('Did not recognize type: "l"\n'), 4000)

    def test_a_pipe_fed_byte_by_byte(self):
        records, lines = self.probe(20)
        process = subprocess.Popen([RECVIEW], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL, cwd=self.dir)
        self.enterContext(process)
        harness.kill_when_late(self, process, "recview to end")
        for index in range(len(records)):
            os.write(process.stdin.fileno(), records[index:index + 1])
        process.stdin.close()
        self.assertEqual(process.stdout.read().decode(), lines)
        self.assertEqual(process.wait(harness.PATIENCE_SECONDS), 0)

    def test_local_times_agree_with_date(self):
        days = {"America/New_York": "2020-03-08", "Europe/Helsinki": "2020-03-29",
                "America/Santiago": "2020-04-04", "Australia/Lord_Howe": "2020-04-05", "UTC": "2020-07-25"}
        for zone, day in days.items():
            with self.subTest(zone):
                # The first record fixes the day whose later hours recview converts by arithmetic.
                noon = int(datetime.fromisoformat(f"{day}T12:00+00:00").timestamp())
                seconds = [noon] + [noon + step * 1234 for step in range(-80, 80)]
                stamps = [second * 10**9 + 123456789 for second in seconds]
                self.execute(PROBE, "times", "records", input=" ".join(map(str, stamps)))
                out, _ = self.view((self.dir / "records").read_bytes(), env={"TZ": zone})
                dates = self.execute("date", "-f", "-", "+%Y/%m/%d %H:%M:%S", env={"TZ": zone},
                                     input="".join(f"@{second}\n" for second in seconds)).stdout.splitlines()
                self.assertEqual(out.splitlines(), [
                    f'{date}.123456 {date.replace(" ", "@")}.123456789 "{date}.123456789"' for date in dates])

    def test_conversions(self):
        cases = [
            (b"%d|%u|%ld|%lu|%i", [int32(-1), int32(-1), int64(-5), uint64(2**64 - 1), uint32(7)],
             "-1|4294967295|-5|18446744073709551615|7"),
            (b"%5d|%-5d|%05d|%+d", [int32(42)] * 4, "   42|42   |00042|+42"),
            (b"%x %X %o %#x %lx", [uint32(255)] * 4 + [int32(-1)], "ff FF 377 0xff ffffffffffffffff"),
            (b"%x %X %s %p %B", [element(LOWER_HEX, 3, b"\x0a\xff\x00")] * 2 + [element(UPPER_HEX, 3, b"\x0a\xff\x00")]
             + [element(LOWER_HEX, 2, b"\xab\xcd")] + [text(b"raw")], "0aff00 0AFF00 0AFF00 abcd raw"),
            (b"%f %.2f %g %e %G", [real64(2.5), real64(2.345), real64(1e20), real32(0.5), real64(1e-5)],
             "%f %.2f %g %e %G" % (2.5, 2.345, 1e20, 0.5, 1e-5)),
            (b"[%s] [%s] [%.2s] [%5s] [%-3s] %c", [text(b"abc"), text(b""), text(b"abcdef"), text(b"ab"), text(b"a"),
                                                    element(0x10, 1, b"x")], "[abc] [] [ab] [   ab] [a  ] x"),
            (b"%P %P %P", [int64(12345, 2), int64(-7, 0), int64(5, 3)], "123.45 -7. 0.005"),
            (b"%nd %*d %2$d %ls %hhd %lld %zu %Lf %5.3hnd", [int32(1), int32(2), int32(3), text(b"w"), int32(300),
                                                             int64(-2), uint64(5), real64(1.5), int32(9)],
             "1 2  3 w 44 -2 5 1.500000   009"),
            (b"%d %d|%s|", [int32(5)], "5 ||"),
            (b"100%% [%s]%d %", [text(b""), int32(3)], "100% []3 "),
            (b"cut %5", [int32(3)], "cut "),
        ]
        for fmt, elements, expected in cases:
            with self.subTest(fmt):
                out, err = self.view(record(fmt, elements))
                self.assertEqual(out, expected)
        _, err = self.view(record(b"%5d %lu", [int32(1), uint64(2)]))
        self.assertEqual(err, 'Did not recognize type: "5"\nDid not recognize type: "l"\n')

    def test_a_line_ends_at_4096_bytes(self):
        out, _ = self.view(record(b"%99999d|%s", [int32(7), text(b"lost")]))
        self.assertEqual(out, " " * 4095 + "7")
        # A message that ends its line keeps the line end, so that the next record starts a line.
        out, _ = self.view(record(b"%99999d|%s\n", [int32(7), text(b"lost")]) + record(b"next\n"))
        self.assertEqual(out, " " * 4095 + "\nnext\n")
        out, _ = self.view(record(b"%.99999f", [real64(1 / 3)]))
        self.assertEqual(out, ("%.4094f" % (1 / 3)))

    def test_prefix_items(self):
        stamp = 123456789
        cases = [
            (0x03, "1970/01/01 00:00:00.123456 "), (0x01, "1970/01/01 "), (0x02, "00:00:00.123456 "),
            (0x04, "77 "), (0x18, "f.c:12 "), (0x08, "f.c "), (0x10, "12 "), (0x20, "ERROR "),
            (0x3F, "1970/01/01 00:00:00.123456 77 f.c:12 ERROR "),
        ]
        for flags, prefix in cases:
            with self.subTest(flags):
                data = record(b"m\n", flags=flags | KEEP_FORMAT, name=b"f.c", nanoseconds=stamp, thread=77, line=12,
                              severity=0x100)
                self.assertEqual(self.view(data, env={"TZ": "UTC"})[0], prefix + "m\n")
        self.assertEqual(self.view(record(b"unseen", flags=0x10, line=3))[0], "3 ")
        self.assertEqual(self.view(record(b"m", flags=0x18 | KEEP_FORMAT, line=3))[0], "3 m")

        out, _ = self.view(record(b"%N", [uint64(86400 * 10**9 + 5)], flags=0x01 | KEEP_FORMAT,
                                  nanoseconds=86400 * 10**9), env={"TZ": "UTC"})
        self.assertEqual(out, "1970/01/02 1970/01/02@00:00:00.000000005")

    def test_text_input_is_copied(self):
        for data in (b"plain text\nlines\n", b"y", b"1"):
            with self.subTest(data):
                out, err = self.view(data, "-v")
                self.assertEqual(out, data.decode())
                self.assertEqual(err, "processed 1 records\n")
        self.assertEqual(self.view(b"", "-v"), ("", "processed 0 records\n"))

    def test_a_partial_record_at_the_end_is_silent(self):
        parts = [(record(b"a %d\n", [int32(1)]), "a 1\n"), (record(b"b [%s]\n", [text(b"words")]), "b [words]\n"),
                 (record(b"c\n"), "c\n")]
        data = b"".join(part for part, _ in parts)
        for cut in range(len(data) + 1):
            expected, end = "", 0
            for part, line in parts:
                end += len(part)
                expected += line if cut >= end else ""
            self.assertEqual(self.view(data[:cut])[0], "1" if cut == 1 else expected, cut)

    def test_a_file_shortened_while_it_is_read(self):
        # recview reads and does not map, so it sees the shorter file end, as a log that is still growing would.
        records = [record(b"n %d\n", [int32(n)]) for n in range(100000)]
        path = self.write("many", b"".join(records))
        status, output, errors = write_failures.read_while_shortened([RECVIEW, "many"], path, 4096 + 7, self.dir)
        self.assertEqual((status, errors), (0, ""))
        lines = output.decode().splitlines(keepends=True)
        self.assertGreaterEqual(len(lines), 4096 // len(records[0]))
        self.assertEqual(lines, [f"n {n}\n" for n in range(len(lines))])

    def test_a_full_slot_and_records_across_reads(self):
        big = record(b"%B", [element(0x80, 65728 - 48 - 8 - 16, b"z" * (65728 - 48 - 8 - 16))])
        self.assertEqual(len(big), 65728)
        small = record(b"%d\n", [int32(5)])
        out, _ = self.view(small + big + small * 3 + big)
        self.assertEqual(out, "5\n" + "z" * 4096 + "5\n" * 3 + "z" * 4096)

    def test_a_damaged_record_ends_its_input(self):
        good = record(b"fine %d\n", [int32(1)])
        cases = {
            "no magic": mutated(good, 0, "=2s", b"2L"),
            "name before the header": mutated(good, 36, "=I", 40),
            "name end before the name": mutated(good, 40, "=I", 47),
            "zero length": mutated(good, 4, "=I", 0),
            "first element inside the texts": mutated(good, 44, "=I", 48),
            "first element past the end": mutated(good, 44, "=I", len(good) + 8),
            "longer than a slot": mutated(good, 4, "=I", 65729),
            "too many elements": mutated(good, 32, "=I", 3601),
            "element beyond the record": mutated(good, 32, "=I", 2),
            "short element header": mutated(good, 64 + 12, "=B", 15),
            "element data beyond the record": mutated(good, 64 + 8, "=I", 16),
        }
        for why, bad in cases.items():
            with self.subTest(why):
                self.write("bad", good + bad + good)
                self.write("good", good)
                out, err = self.view(b"", "bad", "good", status=1)
                self.assertEqual(out, "fine 1\n" * 2)
                self.assertIn(f"Damaged binary log record at byte {len(good)}: ", err)

        # The input ends at the damage, although the pipe stays open and more records would follow.
        process = subprocess.Popen([RECVIEW], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE, cwd=self.dir)
        self.enterContext(process)
        os.write(process.stdin.fileno(), good + cases["no magic"] + good * 100)
        self.assertEqual(process.wait(harness.PATIENCE_SECONDS), 1)
        self.assertEqual(process.stdout.read().decode(), "fine 1\n")
        self.assertEqual(process.stderr.read().decode().count("\n"), 1)

    def test_failures(self):
        # Output that is lost ends the run after one message; a directory ends only itself.
        many = record(b"x\n") * 100000
        self.write("many", many)
        self.write("text", b"text\n")
        (self.dir / "folder").mkdir()
        cases = [
            (["many", "text"], "/dev/full", None, "ERROR Failed to output assembled line: No space left on device"),
            (["text", "many"], "/dev/full", None, "ERROR Failed to output assembled line: No space left on device"),
            (["many", "text"], "out", write_failures.size_limit(1000), "Failed to output assembled line: File too "
                                                                        "large"),
            (["folder", "text"], "out", None, 'ERROR Could not read "folder": Is a directory'),
        ]
        for words, output, limit, message in cases:
            with self.subTest(words=words, output=output), open(self.dir / output, "wb") as stdout:
                result = harness.run(RECVIEW, *words, cwd=self.dir, stdout=stdout, preexec_fn=limit)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr.count("\n"), 1, result.stderr)
                self.assertIn(message, result.stderr)
        self.assertEqual((self.dir / "out").read_text(), "text\n")

    def test_command_line(self):
        self.write("a", "from a\n")
        usage = ("usage: {} [-v] [{{[-f] fileName}} ...]\n  If no file specified, reads from stdin\n"
                 "  Default is to automatically infer format\n").format(RECVIEW)
        self.assertEqual(self.view(b"", "a", "-h", status=1), ("from a\n", usage))
        self.assertEqual(self.view(b"stdin\n", "-f", "a", "--stdin", "-v", "-f", "a"),
                         ("from a\nstdin\nfrom a\n", "processed 1 records\n"))
        self.assertEqual(self.view(b"", "a", "-nosuch", "a", status=1),
                         ("from a\n", "exit due to failure to open -nosuch: No such file or directory\n"))
        _, err = self.view(b"", "-f", status=1)
        self.assertIn('missing value for option "-f"', err)
