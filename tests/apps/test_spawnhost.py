import os
import re
import select
import signal
import socket
from pathlib import Path

import harness
import wire
from client_case import ClientCase
from services import SPAWNER

REPORT = "_noteProcessTerminated"


def read_to_end(connection):
    return b"".join(iter(lambda: connection.recv(4096), b""))


def state_of(pid):
    return Path(f"/proc/{pid}/stat").read_text().rpartition(") ")[2][0]


def signal_mask(pid, field):
    """The signals of a mask in /proc/PID/status, such as SigIgn."""
    mask = int(re.search(rf"^{field}:\s*(\w+)$", Path(f"/proc/{pid}/status").read_text(), re.M)[1], 16)
    return {number for number in signal.Signals if mask & (1 << (number - 1))}


class SpawnhostCase(ClientCase):
    PROGRAM = "spawnhost"

    def setUp(self):
        super().setUp()
        self.streams = self.enterContext(wire.Listener())

    def serve(self, *options):
        self.spawnhost = self.start(*options, self.address)
        return self.take_registration()

    def take_registration(self):
        self.peer = self.accept()
        return self.peer.receive()

    def create(self, *command, address=None, exec_id="id"):
        pid, echoed = self.peer.call(SPAWNER, "createProcess", (address or self.streams.address) + ",c",
                                     list(command), "/Watcher", {"EXEC_ID": exec_id})
        self.assertGreater(pid, 0)
        self.assertEqual(echoed, exec_id)
        return pid

    def accept_streams(self):
        """Standard input, output and error, and the start gate."""
        return [self.enterContext(self.streams.accept()) for _ in range(4)]

    def assert_report(self, pid, status):
        self.assertEqual(self.peer.receive()[:4], ("/Watcher", REPORT, [pid, status, "id"], self.peer.remote_oid))


