"""Either end of an encrypted connection, so that a test can play a client or an environment.

Values: None, int (int32), Uint32, Fixed, str (text), bytes (binary), list (array, with GAP for an unused
index), dict (assoc) and Oid.
"""

import io
import socket
import struct
import subprocess
from typing import Any, NamedTuple

import harness

KEYHOLDER = harness.BUILD_DIR / "tests" / "support" / "keyholder"
NIL, INT32, OID, STRING, ARRAY, ASSOC, FIXED, UINT32 = 0, 1, 5, 6, 7, 8, 12, 17
TEXT, BINARY = 1, 3
VERSION_WORD = struct.pack(">I", 1)
GAP = ...
OWN_OID = object()


class Uint32(int):
    pass


class Fixed(str):
    """A fixed-point number as the digits of its text."""


class Oid(NamedTuple):
    words: tuple
    acl: dict


class Envelope(NamedTuple):
    destination: Any
    method: Any
    arguments: Any
    sender: Any
    context: Any
    user: Any


def encode(value):
    match value:
        case None:
            return bytes([NIL])
        case Uint32():
            return struct.pack(">BI", UINT32, value)
        case Fixed():
            return bytes([FIXED]) + value.encode() + b" "
        case int():
            return struct.pack(">Bi", INT32, value)
        case Oid():
            return struct.pack(">B6I", OID, *value.words) + encode(value.acl)
        case str() | bytes():
            kind, data = (TEXT, value.encode()) if isinstance(value, str) else (BINARY, value)
            return struct.pack(">BBI", STRING, kind, len(data)) + data
        case list():
            elements = [struct.pack(">I", i) + encode(e) for i, e in enumerate(value) if e is not GAP]
            return struct.pack(">BI", ARRAY, len(elements)) + b"".join(elements)
    return struct.pack(">BI", ASSOC, len(value)) + b"".join(encode(k) + encode(v) for k, v in value.items())


def decode(plaintext):
    stream = io.BytesIO(plaintext.removeprefix(VERSION_WORD))

    def number(code="I"):
        return struct.unpack(">" + code, stream.read(struct.calcsize(code)))[0]

    def string():
        kind, data = number("B"), stream.read(number())
        return data.decode() if kind == TEXT else data

    def fixed():
        text = bytearray()
        while (byte := stream.read(1)) not in (b" ", b""):
            text += byte
        return Fixed(text.decode())

    def array():
        elements = {number(): value() for _ in range(number())}
        return [elements.get(index, GAP) for index in range(max(elements, default=-1) + 1)]

    readers = {NIL: lambda: None, INT32: lambda: number("i"), UINT32: lambda: Uint32(number()),
               OID: lambda: Oid(tuple(number() for _ in range(6)), value()), STRING: string, FIXED: fixed, ARRAY: array,
               ASSOC: lambda: {value(): value() for _ in range(number())}}

    def value():
        return readers[number("B")]()

    return value()


def framed(body):
    return struct.pack(">I", len(body)) + body


def read_bytes(connection, count):
    """Raises a ConnectionError when the other end goes first, and a TimeoutError when it keeps silent."""
    data = bytearray()
    while len(data) < count:
        try:
            piece = connection.recv(count - len(data))
        except TimeoutError:
            missing = count - len(data)
            raise harness.gave_up(f"{missing} more bytes from {peer_of(connection)}") from None
        if not piece:
            raise ConnectionAbortedError("the other end has closed")
        data += piece
    return bytes(data)


def peer_of(connection):
    try:
        return connection.getpeername() or "the key holder"
    except OSError:
        return "a closed socket"


def read_frame(connection):
    return read_bytes(connection, struct.unpack(">I", read_bytes(connection, 4))[0])


def connect(address):
    """A plain socket to an address such as tcp:127.0.0.1:4000."""
    _, host, port = address.split(":")
    try:
        return socket.create_connection((host, int(port)), harness.PATIENCE_SECONDS)
    except TimeoutError:
        raise harness.gave_up(f"a connection to {address}") from None


class Listener:
    """A socket on a free loopback port."""

    def __init__(self):
        self.socket = socket.create_server(("127.0.0.1", 0))
        self.socket.settimeout(harness.PATIENCE_SECONDS)
        self.address = f"tcp:127.0.0.1:{self.socket.getsockname()[1]}"

    def accept(self):
        try:
            connection = self.socket.accept()[0]
        except TimeoutError:
            raise harness.gave_up(f"a connection at {self.address}") from None
        connection.settimeout(harness.PATIENCE_SECONDS)
        return connection

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.socket.close()


class Peer:
    """Takes over a connected socket and negotiates on it. A lost connection raises a ConnectionError."""

    def __init__(self, connection, *credential_options):
        self.socket = connection
        self._keys, theirs = socket.socketpair()
        self._keys.settimeout(harness.PATIENCE_SECONDS)
        with theirs:
            self._keyholder = subprocess.Popen([KEYHOLDER, *credential_options, str(connection.fileno())],
                                               pass_fds=[connection.fileno()], stdin=theirs,
                                               stderr=subprocess.DEVNULL)
        try:
            self.oid, self.remote_oid = decode(read_frame(self._keys))
        except ConnectionError:
            self.close()
            raise

    def _transform(self, request):
        self._keys.sendall(framed(request))
        return read_frame(self._keys)

    def frame(self, destination, method, arguments, sender=OWN_OID):
        """The bytes that `send` would write."""
        call = [destination, method, arguments, self.oid if sender is OWN_OID else sender]
        return framed(self._transform(b"e" + VERSION_WORD + encode([1, GAP, call, {}, ""])))

    def send(self, *call, **options):
        self.socket.sendall(self.frame(*call, **options))

    def receive(self):
        form, unused, call, context, user = decode(self._transform(b"d" + read_frame(self.socket)))
        assert (form, unused) == (1, GAP)
        return Envelope(*call, context, user)

    def call(self, destination, method, *arguments):
        """Sends a request; gives the arguments of the next envelope, which must be a reply."""
        self.send(destination, method, list(arguments))
        return self.reply()

    def reply(self):
        envelope = self.receive()
        assert (envelope.destination, envelope.method) == (self.oid, "reply"), envelope
        return envelope.arguments

    def close(self):
        self._keys.close()
        self._keyholder.wait(harness.PATIENCE_SECONDS)
        self.socket.close()

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()
