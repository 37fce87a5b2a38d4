"""Sets the encoding against an independent reader, and gzip and base64 against the standard tools."""

import gzip
import random
import struct
import unittest
import zlib

import harness
from value_reader import Reader

PROBE = harness.BUILD_DIR / "tests" / "types" / "encoding" / "encoding_probe"
CLAIM = harness.SOURCE_DIR / "tests" / "fuzz" / "corpus" / "decoder" / "compressed-claim"
# Far less than a block may claim, and enough for a program that does not believe it.
MEMORY_LIMIT = 512 * 2**20
PAYLOADS = [b"", b"abc", b"na" * 5000, *(random.Random(n).randbytes(n) for n in (53, 54, 55, 70000))]


def text(value):
    return (1, value.encode())


def array(*elements):
    return dict(enumerate(elements))


SAMPLE = {
    text("integers"): array(("int32", -5), ("int64", -1), ("uint32", 4_000_000_000), ("uint64", 2**64 - 1),
                            ("uint16", 65535), ("uint8", 255)),
    text("fractions"): [("float", b"1.5"), ("double", b"1234567.89"), ("fixed", b"1234567.89")],
    text("sparse"): {5: None, 4_000_000_000: (3, bytes(300))},
    text("oid"): ("oid", (1, 2, 3, 4, 5, 0xFFFFFFFF), {text("defaultUser"): array(("int32", 1), [text("delete")])}),
    text("message"): ("message", array(array(text("$1 of $2"), text("share"), text("samples")),
                                       array(text("x"), ("int32", 7)), {}, ("int32", 0))),
}


def compressed_form(tag, plain):
    """A version 2 form of the version 1 bytes `plain`."""
    deflater = zlib.compressobj(1)
    stream = b"".join(deflater.compress(piece) for piece in plain) + deflater.flush()
    block = struct.pack(">II", sum(map(len, plain)), 3) + stream
    return struct.pack(">IBI", 2, tag, len(block)) + block


class InterchangeTest(harness.TestCase):
    def pipe(self, *command, data=b"", **options):
        return self.execute(*command, input=data, text=False, **options).stdout

    @unittest.skipIf(harness.SANITIZER_FLAGS, "a sanitizer reserves more address space than the limit")
    def test_no_compressed_form_allocates_beyond_a_memory_limit(self):
        limited = ("prlimit", f"--as={MEMORY_LIMIT}", PROBE, "recode")
        string = 2**29
        bomb = compressed_form(6, [struct.pack(">IBBI", 1, 6, 3, string), *[bytes(2**20)] * (string // 2**20)])
        for form in CLAIM.read_bytes(), bomb:
            self.assertEqual(self.execute(*limited, input=form, text=False, status=1).stdout, b"")
        honest = compressed_form(6, [struct.pack(">IBBI", 1, 6, 3, 2**24), bytes(2**24)])
        self.assertEqual(self.pipe(*limited, data=honest), struct.pack(">IBBI", 1, 6, 3, 2**24) + bytes(2**24))

    def test_another_reader_understands_both_versions(self):
        for form, version in ("plain", 1), ("compressed", 2):
            encoded = self.pipe(PROBE, form)
            self.assertEqual(encoded[:5], struct.pack(">IB", version, 8))
            self.assertEqual(Reader(encoded).stored(), SAMPLE)

    def test_a_comma_locale_changes_no_byte(self):
        self.execute("localedef", "-i", "de_DE", "-f", "UTF-8", self.dir / "de_DE.UTF-8")
        german = {"LOCPATH": str(self.dir), "LC_ALL": "de_DE.UTF-8"}
        self.assertEqual(self.pipe(PROBE, "point", env=german), b",")
        self.assertEqual(self.pipe(PROBE, "point-after-defaults", env=german), b".")
        encoded = self.pipe(PROBE, "plain")
        self.assertEqual(self.pipe(PROBE, "plain", env=german), encoded)
        self.assertEqual(self.pipe(PROBE, "recode", data=encoded, env=german), encoded)

    def test_gzip_and_the_gzip_pair_read_each_other(self):
        for payload in PAYLOADS:
            self.assertEqual(self.pipe("gzip", "-d", data=self.pipe(PROBE, "gzip", data=payload)), payload)
            named = self.pipe("gzip", "-c", self.write("payload", payload))
            self.assertEqual(self.pipe(PROBE, "gunzip", data=named), payload)

    def test_gunzip_skips_every_optional_field(self):
        member = gzip.compress(b"abc")
        fields = b"\x03\x00x\x00z" + b"name\0" + b"comment\0" + b"cc"
        self.assertEqual(self.pipe(PROBE, "gunzip", data=member[:3] + b"\x1e" + member[4:10] + fields + member[10:]),
                         b"abc")

    def test_gunzip_reports_damage(self):
        member = gzip.compress(b"abc")
        for damaged, report in [
            (b"PK" + member[2:], b"ZEMgunzipString:  not gzip hdr"),
            (member[:2] + b"\x07" + member[3:], b"not deflate compression"),
            (member[:-1] + b"\x80", b"avail_out not destLen"),
            (member[:10] + b"\xff" + member[11:], b"inflate err=-3"),
            (member[:-8] + bytes(4) + member[-4:], b"gzipUncompress failed rc=-3 destLen=3"),
            (member[:-4] + struct.pack("<I", 2), b"gzipUncompress failed rc=-5 destLen=2"),
        ]:
            self.assertIn(report, self.execute(PROBE, "gunzip", input=damaged, text=False, status=1).stderr)
        for damaged in member[:-1] + b"\x7f", member[:17], member[:3] + b"\x08" + b"n" * 30:
            self.assertEqual(self.execute(PROBE, "gunzip", input=damaged, text=False, status=1).stderr, b"")

    def test_base64_agrees_with_the_standard_tool(self):
        for payload in PAYLOADS:
            lines = self.pipe("base64", "-w", "72", data=payload)
            self.assertEqual(self.pipe(PROBE, "base64", data=payload), lines.replace(b"\n", b"\r\n"))
            self.assertEqual(self.pipe(PROBE, "unbase64", data=lines), payload)
