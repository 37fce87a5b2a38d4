"""varpeek on segments built with Python's struct, and on the segment of a running environment."""

import itertools
import re
import struct
import textwrap

import harness
import write_failures
import segments
import services
import wire
from segments import BLOCK_LENGTH, NODE, TEXT, Variable

VARPEEK = harness.program("varpeek")
USAGE = "usage: {} [-a | {{-t -n -v}} | -q}} [-z] [--info] -f fileName [-f fileName] ... [varName[=val]] ...\n"
SHORT_TEXT, FIXED, BINARY = 16, 9, 19

VARIABLES = [
    Variable("stats", NODE),
    Variable("count", 4, 0, parent=0),
    Variable("count", 4, 3),
    Variable("big", 7, 2**64 - 1),
    Variable("low", 6, -5),
    Variable("ratio", 8, 0.0),
    Variable("mean", 10, -1.25),
    Variable("label", TEXT, ""),
    Variable("state", TEXT, "ready"),
    Variable("fixed", FIXED),
    Variable("short", SHORT_TEXT),
    Variable("odd", 3),
]
LISTING = """/stats/count = int32 0
count = int32 3
big = uint64 18446744073709551615
low = int64 -5
ratio = float 0.000000
mean = double -1.250000
label = text ""
state = text "ready"
fixed = unknown
short = unknown
odd = unknown
"""


def guide_example():
    """The names and the output of the example in docs/programs.md, whose segment is named for its process."""
    text = (harness.SOURCE_DIR / "docs" / "programs.md").read_text()
    command, output = re.search(r"^ {4}\$ varpeek (.*)\n((?: {4}[^$ ].*\n)+)", text, re.M).groups()
    segment, *words = command.split()
    assert re.fullmatch(r"orbel-\d{8}_\d{6}-[^-]+-\d+\.smv", segment), segment
    return words, textwrap.dedent(output)


def index(name):
    """Of the last variable of that name: the top-level count."""
    return max(i for i, v in enumerate(VARIABLES) if v.name == name)


class Segment:
    """A segment of VARIABLES in a byte order and form, whose records the tests read back with struct."""

    def __init__(self, order="<", compact=False):
        self.order, self.compact = order, compact
        self.header, self.record = (84, 20) if compact else (96, 40)
        self.bytes = segments.build(VARIABLES, order, compact)
        struct.pack_into("8s", self.bytes, self.at(index("short")), b"hi")

    def at(self, i):
        return self.header + i * BLOCK_LENGTH + self.record

    def retype(self, name, code):
        struct.pack_into(self.order + "H", self.bytes, self.at(index(name)) + 24, code)
        return self

    def number(self, name, form):
        return struct.unpack_from(self.order + form, self.bytes, self.at(index(name)))[0]

    def text(self, name):
        """The text length and the whole text area."""
        at = self.at(index(name))
        block, length, name_length = struct.unpack_from(self.order + "II2xH", self.bytes, at + 16)
        start = at + 28 + name_length
        return length, bytes(self.bytes[start:start + block - 68 - name_length])


