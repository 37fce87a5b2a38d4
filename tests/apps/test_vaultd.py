import ctypes
import ctypes.util
import itertools
import os
import random
import resource
import shutil
import signal
import struct
import subprocess
import threading
import unittest

import harness
import services
import wire
from client_case import ClientCase
from services import VAULT


def stored(data, leading_word=1):
    return struct.pack(">I", leading_word) + data


def put_with_lmdb(path, entries):
    class Bytes(ctypes.Structure):
        _fields_ = [("size", ctypes.c_size_t), ("data", ctypes.c_char_p)]

    no_subdirectory = 0x4000
    lmdb, ref = ctypes.CDLL(ctypes.util.find_library("lmdb")), ctypes.byref
    environment, transaction, database = ctypes.c_void_p(), ctypes.c_void_p(), ctypes.c_uint()
    assert not any([lmdb.mdb_env_create(ref(environment)),
                    lmdb.mdb_env_open(environment, bytes(path), no_subdirectory, 0o600),
                    lmdb.mdb_txn_begin(environment, None, 0, ref(transaction)),
                    lmdb.mdb_dbi_open(transaction, None, 0, ref(database)),
                    *(lmdb.mdb_put(transaction, database, ref(Bytes(len(k), k)), ref(Bytes(len(v), v)), 0)
                      for k, v in entries.items()),
                    lmdb.mdb_txn_commit(transaction)])
    lmdb.mdb_env_close(environment)


class VaultdCase(ClientCase):
    PROGRAM = "vaultd"

    def serve(self, database="objects.zdb", wrapper=(), **options):
        """Starts vaultd, under the `wrapper` command if one is given, and sees it through its registration."""
        self.vaultd = self.enterContext(
            services.Process(self.dir, *wrapper, self.program, self.address, database, **options))
        self.peer = self.accept()
        self.peer.send(self.peer.receive().sender, "reply", [None])
        self.peer.receive()

    def serve_within(self, limit):
        """The same, with `limit` bytes of address space."""
        self.serve(preexec_fn=lambda: resource.setrlimit(resource.RLIMIT_AS, (limit, limit)))

    def call(self, method, *arguments):
        return self.peer.call(VAULT, method, *arguments)


