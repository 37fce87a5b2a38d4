"""A stop request while a client program waits for a frame of which only part of the header has come."""

import signal
import struct

import harness
import services
from client_case import ClientCase

# A stop takes effect at once; this is far above that, and far below the wait for a body.
STOP_SECONDS = 20


class PartialHeader(ClientCase):
    PROGRAM = "vaultd"  # the others are started by name

    def start_program(self, name, *words):
        return self.enterContext(services.Process(self.dir, harness.program(name), *words))

    def vaultd(self):
        process = self.start_program("vaultd", self.address, "objects.zdb")
        peer = self.accept()
        peer.send(peer.receive().sender, "reply", [None])
        self.assertEqual(peer.receive().method, "databaseConnected")
        return process, peer

    def spawnhost(self):
        process = self.start_program("spawnhost", self.address)
        peer = self.accept()
        peer.receive()
        # Bytes that are there before the wait are read at once, without the line that the test awaits.
        process.await_output("  wait requestReady=")
        return process, peer

    def perform_call(self):
        process = self.start_program("performCall", self.address, "/Shop", "order")
        peer = self.accept()
        peer.receive()
        return process, peer

    def test_a_stop_ends_the_wait_for_the_rest_of_a_header(self):
        cases = ((self.vaultd, 0, "closing database"), (self.spawnhost, 0, "back from wait requestReady=1"),
                 (self.perform_call, 255, "ZEMapi acl="))
        for serve, status, text in cases:
            for length in (1, 2, 3):
                with self.subTest(serve.__name__, length=length):
                    process, peer = serve()
                    peer.socket.sendall(struct.pack(">I", 100)[:length])
                    if serve == self.spawnhost:
                        process.await_output(text)
                    process.popen.send_signal(signal.SIGTERM)
                    self.assertEqual(process.popen.wait(STOP_SECONDS), status, process.output())
                    self.assertIn(text, process.output())
                    self.assertNotIn("error, rc=", process.output())
                    peer.close()
