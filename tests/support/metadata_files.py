"""Metadata files built by hand with struct: a header, 24-byte field descriptions, then the records."""

import struct

UINT8, INT32, UINT32, INT64, UINT64, FLOAT, FIXED, DOUBLE, CHAR, TEXT, CBOE = 1, 4, 5, 6, 7, 8, 9, 10, 16, 18, 137


def header(fields, record_length, record_count, magic=b"METADATA", header_length=24, description_length=24):
    return struct.pack("<8sBBHHHII", magic, header_length, description_length, fields, record_length, 0,
                       record_count, 0)


def description(group, kind, offset, length, name):
    return struct.pack("<BBHHH16s", group, kind, offset, length, 0, name.encode())


def metadata(descriptions, records, record_length, magic=b"METADATA"):
    return header(len(descriptions), record_length, len(records), magic) + b"".join(descriptions) + b"".join(records)


def variable_record(groups, data):
    """A record with its prefix, its data padded to a multiple of 8."""
    data += bytes(-len(data) % 8)
    return struct.pack("<HB5xQ", 16 + len(data), 1, groups) + data


def fixed(value, decimals):
    """A fixed-point field as tabload writes it, in 16 bytes."""
    return struct.pack("<qI4x", value, decimals)
