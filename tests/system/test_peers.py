"""Peers that have proved nothing against a listening environment, vaultd and performCall: silent sockets,
headers that claim much, crowds of connections, numbers that no decoder holds, damaged databases and requests
that break the documented rules. Each costs nothing lasting, and an honest client is served beside them.
"""

import os
import resource
import socket
import struct
import sys
import time
import unittest
from pathlib import Path

import harness
import qal2
import services
import wire

HERE = Path(__file__).resolve().parent

# What the environment may grow by over a test: the resident set wanders by a few pages.
MEMORY_SLACK_KB = 4096
DESCRIPTOR_SLACK = 2

SILENT_SOCKETS = 40
# Far less than the five seconds that a socket that has sent nothing is given.
HANG_UP_SECONDS = 3
CLAIMING_SOCKETS = 10
# Descriptors left to the environment when it is to run out of them.
DESCRIPTOR_ROOM = 8
# Address space left to the environment when it is to run out of threads: a few stacks of 8 MiB.
THREAD_ROOM = 24 << 20
# Far more than the environment gives threads to, each of which sends a header so as to be given one.
CROWD = 400
# Clients that the environment gives a thread to at once.
MOST_SESSIONS = 32
# The address space of the environment in the crowd test: a few hundred threads' stacks.
CROWD_MEMORY = 4 << 30
# Registrations of one client: names far too long, and more services than one client may hold.
LONG_NAMES = 20
MANY_SERVICES = 80
MOST_SERVICES = 64
LONGEST_NAME = 511


# The most digits that one fixed-point operation lays out.
MOST_DIGITS = 4_000_000
# Of the environment's processor time, for numbers that took 104 s alone before their digits were bounded.
NUMBER_CPU_SECONDS = int(30 * harness.SLOWDOWN)
# Address space beyond the environment's own, where adding 1 to 1E+2000000000 once took 959 MiB.
NUMBER_MEMORY = 256 << 20
# Every kernel thread that computes would keep a memory pool of its own.
ONE_MEMORY_POOL = {"GLIBC_TUNABLES": "glibc.malloc.arena_max=1"}


def limit_memory():
    resource.setrlimit(resource.RLIMIT_AS, (CROWD_MEMORY, CROWD_MEMORY))


