import socket

import harness
import services
import wire


class ClientCase(harness.TestCase):
    """Plays the environment for the client program PROGRAM."""

    PROGRAM = None

    def setUp(self):
        super().setUp()
        self.program = harness.program(self.PROGRAM)
        self.listener = self.enterContext(wire.Listener())
        self.address = self.listener.address

    def start(self, *words, **options):
        return self.enterContext(services.Process(self.dir, self.program, *words, **options))

    def accept(self, *credential_options):
        return self.enterContext(wire.Peer(self.listener.accept(), *credential_options))

    def refusing_address(self):
        """A port that is taken, but on which nobody listens."""
        holder = self.enterContext(socket.socket())
        holder.bind(("127.0.0.1", 0))
        return f"tcp:127.0.0.1:{holder.getsockname()[1]}"

    def assert_ends(self, process, status, *texts):
        self.assertEqual(process.wait(), status, process.output())
        for text in texts:
            self.assertIn(text, process.output())

    def assert_usage(self, *command_lines):
        for words in command_lines:
            with self.subTest(words):
                self.assertIn(f"usage:  {self.program} [", self.execute(self.program, *words, status=1).stderr)
