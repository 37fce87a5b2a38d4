"""Builds and reads shared-variable segments by the layout in docs/formats.md, without the library."""

import struct
from dataclasses import dataclass

NUMBER_FORMATS = {4: "i", 5: "I", 6: "q", 7: "Q", 8: "f", 10: "d"}
TEXT, NODE = 18, 32
BLOCK_LENGTH = 120


@dataclass
class Variable:
    """parent is an index into the list of variables. read() also fills in the record's offset."""

    name: str
    type: int
    value: object = None
    parent: int | None = None
    offset: int = 0


def build(variables, order="<", compact=False):
    """A segment whose blocks of BLOCK_LENGTH bytes follow the header in the given order."""
    word, header_size, record_size = ("I", 84, 20) if compact else ("Q", 96, 40)
    starts = [header_size + i * BLOCK_LENGTH for i in range(len(variables))]
    size = starts[-1] + BLOCK_LENGTH + 40
    region = bytearray(size)
    struct.pack_into(f"{order}8sB47sQ{word}II2{word}", region, 0, b"SHMVAR01", header_size, b"python:1",
                     0x11223344, size, 0, 0, starts[0], starts[-1])
    for variable, start, following in zip(variables, starts, starts[1:] + [0]):
        at = start + record_size
        struct.pack_into(f"{order}5{word}", region, start, start, at, BLOCK_LENGTH, BLOCK_LENGTH, following)
        name = variable.name.encode() + b"\0"
        text = (variable.value.encode() + b"\0")[:BLOCK_LENGTH - 68 - len(name)] if variable.type == TEXT else b""
        parent = 0 if variable.parent is None else starts[variable.parent] + record_size
        struct.pack_into(f"{order}8xqIIHH{len(name + text)}s", region, at, parent, BLOCK_LENGTH, len(text),
                         variable.type, len(name), name + text)
        if variable.type in NUMBER_FORMATS:
            struct.pack_into(order + NUMBER_FORMATS[variable.type], region, at, variable.value)
    return region


def read(region):
    """The variables of a full-form segment in this machine's byte order."""
    variables = []
    (start,) = struct.unpack_from("Q", region, 80)
    while start:
        _, at, _, _, start = struct.unpack_from("5Q", region, start)
        parent, _, text_length, kind, name_length = struct.unpack_from("qIIHH", region, at + 8)
        name, text = struct.unpack_from(f"{name_length - 1}sx{text_length}s", region, at + 28)
        value = text.rstrip(b"\0").decode() if kind == TEXT else None
        if kind in NUMBER_FORMATS:
            (value,) = struct.unpack_from(NUMBER_FORMATS[kind], region, at)
        parent_index = [v.offset for v in variables].index(parent) if parent else None
        variables.append(Variable(name.decode(), kind, value, parent_index, at))
    return variables
