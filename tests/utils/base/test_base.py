"""Segment files and fixed-point text, judged by Python's struct and decimal."""

import itertools
import os
import random
import re
import socket
import struct
import subprocess
import time
from decimal import Decimal

import harness
import segments
from segments import NODE, TEXT, Variable

PROBE = harness.BUILD_DIR / "tests/utils/base/base_probe"
DAMAGED = 3

VARIABLES = [
    Variable("io", NODE),
    Variable("count", 5, 7, parent=0),
    Variable("low", 6, -(2**40), parent=0),
    Variable("ratio", 8, 0.5),
    Variable("mean", 10, -1.25),
    Variable("odd", 9),
    Variable("full", TEXT, "x" * 99),
]
LISTING = f"""io = node
/io/count = uint32 7
/io/low = int64 -1099511627776
ratio = float 0.500000
mean = double -1.250000
odd = unknown
full = text "{"x" * 47}"
"""


class Segments(harness.TestCase):
    def listing(self, region, status=0):
        return self.execute(PROBE, "list", self.write("segment", bytes(region)), status=status).stdout

    def test_a_created_file_has_the_documented_layout(self):
        (self.dir / "logs").mkdir()
        self.execute(PROBE, "create", env={"LOG_DIR": "logs"})
        (path,) = (self.dir / "logs").iterdir()
        pid = re.fullmatch(r"server-\d{8}_\d{6}-[^.]+-(\d+)\.smv", path.name)[1]
        region = path.read_bytes()
        self.assertEqual(struct.unpack_from("8sB47sQQ", region),
                         (b"SHMVAR01", 96, f"server:{pid}".encode().ljust(47, b"\0"), 0x11223344, 12288))
        self.assertEqual([(v.name, v.type, v.value, v.parent) for v in segments.read(region)],
                         [("io", NODE, None, None), ("count", 5, 42, 0), ("state", TEXT, "ready", None)])

    def test_a_planted_link_is_passed_over_for_the_next_name(self):
        (self.dir / "logs").mkdir()
        victim = self.write("victim", "keep")
        # The shell keeps its process number when it becomes the probe, so the names can be planted first.
        process = subprocess.Popen(["sh", "-c", 'read go && exec "$0" create', PROBE], cwd=self.dir,
                                   env={**os.environ, "LOG_DIR": "logs"}, stdin=subprocess.PIPE, text=True)
        self.addCleanup(process.kill)
        host = socket.gethostname().split(".")[0]
        now = time.time()
        planted = {f"server-{time.strftime('%Y%m%d_%H%M%S', time.localtime(now + step))}-{host}-{process.pid}.smv"
                   for step in range(-1, 30)}
        for name in planted:
            (self.dir / "logs" / name).symlink_to(victim)
        process.communicate("go\n", timeout=harness.PATIENCE_SECONDS)
        self.assertEqual(process.returncode, 0)
        self.assertEqual(victim.read_text(), "keep")
        (made,) = {path.name for path in (self.dir / "logs").iterdir()} - planted
        self.assertRegex(made, rf"^server-\d{{8}}_\d{{6}}-{re.escape(host)}-{process.pid}\.1\.smv$")
        self.assertEqual([v.name for v in segments.read((self.dir / "logs" / made).read_bytes())],
                         ["io", "count", "state"])

    def test_a_missing_directory_is_reported(self):
        result = self.execute(PROBE, "create", env={"LOG_DIR": "missing"}, status=1)
        self.assertIn("can't open cache segment \"missing/server-", result.stderr)

    def test_every_form_and_byte_order_prints_alike(self):
        for order, compact in itertools.product("<>", (False, True)):
            with self.subTest(order=order, compact=compact):
                self.assertEqual(self.listing(segments.build(VARIABLES, order, compact)), LISTING)

    def test_damage_ends_the_walk_after_the_sound_records(self):
        third = 96 + 2 * segments.BLOCK_LENGTH
        record = third + 40
        for what, offset, form, value, sound in [
            ("loop", third + 32, "Q", 96 + segments.BLOCK_LENGTH, 3),
            ("wild next", third + 32, "Q", 2**64 - 8, 3),
            ("odd next", third + 32, "Q", 101, 3),
            ("wild block", third + 16, "Q", 2**64 - 1, 2),
            ("own parent", record + 8, "q", record, 2),
            ("wild parent", record + 8, "q", -64, 2),
            ("long text", record + 16, "I", 2**31, 2),
            ("long name", record + 26, "H", 65535, 2),
        ]:
            with self.subTest(what):
                region = segments.build(VARIABLES)
                struct.pack_into("<" + form, region, offset, value)
                self.assertEqual(self.listing(region, DAMAGED).splitlines(), LISTING.splitlines()[:sound])

    def test_a_cut_file_is_damaged(self):
        for length in (0, 8, 95, 96, 130, 170, 900):
            with self.subTest(length):
                self.assertTrue(LISTING.startswith(self.listing(segments.build(VARIABLES)[:length], DAMAGED)))


def fixed_text(value, precision, decimals):
    whole, _, fraction = f"{Decimal(value).scaleb(-precision):f}".partition(".")
    if decimals == -1:
        return whole
    shown = {-2: fraction, -3: fraction.rstrip("0")}.get(decimals, fraction.ljust(decimals, "0")[:decimals])
    return f"{whole}.{shown}"


class ScaledText(harness.TestCase):
    def test_matches_decimal(self):
        generator = random.Random(1)
        values = [0, 5, -5, 1200, 2**63 - 1, -(2**63)]
        values += [generator.randrange(-(10**digits), 10**digits) for digits in range(1, 19)]
        cases = list(itertools.product(values, range(11), (-3, -2, -1, 0, 1, 4, 12)))
        result = self.execute(PROBE, "scaled", input="".join("%d %d %d\n" % case for case in cases))
        self.assertEqual(result.stdout.split(), [fixed_text(*case) for case in cases])
