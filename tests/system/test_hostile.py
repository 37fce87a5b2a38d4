"""A hostile client against a listening environment that runs the Notes service of examples/ beside the objects
of hostile.qal2: every kind of frame that once ended the environment, stalled it, fooled it or made it grow,
a few thousand of them, and then an honest client that is served as before while the bystander still counts.
"""

import collections
import resource
import signal
import struct
import sys
from pathlib import Path

import harness
import qal2
import services
import wire

HERE = Path(__file__).resolve().parent
CLAIM = harness.SOURCE_DIR / "tests" / "fuzz" / "corpus" / "decoder" / "compressed-claim"
ROUNDS = 200  # of the bad calls below, after the rounds that warm the environment up
# Rounds played before the resident size is taken, so that what is measured after them is growth alone.
WARM_UP_ROUNDS = 20
# Every kernel thread that runs the calls would keep a memory pool of its own, and the pools fill one by one as
# the work spreads over the threads; one pool for all shows a leak as growth without that noise.
ONE_MEMORY_POOL = {"GLIBC_TUNABLES": "glibc.malloc.arena_max=1"}
STOP_SECONDS = 20  # far above what a stop takes, and far below the wait for a body

# The environment's address space, far below what the string of "grow" needs. A sanitizer reserves more.
MEMORY_LIMIT = None if harness.SANITIZER_FLAGS else 3 << 30

# What the environment may grow by over all the rounds: the resident set wanders by a few pages.
MEMORY_SLACK_KB = 2048
DESCRIPTOR_SLACK = 2

# Calls that end their method's thread, and the reply that the caller gets all the same.
BAD_CALLS = [
    # Wrong kinds for the methods of Notes.
    (("/Notes", "save", [1, 2]), [None]),
    (("/Notes", "save", ["name"]), [None]),
    (("/Notes", "save", [["name"], {"text": 1}]), [None]),
    (("/Notes", "read", [12345]), [None]),
    (("/Notes", "read", [None]), [None]),
    (("/Notes", "count", [[1]]), [None]),
    (("/Notes", "count", []), [None]),
    # A name that vaultd refuses.
    (("/Notes", "save", ["n" * 600, "text"]), [-1]),
    # Arithmetic and ordering on whatever comes, and a division by zero.
    (("/Sums", "add", ["a", 1]), [None]),
    (("/Sums", "times", ["a", [1]]), [None]),
    (("/Sums", "less", [{"a": 1}, 1]), [None]),
    (("/Sums", "divide", [1, 0]), [None]),
    # A fixed far beyond a double, and an array nested deeper than the encoder follows.
    (("/Sums", "tiny", [40]), [wire.Fixed("1E-400")]),
    (("/Sums", "nest", [1500]), [None]),
    # An exception handler whose own send fails.
    (("/Alarm", "ring", ["x"]), [None]),
]

# Methods of Notes that a client may not invoke.
REFUSED = ["create", "delete", "fetch", "readLines", "_noteProcessTerminated", "handleException"]


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (MEMORY_LIMIT, MEMORY_LIMIT))