class Requests(VaultdCase):
    def test_objects_survive_a_restart(self):
        large = random.Random(1).randbytes(3 << 20)
        self.serve()
        self.assertEqual(self.call("listObjects"), [[]])
        for name, data in (("b", stored(b"old")), ("b", stored(b"new", 0x80000102)), ("large", stored(large)),
                           (b"a\0z", stored(b"")), ("gone", stored(b"x"))):
            self.assertEqual(self.call("saveObject", name, data), [0])
        self.assertEqual([self.call("removeObject", "gone") for _ in range(2)], [[0], [-1]])
        self.assertEqual(self.call("stopService"), [1])
        self.assert_ends(self.vaultd, 0, "closing database")

        self.serve()
        self.assertEqual(self.call("restoreObject", "b"), [b"new"])
        self.assertTrue(self.call("objectFault", "large") == [large])
        self.assertEqual(self.call("restoreObject", b"a\0z"), [b""])
        self.assertEqual(self.call("restoreObject", "gone"), [])
        [rows] = self.call("listObjects")
        self.assertEqual(rows, [[b"a\0z", 1], [b"b", 0x80000102], [b"large", 1]])
        self.assertIsInstance(rows[0][1], wire.Uint32)

    def test_reads_a_file_that_lmdb_wrote(self):
        put_with_lmdb(self.dir / "objects.zdb", {b"empty": b"", b"short": b"\0\0\2", b"whole": b"\0\0\1\2AB"})
        self.serve()
        self.assertEqual(self.call("listObjects"), [[[b"empty", 0], [b"short", 0], [b"whole", 0x102]]])
        self.assertEqual([self.call("restoreObject", name) for name in ("empty", "short", "whole")],
                         [[b""], [b""], [b"AB"]])

    def test_listing_deletes_temporary_objects(self):
        self.serve()
        for words in ([2, 2], [2, 1, 2, 2, 3, 2], [2] * 150 + [1] + [2] * 150):
            names = [b"%03d" % index for index in range(len(words))]
            for name, word in zip(names, words):
                self.call("saveObject", name, stored(bytes(500), word))
            kept = [[name, word] for name, word in zip(names, words) if word != 2]
            self.assertEqual(self.call("listObjects"), [kept])
            self.assertEqual([name for name in names if self.call("restoreObject", name)], [n for n, _ in kept])
        self.assertNotIn("Could not walk", self.vaultd.output())

    def test_bad_requests_leave_it_serving(self):
        self.serve()
        bad_name, bad_data = "bad type for object name", "bad type for object data"
        cases = [
            ("saveObject", [], [-1], bad_name), ("saveObject", "text", [-1], bad_name),
            ("saveObject", ["a"], [-1], bad_data), ("saveObject", ["a", 7], [-1], bad_data),
            ("saveObject", ["a", b"abc"], [-1], bad_data),
            ("saveObject", ["", stored(b"")], [-1], 'Could not put object, errMess="MDB_BAD_VALSIZE'),
            ("saveObject", ["n" * 512, stored(b"")], [-1], "Could not put object,"),
            ("restoreObject", None, [], bad_name), ("objectFault", {"a": "b"}, [], bad_name),
            ("restoreObject", ["a"], [], "object not found"), ("restoreObject", [""], [], "Could not get object,"),
            ("removeObject", [[]], [-1], bad_name), ("removeObject", ["a"], [-1], "Could not delete object,"),
        ]
        for method, arguments, answer, message in cases:
            with self.subTest(method=method, arguments=arguments):
                earlier = self.vaultd.count(message)
                self.peer.send(VAULT, method, arguments)
                self.assertEqual(self.peer.reply(), answer)
                self.vaultd.await_output(message, earlier + 1)

        for method in ("saveobject", "stopService\0", 7, None, ["stopService"]):
            self.peer.send(VAULT, method, [])
        self.peer.send(VAULT, "saveObject", ["quiet", stored(b"")], sender=None)
        self.assertEqual(self.call("listObjects"), [[[b"quiet", 1]]])
        self.vaultd.await_output('unrecognized methodName="', 5)

    def test_a_full_disk_fails_only_the_save(self):
        def limit_file_size():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (1 << 20, 1 << 20))

        self.serve(preexec_fn=limit_file_size)
        self.assertEqual(self.call("saveObject", "a", stored(b"small")), [0])
        self.assertEqual(self.call("saveObject", "a", stored(bytes(2 << 20))), [-1])
        self.assertIn('Could not commit transaction, errMess="File too large"', self.vaultd.output())
        self.assertEqual(self.call("restoreObject", "a"), [b"small"])
        self.assertEqual(self.call("saveObject", "b", stored(b"")), [0])

    def test_a_full_file_system_is_named(self):
        folder = self.dir / "small"
        folder.mkdir()
        if os.geteuid() != 0 or subprocess.run(["mount", "-t", "tmpfs", "-o", "size=1m", "tmpfs", folder],
                                               capture_output=True).returncode != 0:
            self.skipTest("no file system of its own can be mounted here")
        self.addCleanup(subprocess.run, ["umount", "-l", folder])
        self.serve(folder / "objects.zdb")
        for size in (2 << 20, 4 << 20):
            self.assertEqual(self.call("saveObject", "a", stored(bytes(size))), [-1])
        self.assertEqual(self.vaultd.count('Could not commit transaction, errMess="No space left on device"'), 2)
        self.assertEqual(self.call("saveObject", "b", stored(b"small")), [0])
        self.assertEqual(self.call("restoreObject", "b"), [b"small"])

    @unittest.skipIf(harness.SANITIZER_FLAGS, "a sanitizer reserves more address space than the limit")
    def test_requests_beyond_the_memory_at_hand_are_refused(self):
        self.serve_within(200 << 20)
        held = random.Random(3).randbytes(1 << 20)
        # Too large for the frame to be held, then for its data to be decoded beside it, then for the map.
        for size in (180 << 20, 90 << 20, 64 << 20):
            with self.subTest(size=size):
                self.assertEqual(self.call("saveObject", "large", stored(bytes(size))), [-1])
                self.assertEqual(self.call("saveObject", "held", stored(held)), [0])
                self.assertTrue(self.call("restoreObject", "held") == [held])
        self.assertIn("more than the memory at hand can hold", self.vaultd.output())
        self.assertIn('not enough memory to serve methodName="saveObject"', self.vaultd.output())
        self.assertEqual(self.call("listObjects"), [[[b"held", 1]]])
        self.assertEqual(self.call("stopService"), [1])
        self.assert_ends(self.vaultd, 0, "closing database")

    def test_a_file_cut_by_less_than_a_page_is_refused(self):
        self.serve()
        names = [b"object%d" % number for number in range(60)]
        for name in names:
            self.assertEqual(self.call("saveObject", name, stored(bytes(3000))), [0])
        self.assertEqual(self.call("stopService"), [1])
        self.assert_ends(self.vaultd, 0)
        whole = (self.dir / "objects.zdb").read_bytes()
        for cut in (1, 8, 4095):
            with self.subTest(cut=cut):
                (self.dir / "objects.zdb").write_bytes(whole[:-cut])
                refused = self.start(self.address, "objects.zdb")
                self.assert_ends(refused, 4, "the file is shorter than its last page")

                (self.dir / "objects.zdb").write_bytes(whole)
                self.serve()
                os.truncate(self.dir / "objects.zdb", len(whole) - cut)
                self.assertEqual([self.call("restoreObject", name) for name in (names[0], names[-1])], [[], []])
                self.assertEqual(self.call("stopService"), [1])
                self.assert_ends(self.vaultd, 0, "the file is shorter than its last page")

    def test_a_file_cut_below_its_first_pages_while_serving_is_refused(self):
        self.serve()
        self.assertEqual(self.call("saveObject", "kept", stored(b"data")), [0])
        whole = (self.dir / "objects.zdb").read_bytes()
        # Grown back to its length, the file's first pages are zeros, which name no tree.
        for size, grown in itertools.product((0, 4096, 8192), (False, True)):
            with self.subTest(size=size, grown=grown):
                os.truncate(self.dir / "objects.zdb", size)
                if grown:
                    os.truncate(self.dir / "objects.zdb", len(whole))
                self.assertEqual(self.call("restoreObject", "kept"), [])
                self.assertEqual(self.call("saveObject", "new", stored(b"data")), [-1])
                self.assertEqual(self.call("listObjects"), [[]])
                (self.dir / "objects.zdb").write_bytes(whole)
                self.assertEqual(self.call("restoreObject", "kept"), [b"data"])
        self.assertEqual(self.call("stopService"), [1])
        self.assert_ends(self.vaultd, 0, "the file is shorter than its last page",
                         "the file's first pages do not describe a database")

    def serve_with_a_failing_write(self, folder):
        """Starts vaultd on a file of one object, so that the first save's first write fails: with LMDB as it
        is, that is the meta page's, after which it refuses every transaction."""
        folder.mkdir()
        self.serve(folder / "objects.zdb")
        self.assertEqual(self.call("saveObject", "earlier", stored(b"kept")), [0])
        self.assertEqual(self.call("stopService"), [1])
        self.assert_ends(self.vaultd, 0)
        # A leak check cannot run under a tracer.
        self.serve(folder / "objects.zdb", wrapper=("strace", "-f", "-o", os.devnull, "-e", "trace=pwrite64",
                                                     "-e", "inject=pwrite64:error=EIO:when=1"),
                   env={"ASAN_OPTIONS": os.environ["ASAN_OPTIONS"] + ":detect_leaks=0"})

    @unittest.skipUnless(shutil.which("strace"), "strace is not installed")
    def test_a_failed_write_fails_only_its_save(self):
        self.serve_with_a_failing_write(self.dir / "reopened")
        self.assertEqual(self.call("saveObject", "a", stored(b"lost")), [-1])
        self.assertIn('Could not commit transaction, errMess="Input/output error"', self.vaultd.output())
        for name in ("b", "c"):
            self.assertEqual(self.call("saveObject", name, stored(name.encode())), [0])
        self.assertEqual([self.call("restoreObject", name) for name in ("earlier", "a", "b", "c")],
                         [[b"kept"], [], [b"b"], [b"c"]])
        self.assertEqual(self.call("stopService"), [1])
        self.assert_ends(self.vaultd, 0, "the database failed for good; opening it again")
        self.assertNotIn("MDB_PANIC", self.vaultd.output())

        # Where the file no longer opens, vaultd ends, to be started again.
        folder = self.dir / "moved"
        self.serve_with_a_failing_write(folder)
        (folder / "objects.zdb").rename(folder / "elsewhere.zdb")
        (folder / "objects.zdb").mkdir()
        self.assertEqual(self.call("saveObject", "a", stored(b"lost")), [-1])
        self.assert_ends(self.vaultd, 4, "Could not open LMDB environment", "ZEMvaultd: error, rc=-2")

    @unittest.skipIf(harness.SANITIZER_FLAGS, "a sanitizer reserves more address space than the limit")
    def test_what_was_saved_under_a_memory_limit_is_restored_under_it(self):
        # The save holds the frame, one copy and a map of 64 MiB; a restore that held one copy more would
        # not fit.
        self.serve_within(208 << 20)
        large = random.Random(4).randbytes(48 << 20)
        self.assertEqual(self.call("saveObject", "large", stored(large)), [0])
        self.assertTrue(self.call("restoreObject", "large") == [large])
        self.assertTrue(self.call("objectFault", "large") == [large])
        self.assertNotIn("not enough memory", self.vaultd.output())

    def test_acknowledged_saves_survive_sigkill(self):
        generator = random.Random(2)
        numbers = itertools.count()
        acknowledged = {}
        for _ in range(12):
            self.serve()
            for name, data in acknowledged.items():
                self.assertTrue(self.call("restoreObject", name) == [data], name)
            killer = threading.Timer(generator.uniform(0, 0.05), self.vaultd.popen.kill)
            with self.assertRaises(ConnectionError):
                for count in itertools.count():
                    name, data = f"object {next(numbers)}", generator.randbytes(generator.randrange(60_000))
                    self.assertEqual(self.call("saveObject", name, stored(data)), [0])
                    acknowledged[name] = data
                    if count == 0:
                        killer.start()
            self.assertEqual(self.vaultd.wait(), -signal.SIGKILL)