class Varpeek(harness.TestCase):
    def varpeek(self, *words, status=0, segment=None, **options):
        if segment is not None:
            path = self.write("x.smv", bytes(segment.bytes))
            result = self.execute(VARPEEK, *words, status=status, **options)
            segment.bytes = bytearray(path.read_bytes())
            return result
        return self.execute(VARPEEK, *words, status=status, **options)

    def listing(self, *words, segment=None, status=0):
        return self.varpeek("x.smv", *words, segment=segment or Segment(), status=status).stdout

    def test_the_mask_chooses_the_parts(self):
        rows = [line.split(" ", 3) + [""] for line in LISTING.splitlines()]

        def columns(*which):
            return "".join(" ".join(row[i] for i in which if row[i]) + "\n" for row in rows)

        cases = [
            ((), LISTING),
            (("-a",), LISTING),
            (("-n", "-v"), columns(0, 3)),
            (("-v", "-t"), columns(2, 3)),
            (("-t",), columns(2)),
            (("-t", "-v", "-q"), ""),
            (("-z",), "".join(line + "\n" for i, line in enumerate(LISTING.splitlines()) if i not in (0, 4, 6))),
        ]
        for words, expected in cases:
            with self.subTest(words):
                self.assertEqual(self.listing(*words), expected)

    def test_names_select_and_assign(self):
        count, nested = "count = int32 3", "/stats/count = int32 0"
        cases = [
            (("count",), [nested, count], 0),
            (("/count",), [count], 0),
            (("/stats/count",), [nested], 0),
            (("stats/count", "/stats", "stats", "/stats/count/count", "nothing=4"), [], 1),
            (("count=5",), ["/stats/count = int32 5", "count = int32 5"], 0),
            (("/count=0x10", "count"), [nested, "count = int32 16", "count = int32 16"], 0),
            (("/count=-010",), ["count = int32 -8"], 0),
            (("-q", "/count=7"), [], 0),
        ]
        for words, expected, status in cases:
            with self.subTest(words):
                segment = Segment()
                self.assertEqual(self.listing(*words, segment=segment, status=status).splitlines(), expected)
                if words[-1] == "/count=7":
                    self.assertEqual(segment.number("count", "i"), 7)

    def test_only_a_whole_value_that_fits_is_stored(self):
        refused = [
            ("count", "i", ["2147483648", "-2147483649", "12abc", "08", "", " 5", "5 ", "0x", "many", "--5", "+-5",
                            "0x-5", "1.5"]),
            ("flags", "I", ["4294967296", "0x1ffffffff", "-1", "-0", "12abc"]),
            ("big", "Q", ["18446744073709551616", "-1"]),
            ("low", "q", ["9223372036854775808", "-9223372036854775809", "0x8000000000000000"]),
            ("ratio", "f", ["1e39", "1.5x", ""]),
            ("mean", "d", ["1e309", "2,5"]),
        ]
        for kind, form, values in refused:
            for value in values:
                with self.subTest(kind=kind, value=value):
                    segment, name = self.segment_with(kind)
                    before = segment.number(name, form)
                    result = self.varpeek("x.smv", f"/{name}={value}", segment=segment, status=1)
                    self.assertEqual(result.stdout, "")
                    self.assertIn(f'cannot store "{value}" in /{name}: it is no ', result.stderr)
                    self.assertEqual(segment.number(name, form), before)
        stored = [("count", "i", "2147483647", 2**31 - 1), ("count", "i", "-2147483648", -2**31),
                  ("count", "i", "0x7fffffff", 2**31 - 1), ("count", "i", "+017", 15), ("count", "i", "0", 0),
                  ("flags", "I", "4294967295", 2**32 - 1), ("flags", "I", "0XFF", 255),
                  ("low", "q", "-9223372036854775808", -2**63), ("big", "Q", "0x" + "f" * 16, 2**64 - 1)]
        for kind, form, value, number in stored:
            with self.subTest(kind=kind, value=value):
                segment, name = self.segment_with(kind)
                self.varpeek("x.smv", "-q", f"/{name}={value}", segment=segment)
                self.assertEqual(segment.number(name, form), number)
        # One refused value fails the run, while the others are stored.
        segment = Segment()
        result = self.varpeek("x.smv", "/count=5", "/low=x", segment=segment, status=1)
        self.assertEqual(result.stdout, "count = int32 5\n")
        self.assertEqual(result.stderr, 'cannot store "x" in /low: it is no int64 value\n')
        self.assertEqual((segment.number("count", "i"), segment.number("low", "q")), (5, -5))

    @staticmethod
    def segment_with(kind):
        """A segment and the name of a variable of that kind; "flags" is the top-level count made unsigned."""
        return (Segment().retype("count", 5), "count") if kind == "flags" else (Segment(), kind)

    def test_stores_by_type_in_every_form_and_order(self):
        long_text = "y" * 60
        room = BLOCK_LENGTH - 68 - len("state") - 1
        stores = [
            ("big=0x8000000000000001", "big = uint64 9223372036854775809"),
            ("low=-0x10", "low = int64 -16"),
            ("ratio=0.5", "ratio = float 0.500000"),
            ("mean=1e3", "mean = double 1000.000000"),
            ("label=set", 'label = text "set"'),
            (f"state={long_text}", f'state = text "{long_text[:room]}"'),
            ("state=ok", 'state = text "ok"'),
            ("short=abcdefghij", "short = unknown"),
        ]
        for order, compact in itertools.product("<>", (False, True)):
            with self.subTest(order=order, compact=compact):
                segment = Segment(order, compact)
                result = self.varpeek("x.smv", *(word for word, _ in stores), segment=segment)
                self.assertEqual(result.stdout.splitlines(), [line for _, line in stores])
                self.assertEqual(result.stderr, "")
                self.assertEqual([segment.number(name, form) for name, form in
                                  [("big", "Q"), ("low", "q"), ("ratio", "f"), ("mean", "d"), ("short", "8s")]],
                                 [2**63 + 1, -16, 0.5, 1000.0, b"abcdefg\0"])
                self.assertEqual(segment.text("label")[0], 4)
                self.assertEqual(segment.text("state"), (3, b"ok".ljust(room, b"\0")))

    def test_a_variable_that_takes_no_value_fails_the_run(self):
        # A fixed-point variable, and one of a type unknown here, store nothing, so the run must not succeed,
        # even where other values were stored.
        for word, stdout, stderr in [("fixed=2", "", "FIXED NOT YET SUPPORTED\n"),
                                     ("odd=2", "Unrecognized variable type: 3\n", "")]:
            with self.subTest(word=word):
                segment = Segment()
                result = self.varpeek("x.smv", "count=5", word, segment=segment, status=1)
                self.assertEqual(result.stdout, "/stats/count = int32 5\ncount = int32 5\n" + stdout)
                self.assertEqual(result.stderr, stderr)
                self.assertEqual(segment.number(word.split("=")[0], "Q"), 0)

    def test_a_full_text_room_is_stored_and_printed_within_it(self):
        segment = Segment()
        room = BLOCK_LENGTH - 68 - len("state") - 1
        self.listing("state=" + "z" * 200, segment=segment)
        self.assertEqual(segment.text("state"), (room, b"z" * room))
        self.assertEqual(self.listing("state", "-v", segment=segment), f'"{"z" * room}"\n')

    def test_every_form_and_byte_order_prints_alike(self):
        for order, compact in itertools.product("<>", (False, True)):
            with self.subTest(order=order, compact=compact):
                segment = Segment(order, compact)
                size = len(segment.bytes)
                head, tail = segment.header + 0, segment.header + (len(VARIABLES) - 1) * BLOCK_LENGTH
                used = len(VARIABLES) * BLOCK_LENGTH
                info = (f"64-bit:\t\t\t{int(not compact)}\nNative:\t\t\t{int(order == '<')}\n"
                        f"Component:\t\tpython:1\nSegment length:\t\t{size}\nBlock dimensions:\t{size}\n"
                        f"Free list start:\t0\nActive list start:\t{head}\nActive list end:\t{tail}\n")
                usage = (f"Variables allocated:\t{len(VARIABLES)}\nBytes in use:\t\t{used}\n"
                         f"Apparent bytes free:\t{size - used}\nEst. max free vars:\t{(size - used) // 96}\n")
                self.assertEqual(self.listing("--info", segment=segment), info + LISTING + usage)
                self.assertEqual(self.listing("-z", "-n", segment=segment).split(),
                                 ["count", "big", "low", "mean", "state", "fixed", "short", "odd"])

    def test_an_emptied_short_text_is_zero(self):
        self.assertNotIn("short", self.listing("-z", "short=", "count"))

    def test_damage_ends_a_segment_after_its_sound_records(self):
        third = 96 + 2 * BLOCK_LENGTH
        record = third + 40
        damages = [
            ("loop", third + 32, "Q", 96 + BLOCK_LENGTH, 3),
            ("self loop", third + 32, "Q", third, 3),
            ("wild next", third + 32, "Q", 2**64 - 8, 3),
            ("odd next", third + 32, "Q", 101, 3),
            ("wild head", 80, "Q", 2**63, 0),
            ("wild block", third + 16, "Q", 2**64 - 1, 2),
            ("own parent", record + 8, "q", record, 2),
            ("wild parent", record + 8, "q", -64, 2),
            ("parent in header", record + 8, "q", 8, 2),
            ("long text", record + 16, "I", 2**31, 2),
            ("long name", record + 26, "H", 65535, 2),
        ]
        message = 'Could not access segment named "x.smv", skipping...\n'
        for what, offset, form, value, sound in damages:
            for words in ((), ("state=" + "w" * 300, "count=9")):
                with self.subTest(what, words=words):
                    segment = Segment()
                    struct.pack_into("<" + form, segment.bytes, offset, value)
                    # The first record is a node, which is never printed or matched.
                    result = self.varpeek("x.smv", "--info", *words, segment=segment, status=int(sound < 2))
                    self.assertTrue(result.stderr.endswith(message), result.stderr)
                    self.assertNotIn("Variables allocated", result.stdout)
                    if not words:
                        self.assertEqual(result.stdout.splitlines()[8:], LISTING.splitlines()[:max(sound - 1, 0)])

    def test_a_record_is_held_to_its_block(self):
        message = 'Could not access segment named "x.smv", skipping...\n'
        segment = Segment()
        struct.pack_into("<I", segment.bytes, segment.at(index("state")) + 16, BLOCK_LENGTH + 280)
        damaged = bytes(segment.bytes)
        result = self.varpeek("x.smv", "state=" + "w" * 300, segment=segment, status=1)
        self.assertEqual((result.stdout, result.stderr), ("", message))
        self.assertEqual(bytes(segment.bytes), damaged)
        result = self.varpeek("x.smv", segment=segment)
        self.assertEqual((result.stdout, result.stderr), (LISTING.split("state =")[0], message))

    def test_cut_files_and_strangers_are_skipped(self):
        whole = bytes(Segment().bytes)
        self.write("good.smv", whole)
        for name, content, reason in [
            ("empty.smv", b"", "Can not map cache segment"),
            ("ring.smv", b"LOGCBFR\0" + whole[8:], 'wanted="SHMVAR01" got="LOGCBFR"'),
            ("short.smv", whole[:95], "Could not access"),
            ("cut.smv", whole[:400], "Could not access"),
            ("missing.smv", None, "can't open cache segment"),
        ]:
            with self.subTest(name):
                if content is not None:
                    self.write(name, content)
                result = self.execute(VARPEEK, name, "good.smv", "-n")
                self.assertIn(reason, result.stderr)
                self.assertTrue(result.stderr.endswith(f'Could not access segment named "{name}", skipping...\n'))
                self.assertTrue(result.stdout.endswith("".join(v + "\n" for v in (
                    "/stats/count", "count", "big", "low", "ratio", "mean", "label", "state", "fixed", "short",
                    "odd"))))

    def test_usage_errors(self):
        self.write("x.smv", bytes(Segment().bytes))
        usage = USAGE.format(VARPEEK)
        cases = [
            ((), usage, "\nerror: at least one file must be specified.\n"),
            (("x.smv", "-h"), usage, "Modification of an existing value is possible using the assignment syntax\n"),
            (("x.smv", "-x"), usage, "\nerror: unrecognized option: -x\n"),
            (("x.smv", "-f"), usage, "\t-f option needs fileName\n"),
            (("-f", "x.smv") * 100 + ("-f",), f"{VARPEEK}:  too many files, limit is 100\n", ""),
            (("x.smv",) * 100 + ("y.smv",), f"{VARPEEK}:  too many files, limit is 100\n", ""),
            (("x.smv",) + ("count",) * 101, f"{VARPEEK}:  too many variable names, limit is 100\n", ""),
        ]
        for words, start, end in cases:
            with self.subTest(words[:3]):
                result = self.execute(VARPEEK, *words, status=1)
                self.assertEqual(result.stdout, "")
                self.assertTrue(result.stderr.startswith(start), result.stderr)
                self.assertTrue(result.stderr.endswith(end), result.stderr)
        self.assertEqual(len(self.execute(VARPEEK, *("count",) * 100, "x.smv").stdout.splitlines()), 200)

    def test_a_segment_shortened_while_it_is_read(self):
        path = self.write("many.smv", segments.build([Variable(f"v{i}", TEXT, "x" * 40) for i in range(5000)]))
        status, output, errors = write_failures.read_while_shortened([VARPEEK, "many.smv"], path, 4096, self.dir)
        self.assertEqual(status, 1)
        self.assertTrue(errors.endswith('ERROR The file "many.smv" was shortened by another program while it was '
                                        "read\n"), errors)
        self.assertTrue(output.startswith(b'v0 = text "xxx'))

    def test_failures(self):
        self.write("x.smv", bytes(Segment().bytes))
        self.write("many.smv", segments.build([Variable(f"v{i}", TEXT, "x" * 40) for i in range(500)]))
        (self.dir / "folder.smv").mkdir()
        locked = self.write("locked.smv", bytes(Segment().bytes))
        locked.chmod(0)
        cases = [
            (["x.smv"], "/dev/full", None, "could not write to standard output: No space left on device\n"),
            (["many.smv"], "out", write_failures.size_limit(1000),
             "could not write to standard output: File too large\n"),
            (["folder.smv"], "out", None, 'Can not map cache segment "folder.smv" for 4096 bytes: No such device'),
        ]
        if not write_failures.WRITES_ANYWHERE:
            cases.append((["locked.smv"], "out", None,
                          'createMappedFile: can\'t open cache segment "locked.smv": Permission denied'))
        for words, output, limit, message in cases:
            with self.subTest(words=words, output=output), open(self.dir / output, "w") as stdout:
                result = self.execute(VARPEEK, *words, stdout=stdout, preexec_fn=limit, status=1)
                self.assertIn(message, result.stderr)

    def test_a_running_environment_sees_an_assignment(self):
        with services.Environment(self.dir, options=("--smv",), env={"LOG_DIR": str(self.dir)}) as environment:
            (segment,) = self.dir.glob(f"orbel-*-{environment.pid}.smv")
            listing = self.execute(VARPEEK, segment).stdout.splitlines()
            for line in ["stopFlag = uint32 0", 'stopReason = text "unexpected termination"']:
                self.assertIn(line, listing)
            words, output = guide_example()
            self.assertEqual(self.execute(VARPEEK, segment, *words).stdout, output)
            self.assertEqual(self.execute(VARPEEK, "-f", segment, "stopFlag=2").stdout, "stopFlag = uint32 2\n")
            # The environment waits for its listener; a caller wakes it up.
            wire.connect(environment.address).close()
            self.assertEqual(environment.wait(), 0, environment.output())
        self.assertEqual(self.execute(VARPEEK, segment, "-v", "stopFlag").stdout, "4\n")