class Peers(harness.TestCase):
    def start_environment(self, **options):
        load = qal2.compile_object(HERE / "hostile.qal2", self.dir / "hostile.q2o")
        self.environment = self.enterContext(services.Environment(self.dir, load, "Sums", **options))
        self.environment.await_output("sums are open")

    def footprint(self):
        return self.environment.status_kb("VmRSS"), self.environment.descriptor_count()

    def assert_level(self, before, what, connections=0):
        """`connections` of services have been added in between."""
        after = self.footprint()
        print(f"\npeers: {what}: resident {before[0]} kB before, {after[0]} kB after; "
              f"descriptors {before[1]} before, {after[1]} after", file=sys.stderr)
        if not harness.SANITIZER_FLAGS:
            self.assertLessEqual(after[0], before[0] + MEMORY_SLACK_KB, what)
        self.assertLessEqual(after[1], before[1] + connections + DESCRIPTOR_SLACK, what)

    def assert_served(self):
        with wire.Peer(wire.connect(self.environment.address)) as honest:
            self.assertEqual(honest.call("/Sums", "add", 2, 3), [5])

    def await_closed(self, sockets):
        """Each may have had the environment's first frame."""
        for plain in sockets:
            with plain:
                while plain.recv(1 << 16):
                    pass

    def test_silent_and_claiming_sockets_hold_nothing(self):
        self.start_environment()
        self.assert_served()
        before = self.footprint()
        silent = [wire.connect(self.environment.address) for _ in range(SILENT_SOCKETS)]
        # Beside them, clients negotiate at once, vaultd and spawnhost too.
        self.assert_served()
        self.environment.start_vaultd()
        self.environment.start_spawnhost()
        self.assertEqual(self.environment.perform_call("/Sums", "add", "a", "b").returncode, 0)
        for plain in silent:
            plain.setblocking(False)
            self.assertRaises(BlockingIOError, plain.recv, 1)
            plain.settimeout(harness.PATIENCE_SECONDS)

        # A header that claims 4 GiB ends its connection, before or after the environment has spoken.
        claiming = [wire.connect(self.environment.address) for _ in range(CLAIMING_SOCKETS)]
        for number, plain in enumerate(claiming):
            plain.sendall(b"\xff\xff\xff\xff")
            if number % 2:
                wire.read_frame(plain)
        self.await_closed(claiming)
        self.await_closed(silent)
        self.assert_served()
        self.assert_level(before, f"{SILENT_SOCKETS} silent and {CLAIMING_SOCKETS} claiming sockets", connections=2)

    def test_a_peer_that_hangs_up_before_sending_is_closed_at_once(self):
        self.start_environment()
        self.assert_served()
        # The honest client's socket may still be counted.
        descriptors = self.environment.descriptor_count()
        silent = [wire.connect(self.environment.address) for _ in range(SILENT_SOCKETS)]
        accepted = descriptors + SILENT_SOCKETS - DESCRIPTOR_SLACK
        harness.wait_until(lambda: self.environment.descriptor_count() >= accepted, "the silent sockets to be accepted")
        for number, plain in enumerate(silent):
            if number % 2:
                # A reset, where the others end with an orderly close.
                plain.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
            plain.close()
        # Well before the five seconds that a silent socket is given.
        deadline = time.monotonic() + HANG_UP_SECONDS
        while self.environment.descriptor_count() > descriptors and time.monotonic() < deadline:
            time.sleep(0.01)
        self.assertLessEqual(self.environment.descriptor_count(), descriptors)
        self.assert_served()

    def test_no_descriptor_left_refuses_without_spinning(self):
        self.start_environment()
        self.assert_served()
        descriptors = self.environment.descriptor_count()
        resource.prlimit(self.environment.pid, resource.RLIMIT_NOFILE, (descriptors + DESCRIPTOR_ROOM,) * 2)
        silent = [wire.connect(self.environment.address) for _ in range(2 * DESCRIPTOR_ROOM)]
        self.environment.await_output("connection refused: the process has no descriptor left for it")
        self.assertLess(self.cpu_seconds_over(1), 0.5, "the main loop spins")
        self.await_closed(silent)
        self.assert_served()

    @unittest.skipIf(harness.SANITIZER_FLAGS, "a sanitizer's threads need address space of their own")
    def test_no_thread_to_be_had_refuses_the_connection(self):
        self.start_environment()
        self.assert_served()
        size = self.environment.status_kb("VmSize") << 10
        hard = resource.prlimit(self.environment.pid, resource.RLIMIT_AS)[1]
        # Room for the stacks of a few threads.
        resource.prlimit(self.environment.pid, resource.RLIMIT_AS, (size + THREAD_ROOM, hard))
        crowd = []
        for _ in range(CLAIMING_SOCKETS):
            plain = wire.connect(self.environment.address)
            plain.sendall(struct.pack(">I", 16))
            crowd.append(plain)
        self.environment.await_output("connection refused: no thread for it")
        self.assertIsNone(self.environment.popen.poll())
        for plain in crowd:
            plain.close()
        harness.wait_until(self.try_to_serve, "a thread for an honest client")

    def try_to_serve(self):
        try:
            self.assert_served()
            return True
        except ConnectionError:
            return False

    def cpu_seconds_over(self, seconds):
        def used():
            fields = Path(f"/proc/{self.environment.pid}/stat").read_text().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")

        start = used()
        time.sleep(seconds)
        return used() - start

    def test_a_crowd_that_stalls_gives_way_and_ends_nothing(self):
        self.start_environment(preexec_fn=None if harness.SANITIZER_FLAGS else limit_memory)
        self.assert_served()
        before = self.footprint()
        # Each claims a frame and sends no more of it, so each holds a thread until the limit.
        crowd = []
        for _ in range(CROWD):
            plain = wire.connect(self.environment.address)
            plain.sendall(struct.pack(">I", 16))
            crowd.append(plain)
        # Once every one has had its thread or given way, the honest client is the newest.
        harness.wait_until(lambda: self.environment.count("connection dropped: it was still negotiating")
                           + self.environment.count("did not negotiate within") >= CROWD - MOST_SESSIONS,
                           "the crowd to be admitted")
        self.assertIsNone(self.environment.popen.poll())
        self.assert_served()
        self.assertEqual(self.environment.perform_call("/Sums", "add", "a", "b").returncode, 0)
        self.await_closed(crowd)
        self.assert_served()
        self.assertNotIn("terminate", self.environment.output())
        self.assert_level(before, f"a crowd of {CROWD}")

    def test_perform_call_gives_up_on_a_host_that_does_not_negotiate(self):
        for first_bytes in (b"", os.urandom(64), b"\xff\xff\xff\xff", struct.pack(">I", 100) + bytes(50)):
            with wire.Listener() as host:
                call = services.Process(self.dir, harness.program("performCall"), host.address, "/Sums", "add")
                with host.accept() as accepted:
                    accepted.sendall(first_bytes)
                    self.assertEqual(call.wait(), 2, first_bytes)
                self.assertIn(f"could not connect to {host.address}", call.output())

    def test_numbers_that_no_fixed_holds_end_only_their_connection(self):
        self.start_environment()
        for text in ("1E+2147483647", "1E99999999999999", "NaN", "inf", "-1E-2147483650"):
            with wire.Peer(wire.connect(self.environment.address)) as sender:
                sender.send("/Sums", "add", [wire.Fixed(text), 1])
                self.assertRaises(ConnectionError, sender.receive)
        with wire.Peer(wire.connect(self.environment.address)) as sender:
            self.assertEqual(sender.call("/Sums", "times", wire.Fixed("-1E-2147483648"), 1),
                             [wire.Fixed("-1E-2147483648")])
        self.assert_served()

    def test_one_operation_on_a_clients_number_costs_bounded_time_and_memory(self):
        self.start_environment(env=ONE_MEMORY_POOL)
        self.assert_served()
        resource.prlimit(self.environment.pid, resource.RLIMIT_CPU, (NUMBER_CPU_SECONDS,) * 2)
        if not harness.SANITIZER_FLAGS:
            size = self.environment.status_kb("VmSize") << 10
            hard = resource.prlimit(self.environment.pid, resource.RLIMIT_AS)[1]
            resource.prlimit(self.environment.pid, resource.RLIMIT_AS, (size + NUMBER_MEMORY, hard))
        # A few bytes each, and millions of digits once an operation spells them out: the operation is
        # refused with a warning, its thread fails, and the client's request is answered with nil.
        refused = [("square", wire.Fixed("1E+100000000")), ("square", wire.Fixed("1E+10000000")),
                   ("add", wire.Fixed("1E+2000000000"), 1), ("add", wire.Fixed("1E-2000000000"), 1),
                   ("times", wire.Fixed("1" * 3_000_000), wire.Fixed("1" * 3_000_000)),
                   ("divide", wire.Fixed("1E+100000000"), 3)]
        # The largest that the limit lets through, exactly.
        half = MOST_DIGITS // 2 - 1
        long = wire.Fixed("7" * (MOST_DIGITS - 1))
        computed = [(("add", wire.Fixed(f"1E+{MOST_DIGITS - 1}"), 1), "1" + "0" * (MOST_DIGITS - 2) + "1"),
                    (("square", wire.Fixed(f"1E+{half}")), "1" + "0" * (half - 1) + "2" + "0" * (half - 1) + "1"),
                    (("divide", long, wire.Fixed(long)), "1")]
        with wire.Peer(wire.connect(self.environment.address)) as sender:
            for method, *arguments in refused:
                self.assertEqual(sender.call("/Sums", method, *arguments), [None], method)
                self.assert_served()
            self.assertEqual(sender.call("/Sums", "nearby", wire.Fixed("1E+1000000000")), [None])
            for (method, *arguments), digits in computed:
                self.assertTrue(sender.call("/Sums", method, *arguments) == [wire.Fixed(digits)], method)
        # The comparison's first sum ends its thread.
        self.assertEqual(self.environment.count("Too many digits"), len(refused) + 1)
        self.assertEqual(self.environment.count("refused the fixed-point result"), len(refused) + 1)
        self.assert_served()

    def test_vaultd_refuses_a_database_cut_short(self):
        self.start_environment()
        vaultd = self.environment.start_vaultd()
        database = self.dir / "objects.zdb"
        names = [f"object{number}" for number in range(200)]
        with wire.Peer(wire.connect(self.environment.address)) as client:
            for name in names:
                self.assertEqual(client.call(services.VAULT, "saveObject", name, bytes(4) + os.urandom(4096)), [0])
            os.truncate(database, database.stat().st_size // 2)
            # Every read would reach past the end of the file, or might.
            self.assertEqual(client.call(services.VAULT, "restoreObject", names[-1]), [])
            self.assertEqual(client.call(services.VAULT, "restoreObject", names[0]), [])
            self.assertEqual(client.call(services.VAULT, "saveObject", "more", bytes(8)), [-1])
        self.assertIn("the file is shorter than its last page", vaultd.output())
        self.assertEqual(vaultd.stop(), 0)

        restarted = harness.run(harness.program("vaultd"), self.environment.address, database.name, cwd=self.dir)
        self.assertEqual(restarted.returncode, 4, restarted.stderr)
        self.assertIn("the file is shorter than its last page", restarted.stderr)
        self.assert_served()

    def test_spawnhost_runs_only_what_it_promises(self):
        self.start_environment()
        spawnhost = self.environment.start_spawnhost()
        with wire.Peer(wire.connect(self.environment.address)) as client, wire.Listener() as streams:
            for arguments in (["/bin/true"] * 128, [1, 2], ["/bin/true\0/bin/false"], []):
                self.assertEqual(client.call(services.SPAWNER, "createProcess", streams.address + ",c", arguments,
                                             None, {"EXEC_ID": 7}), [-1, 7])
        self.assertNotIn("wait for accept", spawnhost.output())
        self.assert_served()

    def test_what_one_client_registers_and_logs_is_bounded(self):
        self.start_environment()
        self.assert_served()
        before = self.footprint()
        printed = len(self.environment.output())
        with wire.Peer(wire.connect(self.environment.address)) as client:
            def register(name):
                client.send(client.remote_oid, "createTemporaryObject", ["AnyClass", None, name, client.oid],
                            sender=None)

            for number in range(LONG_NAMES):
                register(f"/{number}".ljust(1 << 20, "n"))
            register("/".ljust(LONGEST_NAME + 1, "n"))
            register("/".ljust(LONGEST_NAME, "n"))
            for number in range(MANY_SERVICES):
                register(f"/Service{number}")
            self.assertEqual(client.call("/Sums", "add", 2, 3), [5])
            self.environment.await_output(f"service /Service{MANY_SERVICES - 1} refused")
            output = self.environment.output()
            self.assertEqual(output.count("... refused: the name is longer than 511 bytes\n"), LONG_NAMES + 1)
            self.assertIn(f"service /{'n' * (LONGEST_NAME - 1)} registered\n", output)
            self.assertIn(f"service /Service{MOST_SERVICES - 2} registered\n", output)
            self.assertIn(f"service /Service{MOST_SERVICES - 1} refused: the client holds", output)
            self.assertEqual(output.count(" registered\n"), MOST_SERVICES)
            self.assertEqual(output.count(f" refused: the client holds {MOST_SERVICES} services\n"),
                             MANY_SERVICES + 1 - MOST_SERVICES)
        self.environment.await_output(" withdrawn\n", MOST_SERVICES)
        self.assertLess(len(self.environment.output()) - printed, (LONG_NAMES + 2 * MANY_SERVICES) * 600)
        self.assert_served()
        self.assert_level(before, f"{LONG_NAMES} names of 1 MiB and {MANY_SERVICES} services")