class StartAndEnd(VaultdCase):
    def test_registers_and_announces_under_the_qualified_names(self):
        self.start("--name", "a", "-name", "b", self.address)
        peer = self.accept()
        service, pager, oid = VAULT + ":a:b", "/ObjectPager/a/b", peer.remote_oid
        self.assertEqual(list(oid.acl), ["defaultUser"])
        self.assertEqual(peer.receive()[:4], (peer.oid, "createTemporaryObject",
                                              ["PersistenceTemporaryService", None, service, oid, pager, service], oid))
        peer.send(oid, "stopService", [])  # dropped, since it comes before the reply
        peer.send(oid, "reply", [])
        self.assertEqual(peer.receive()[:4], (pager, "databaseConnected", [service], oid))
        self.assertEqual(peer.call(oid, "listObjects"), [[]])
        self.assertTrue((self.dir / "orbelObjects.zdb").is_file())

    def test_a_stop_or_a_lost_connection_while_serving(self):
        for number in (signal.SIGTERM, signal.SIGINT):
            self.serve()
            self.vaultd.stop(number)
            self.assert_ends(self.vaultd, 0, "closing database")
            self.assertNotIn("error, rc=", self.vaultd.output())
        self.serve()
        self.peer.close()
        self.assert_ends(self.vaultd, 0, "closing database", "ZEMvaultd: error, rc=-1")

    def test_a_stop_before_serving(self):
        pausing = self.start(self.refusing_address())
        pausing.await_output("Could not send initial announce data")
        self.assertEqual(pausing.stop(), 0)
        self.assertEqual(pausing.count("ZEMapi acl="), 1)

        registering = self.start(self.address)
        self.accept().receive()
        self.assertEqual(registering.stop(), 0)

    def test_failed_starts(self):
        address = self.refusing_address()
        unconnected = self.start(address, "other.zdb")

        self.write("junk", "no database " * 1000)
        for name in ("absent/objects.zdb", "junk"):
            self.assert_ends(self.start(self.address, name), 4, "Could not open LMDB environment, rc=",
                             f'ZEMvaultd: could not open database="{name}"')

        unregistered = self.start(self.address)
        with self.accept() as peer:
            peer.receive()
        self.assert_ends(unregistered, 4, "ZEMvaultd:  could not retrieve registration oid")

        self.assert_ends(unconnected, 4, f'could not connect to addr="{address},cb" after attempts=3')
        self.assertEqual(unconnected.count("ZEMapi acl="), 3)

    def test_command_line(self):
        self.assert_usage([], ["--help"], ["-s"], ["-s", "--name"], ["--secret", "x", "+d"])
        self.assertIn("Database Daemon version ", self.execute(self.program, "--version", status=1).stderr)
        self.assertEqual(self.execute(self.program, "--name", "n" * 229, self.address, status=2).stderr,
                         "service name too long\n")
        result = self.execute(self.program, "+d", "log3", "--name", "n" * 228, self.address, "a/b", status=4)
        self.assertIn(f"Daemon\nUsing /ObjectPager/{'n' * 228} registered as {VAULT}:n", result.stderr)