class Children(SpawnhostCase):
    def setUp(self):
        super().setUp()
        self.serve()

    def test_streams_gate_and_a_report_while_idle(self):
        pid = self.create("/bin/cat")
        stdin, stdout, stderr, gate = self.accept_streams()
        stdin.sendall(b"echo")
        harness.wait_until(lambda: state_of(pid) == "S", "the child to wait")
        self.assertEqual(select.select([stdout], [], [], 0.2)[0], [])
        self.assertEqual(Path(f"/proc/{pid}/exe").resolve(), self.program)

        gate.sendall(b"go")
        self.assertEqual(wire.read_bytes(stdout, 16), b"write ready\necho")
        self.assertEqual(sorted(os.listdir(f"/proc/{pid}/fd")), ["0", "1", "2", "3"])
        self.assertIn(signal.SIGPIPE, signal_mask(pid, "SigIgn"))
        stdin.close()
        self.assert_report(pid, 0)
        self.assertEqual((read_to_end(stdout), read_to_end(stderr)), (b"", b"wait for accept\n"))
        self.assertEqual(self.spawnhost.count("wait for accept\n"), 2)
        self.assertIn(f"pid {pid} died, status=0\n", self.spawnhost.output())

    def test_status_words(self):
        count_arguments = ["/bin/sh", "-c", "exit $#", "name"]
        cases = [
            (["/bin/sh", "-c", "exit 7"], 7 << 8), (["/bin/sh", "-c", "kill -9 $$"], 9),
            (count_arguments + ["a"] * 123, 123 << 8), (["/absent"], 3 << 8), (["true"], 3 << 8),
        ]
        for command, status in cases:
            with self.subTest(command[:6]):
                pid = self.create(*command)
                self.accept_streams()[-1].close()
                self.assert_report(pid, status)

    def test_address_that_does_not_connect(self):
        for address in (self.refusing_address(), "nonsense", "tcp:" + "a" * 300):
            self.assert_report(self.create("/bin/true", address=address), 2 << 8)
            self.assertIn(f"open of socket to {(address + ',c')[:254]}b failed...\n", self.spawnhost.output())

    def test_a_signal_at_the_gate_ends_the_child_and_not_the_wait(self):
        for number in (signal.SIGTERM, signal.SIGINT):
            pid = self.create("/bin/true")
            self.accept_streams()
            os.kill(pid, signal.SIGCHLD)
            os.kill(pid, number)
            self.assert_report(pid, number)

    def test_bad_requests_leave_it_serving(self):
        bad_address, bad_list = "bad type for listen address\n", "bad type for process arg list\n"
        cases = [
            ([7, 7, None, {"EXEC_ID": [1]}], [1], bad_address), (["address", "/bin/true", None, {}], None, bad_list),
            (["address"], None, bad_list), ([None, [], None, "no assoc"], "no assoc", bad_address),
            ([], None, bad_address), (None, None, bad_address), ("text", "text", bad_address),
            ({"a": 1}, None, bad_address), (["address", {"0": "/bin/true"}, None, {}], None, bad_list),
            # What cannot run as given: no path, too many strings, gaps, other values, NUL bytes.
            (["address", [], None, {}], None, "empty process arg list\n"),
            (["address", ["/bin/true"] * 128, None, {}], None, "more than 127 strings in the process arg list\n"),
            (["address", [1, 2], None, {}], None, "bad type in the process arg list\n"),
            (["address", ["/bin/true", 5], None, {}], None, "bad type in the process arg list\n"),
            (["address", ["/bin/true", wire.GAP, "b"], None, {}], None, "gap in the process arg list\n"),
            (["address", ["/bin/true\0x"], None, {}], None, "NUL byte in the process arg list\n"),
            (["address", ["/bin/echo", "a\0b"], None, {}], None, "NUL byte in the process arg list\n"),
            (["addr\0ess", ["/bin/true"], None, {}], None, "NUL byte in the listen address\n"),
        ]
        for method in ("reply", "createprocess", 7, None):
            self.peer.send(SPAWNER, method, [])
        messages = {message for _, _, message in cases}

        def refusals():
            return sum(self.spawnhost.count(message) for message in messages)

        for arguments, exec_id, message in cases:
            with self.subTest(arguments):
                earlier = self.spawnhost.count(message), refusals()
                self.peer.send(SPAWNER, "createProcess", arguments)
                self.assertEqual(self.peer.reply(), [-1, exec_id])
                self.assertEqual((self.spawnhost.count(message) - 1, refusals() - 1), earlier)

    def test_a_thousand_children_leave_nothing_behind(self):
        descriptors = self.spawnhost.descriptor_count()
        request = [self.streams.address + ",c", ["/bin/true"], "/Watcher"]
        at_once = 5
        for batch in range(1000 // at_once):
            for exec_id in range(at_once):
                self.peer.send(SPAWNER, "createProcess", request + [{"EXEC_ID": [batch, exec_id]}])
            for _ in range(4 * at_once):
                with self.streams.accept() as stream:
                    stream.shutdown(socket.SHUT_WR)
            running = {}
            for _ in range(2 * at_once):
                _, method, (pid, *rest), *_ = self.peer.receive()
                if method == REPORT:
                    self.assertEqual(rest, [0, running.pop(pid)])
                else:
                    [running[pid]] = rest
            self.assertEqual(running, {})
        pid = self.spawnhost.pid
        self.assertEqual(Path(f"/proc/{pid}/task/{pid}/children").read_text(), "")
        self.assertEqual(self.spawnhost.descriptor_count(), descriptors)
        self.assertEqual(self.spawnhost.stop(), 0)


class Cycles(SpawnhostCase):
    def test_registration_and_option_lines(self):
        registration = self.serve("+d", "methods", "-s", "-r", "0x10", "-r", "010", "-r", "x", "--name", "/Mine")
        oid = self.peer.remote_oid
        self.assertEqual(registration[:4], (self.peer.oid, "createTemporaryObject",
                                            ["RegisterTemporaryService", None, "/Mine", oid], oid))
        self.spawnhost.await_output("  wait requestReady=0\n")
        self.spawnhost.stop()
        self.assert_ends(self.spawnhost, 0, "arg: +d\narg: methods\nZEMdebugFlag=130\n"
                         "retryConn: 16\nretryConn: 8\nretryConn: 0\n",
                         'ZEMspawnhost: debugFlag=0 method=string "createTemporaryObject"\n',
                         "  back from wait requestReady=0\n")
        self.assertNotIn("error, rc=", self.spawnhost.output())

    def test_stop_service_behind_another_request(self):
        self.serve("-r", "100")
        self.peer.socket.sendall(self.peer.frame(SPAWNER, "createProcess", []) +
                                 self.peer.frame(SPAWNER, "stopService", []))
        self.assertEqual(self.peer.reply(), [-1, None])
        self.assertRaises(ConnectionError, self.peer.receive)
        self.assert_ends(self.spawnhost, 0)
        self.assertNotIn("sleep:", self.spawnhost.output())

    def test_reconnects_and_reports_a_child_that_ended_in_between(self):
        identities = {self.serve("-r", "1").sender.words}
        pid = self.create("/bin/true")
        gate = self.accept_streams()[-1]
        for drops in range(1, 12):
            self.peer.close()
            if drops == 11:
                self.spawnhost.await_output("sleep: 1\n", drops)
                gate.close()
                harness.wait_until(lambda: state_of(pid) == "Z", "the child to end")
            identities.add(self.take_registration().sender.words)
        self.assert_report(pid, 0)
        self.assertEqual((len(identities), self.spawnhost.count("ZEMspawnhost: error, rc=2\n")), (12, 11))

    def test_a_negative_interval_pauses_briefly(self):
        first = self.serve("-r", "-1000").sender
        self.peer.close()
        self.spawnhost.await_output("sleep: -1000\n")
        self.assertNotEqual(self.take_registration().sender, first)
        self.assertEqual(self.spawnhost.stop(), 0)

    def test_only_a_stop_cuts_the_pause_short(self):
        self.serve("-r", "1000")
        self.peer.close()
        unconnected = self.start("-r", "1000", self.refusing_address())
        for process in (self.spawnhost, unconnected):
            process.await_output("sleep: 1000\n")
            process.popen.send_signal(signal.SIGCHLD)
            self.assertEqual(select.select([self.listener.socket], [], [], 0.2)[0], [])
            self.assertEqual(process.stop(), 0)
            self.assertEqual(process.count("ZEMapi acl="), 1)

    def test_without_retries(self):
        self.serve()
        self.peer.close()
        self.assert_ends(self.spawnhost, 0, "ZEMspawnhost: error, rc=2\nsleep: 0\n")
        for words in ([self.refusing_address()], ["--help", self.address], ["-x", self.address]):
            self.assert_ends(self.start(*words), 4, f"ZEMspawnhost:  could not connect to {words[0]},cb\nsleep: 0\n")

    def test_command_line(self):
        self.assert_usage([], ["--help"], ["-r"], ["-s"], ["-s", "+d"], ["--name", "n" * 128, self.address])
        self.assertIn("Execution Daemon version ", self.execute(self.program, "--version", status=1).stderr)
