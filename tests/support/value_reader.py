"""A reader of the value encoding that shares nothing with the runtime's."""

import io
import struct
import zlib

INTEGERS = {1: ("int32", "i"), 2: ("int64", "q"), 17: ("uint32", "I"), 18: ("uint64", "Q"),
            19: ("uint16", "I"), 20: ("uint8", "I")}
FRACTIONS = {3: "float", 4: "double", 12: "fixed"}


class Reader(io.BytesIO):
    """Reads the forms of docs/formats.md."""

    def number(self, code="I"):
        return struct.unpack(">" + code, self.read(struct.calcsize(">" + code)))[0]

    def stored(self):
        """The one value that the bytes hold."""
        value = self.record()
        assert self.read() == b""
        return value

    def record(self):
        """The next value, behind its version word."""
        if self.number() == 1:
            value = self.value()
        else:
            self.number("B")
            block = Reader(self.read(self.number()))
            length, _kind, plain = block.number(), block.number(), zlib.decompress(block.read())
            assert length == len(plain)
            value = Reader(plain).stored()
        return value

    def value(self):
        tag = self.number("B")
        if tag in INTEGERS:
            return INTEGERS[tag][0], self.number(INTEGERS[tag][1])
        if tag in FRACTIONS:
            return FRACTIONS[tag], bytes(iter(lambda: self.number("B"), ord(" ")))
        return {
            0: lambda: None,
            5: lambda: ("oid", tuple(self.number() for _ in range(6)), self.value()),
            6: lambda: (self.number("B"), self.read(self.number())),
            7: lambda: {self.number(): self.value() for _ in range(self.number())},
            8: lambda: {self.value(): self.value() for _ in range(self.number())},
            10: lambda: [self.value() for _ in range(self.number())],
            11: lambda: ("message", self.value()),
        }[tag]()