class Hostile(harness.TestCase):
    def setUp(self):
        super().setUp()
        notes = qal2.compile_object(harness.SOURCE_DIR / "examples/notes.qal2", self.dir / "notes.q2o")
        others = qal2.compile_object(HERE / "hostile.qal2", self.dir / "hostile.q2o")
        self.environment = self.enterContext(services.Environment(
            self.dir, notes, others, "Notes", "Counter", "Sums", "Alarm",
            env=ONE_MEMORY_POOL, preexec_fn=limit_memory if MEMORY_LIMIT else None))
        for line in ("notes are open", "sums are open", "counter is counting"):
            self.environment.await_output(line)
        self.environment.start_vaultd()
        self.hostile = self.environment.connect()

    def resident_kb(self):
        return self.environment.status_kb("VmRSS")

    def ticks(self, client):
        return client.call("/Counter", "reading")[0]

    def play_bad_calls(self, rounds):
        """Sends each round's calls at once, and takes their replies in whatever order they come."""
        expected = collections.Counter(repr(reply) for _, reply in BAD_CALLS)
        for _ in range(rounds):
            for call, _ in BAD_CALLS:
                self.hostile.send(*call)
            replies = collections.Counter(repr(self.hostile.reply()) for _ in BAD_CALLS)
            self.assertEqual(replies, expected)

    def assert_refused(self, request, reason):
        """The request reaches nobody, so the client that sent it is disconnected."""
        with wire.Peer(wire.connect(self.environment.address)) as intruder:
            refusals = self.environment.count(reason)
            intruder.send(*request)
            self.assertRaises(ConnectionError, intruder.receive)
            self.environment.await_output(reason, refusals + 1)

    def test_bad_frames_end_no_more_than_their_threads(self):
        honest = self.environment.connect()
        ticks = self.ticks(honest)
        self.play_bad_calls(WARM_UP_ROUNDS)
        before = self.resident_kb(), self.environment.descriptor_count()
        self.play_bad_calls(ROUNDS)
        after = self.resident_kb(), self.environment.descriptor_count()
        frames = ROUNDS * len(BAD_CALLS)
        print(f"\nhostile: {frames} bad calls: resident {before[0]} kB before, {after[0]} kB after; "
              f"descriptors {before[1]} before, {after[1]} after", file=sys.stderr)
        if not harness.SANITIZER_FLAGS:
            self.assertLessEqual(after[0], before[0] + MEMORY_SLACK_KB)
        self.assertLessEqual(after[1], before[1] + DESCRIPTOR_SLACK)

        # The failing handler was told of its failure once, and of its own not at all.
        self.assertEqual(self.hostile.call("/Alarm", "tally"), [ROUNDS + WARM_UP_ROUNDS])
        for method in REFUSED:
            self.assert_refused(("/Notes", method, []), f'Authorization failure on method="{method}"')
        # Values deeper than a stack would hold, and longer as text than the memory.
        self.assertEqual(self.hostile.call("/Sums", "same", 1_000_000), ["equal"])
        self.assertEqual(self.hostile.call("/Sums", "huge"), [wire.Fixed("1E+1342177280")])
        if MEMORY_LIMIT:
            # A string doubled 31 times runs out of memory.
            self.assertEqual(self.hostile.call("/Sums", "grow", 31), [None])
        self.make_objects_of_odd_arguments()
        self.forge_replies()
        self.claim_a_huge_block()

        self.assertEqual(honest.call("/Notes", "save", "tea", "green and black"), [0])
        self.assertEqual(honest.call("/Notes", "read", "tea"), [b"green and black"])
        harness.wait_until(lambda: self.ticks(honest) > ticks, "the bystander's next tick")
        closed = harness.run("sh", "-c", 'exec "$0" "$@" <&- >&- 2>&-', harness.program("performCall"),
                             self.environment.address, "/Notes", "read", "tea")
        self.assertEqual(closed.returncode, 0)
        self.stop_with_part_of_a_header()

    def make_objects_of_odd_arguments(self):
        """The environment's own classes, made with arguments that they do not expect."""
        for class_data, arguments in (("CreateObjects", [5]), ("CreateObjects", []), ("CreateObjects", [None]),
                                      ("ObjectCreator", [5]), ("ClientGateway", ["x"]), (5, []),
                                      ("CreateObjects", 5)):
            self.hostile.call("/Sums", "make", class_data, arguments)
        # Class data that is logged, a number whose plain text would be longer than the memory.
        before = self.resident_kb()
        self.assertEqual(self.hostile.call("/Sums", "make", wire.Fixed("1E+1342177280"), []), [None])
        self.environment.await_output("class data invalid - 1E+1342177280")
        self.assertLess(self.resident_kb(), before + 64 * 1024)

    def forge_replies(self):
        """Replies sent to every thread that the forger can name are refused; the one asked still answers."""
        bait = self.environment.connect()
        bait.call(bait.remote_oid, "createTemporaryObject", "AnyClass", None, "/Bait", bait.oid)
        self.hostile.send("/Sums", "ask", ["/Bait"])
        waiting = bait.receive().sender
        forger = self.environment.connect()
        refused = self.environment.count("reply refused")
        for number in range(1, waiting.words[0] + 10):
            forger.send(wire.Oid((number, *waiting.words[1:]), {}), "reply", [0])
        self.environment.await_output("reply refused", refused + waiting.words[0] + 9)
        # Nor may a client stop, end or release the thread that waits, through the very OID that was handed out.
        for method in ("suspendThread", "terminateThread", "releaseThread"):
            self.assert_refused((waiting, method, []), f"request refused: a client may not invoke {method}")
        # Nor offer the thread as a service of its own, which would reach it under the service's name.
        with wire.Peer(wire.connect(self.environment.address)) as aliaser:
            refusals = self.environment.count("request refused: a client may not offer thread")
            aliaser.send(aliaser.remote_oid, "createTemporaryObject", ["AnyClass", None, "/Alias", waiting])
            self.assertRaises(ConnectionError, aliaser.receive)
            self.environment.await_output("request refused: a client may not offer thread", refusals + 1)
        self.assertEqual(self.environment.count("service /Alias registered"), 0)
        # Nor may it have a service answer the waiting thread in its stead.
        with wire.Peer(wire.connect(self.environment.address)) as redirector:
            refusals = self.environment.count("request refused: a client may have only itself answered")
            redirector.send("/Counter", "reading", [], sender=waiting)
            self.environment.await_output("request refused: a client may have only itself answered", refusals + 1)
        bait.send(waiting, "reply", ["truth"])
        self.assertEqual(self.hostile.reply(), ["truth"])

        # A request that cannot be encoded fails as such, and not as if the service were missing.
        missing, unencodable = self.environment.count("noSuchObject"), self.environment.count('"cannotEncode"')
        self.assertEqual(self.hostile.call("/Sums", "hand", "/Bait", 1500), [0])
        self.environment.await_output('"cannotEncode"', unencodable + 1)
        self.assertEqual(self.environment.count("noSuchObject"), missing)

    def test_an_access_list_written_by_a_client_grants_nothing(self):
        """A client that learns the words of Notes from an OID that Notes handed out, and writes a wider list of
        its own into them, may invoke nothing through it; the OID as it was handed out still works."""
        spawner = self.environment.connect()
        spawner.call(spawner.remote_oid, "createTemporaryObject", "AnyClass", None, "/ExecProcess", spawner.oid)
        self.assertEqual(self.hostile.call("/Notes", "save", "tea", "green"), [0])
        self.hostile.send("/Notes", "count", ["tea"])
        request = spawner.receive()
        notify = request.arguments[2]
        spawner.send(request.sender, "reply", [-1])
        self.assertEqual(self.hostile.reply(), [None])

        everyone = {"defaultUser": [wire.Uint32(1), {}]}
        for acl in (everyone, {"#client": [wire.Uint32(1), {}]}, {**notify.acl, "#client": [wire.Uint32(1), {}]},
                    {**notify.acl, **everyone}, {}):
            for method in ("delete", "create"):
                self.assert_refused((wire.Oid(notify.words, acl), method, []),
                                    f'Authorization failure on method="{method}"')
        # The count that made it has ended, and so has every record of it inside the environment.
        spawner.send(notify, "_noteProcessTerminated", [1, 1, "tea"])
        self.environment.await_output("wc failed for tea")
        self.assertEqual(self.hostile.call("/Notes", "read", "tea"), [b"green"])

    def claim_a_huge_block(self):
        """A first frame that claims 4 GiB of compressed data before any key is proved."""
        before = self.resident_kb()
        with wire.connect(self.environment.address) as intruder:
            try:
                intruder.sendall(wire.framed(CLAIM.read_bytes()))
                while intruder.recv(1 << 16):
                    pass
            except ConnectionError:
                pass  # refused on its header alone
        self.assertLess(self.resident_kb(), before + 64 * 1024)

    def stop_with_part_of_a_header(self):
        for length in (1, 3):
            self.environment.connect().socket.sendall(struct.pack(">I", 100)[:length])
        self.environment.popen.send_signal(signal.SIGTERM)
        self.assertEqual(self.environment.popen.wait(STOP_SECONDS), 0, self.environment.output()[-3000:])
