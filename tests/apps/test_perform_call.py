import signal
from pathlib import Path

import services
import wire
from client_case import ClientCase


class PerformCall(ClientCase):
    PROGRAM = "performCall"

    def test_sends_its_words_and_takes_the_first_envelope_for_the_answer(self):
        process = self.start("+d", "log1", self.address, "/Shop", "order", "tea", "", "-s")
        peer = self.accept()
        self.assertEqual(peer.receive(), wire.Envelope("/Shop", "order", ["tea", "", "-s"], peer.remote_oid, {}, ""))
        self.assertIsNone(process.popen.poll())
        peer.send(peer.remote_oid, "anything", ["unseen"])
        self.assert_ends(process, 0, "import rc=0\n")
        self.assertNotIn("unseen", process.output())

    def test_nowait_names_no_sender_and_needs_no_answer(self):
        for option in ("--nowait", "-nowait"):
            process = self.start("-s", option, self.address, "/Shop", "close")
            self.assertEqual(self.accept().receive()[:4], ("/Shop", "close", [], None))
            self.assert_ends(process, 0)

    def test_closed_standard_streams_take_no_part_in_the_connection(self):
        for closing in ("<&-", ">&-", "2>&-", ">&- 2>&-", "<&- >&- 2>&-"):
            with self.subTest(closing):
                process = self.enterContext(services.Process(
                    self.dir, "sh", "-c", f'exec "$0" "$@" {closing}', self.program, "+d", "methods",
                    self.address, "/Shop", "order"))
                peer = self.accept()
                self.assertEqual(peer.receive()[:3], ("/Shop", "order", []))
                peer.send(peer.remote_oid, "reply", [0])
                self.assert_ends(process, 0)

    def test_methods_trace_shows_the_bytes_of_binary_strings(self):
        process = self.start("+d", "methods", self.address, "/Shop", "list")
        peer = self.accept()
        peer.receive()
        peer.send(peer.remote_oid, "reply", [[b"tea", b"A\nB\x00\xff", "text"]])
        self.assert_ends(process, 0)
        output = process.output()
        for shown in ('string "tea"', 'string "A\\12B\\0\\377"', 'string "text"'):
            self.assertIn(shown, output)
        self.assertNotIn("[binary data]", output)

    def test_no_answer(self):
        for end in (lambda: peer.close(), lambda: process.popen.send_signal(signal.SIGTERM)):
            process = self.start(self.address, "/Shop", "order")
            peer = self.accept()
            peer.receive()
            end()
            self.assert_ends(process, 255)

    def test_request_that_cannot_be_sent(self):
        process = self.start(self.address, "/Shop", "order", *["x" * 100_000] * 15)
        peer = self.accept()
        wire.read_bytes(peer.socket, 1)
        peer.close()
        self.assert_ends(process, 3, ':  could invoke method string "order"\n')

    def test_no_connection(self):
        for address in (self.refusing_address(), "nonsense", "tcp:" + "a" * 300):
            result = self.execute(self.program, address, "/Shop", "order", status=2)
            self.assertIn(f"{self.program}:  could not connect to {address[:252]},cb\n", result.stderr)

    def test_secret_is_used_and_gone_from_the_command_line(self):
        process = self.start("-domain", "public", "--secret", "sesame", self.address, "/Shop", "order")
        peer = self.accept("--domain", "public", "--secret", "sesame")
        peer.receive()
        self.assertIn(b"--secret" + bytes(8) + b"tcp:", Path(f"/proc/{process.pid}/cmdline").read_bytes())

        process = self.start("--domain", "public", "--secret", "wrong", self.address, "/Shop", "order")
        self.assertRaises(ConnectionError, self.accept, "--domain", "public", "--secret", "sesame")
        self.assert_ends(process, 2)

    def test_usage(self):
        self.assert_usage([], ["address", "/Shop"], ["-s", "address", "/Shop"], ["-s", "--nowait", "--secret"])
