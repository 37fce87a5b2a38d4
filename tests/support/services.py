"""Starts a listening stand-in environment and its client programs in the background.

    with services.Environment(directory, load_line, "Shop") as environment:
        vaultd = environment.start_vaultd()
        environment.perform_call("/Shop", "order", "tea")
        vaultd.stop()

Whatever still runs at the end of the block is killed.
"""

import contextlib
import os
import re
import signal
import subprocess
import tempfile
from pathlib import Path

import harness
import wire

VAULT = "/PersistentObjectDatabase"
SPAWNER = "/ExecProcess"


class Process:
    """A command that runs in `directory`, with both output streams in one file there."""

    def __init__(self, directory, *command, env=None, **options):
        log, name = tempfile.mkstemp(".log", Path(command[0]).name + "-", directory)
        self.log = Path(name)
        with open(log, "wb") as output:
            self.popen = subprocess.Popen([str(word) for word in command], cwd=directory,
                                          env={**os.environ, **(env or {})}, stdin=subprocess.DEVNULL,
                                          stdout=output, stderr=output, **options)
        self.pid = self.popen.pid

    def output(self):
        return self.log.read_text(errors="replace")

    def count(self, text):
        return self.output().count(text)

    def await_output(self, text, times=1):
        """Fails at once when the process ends without having written the text that often."""

        def appeared():
            ended = self.popen.poll() is not None
            found = self.count(text) >= times
            assert found or not ended, f"ended without {text!r}:\n{self.output()}"
            return found

        harness.wait_until(appeared, repr(text))

    def wait(self):
        """The exit status, or minus the signal that ended it."""
        try:
            return self.popen.wait(harness.PATIENCE_SECONDS)
        except subprocess.TimeoutExpired:
            raise harness.gave_up(f"{Path(self.popen.args[0]).name} to end") from None

    def stop(self, signal_number=signal.SIGTERM):
        self.popen.send_signal(signal_number)
        return self.wait()

    def descriptor_count(self):
        return len(os.listdir(f"/proc/{self.pid}/fd"))

    def status_kb(self, field):
        """A size of the process's memory, such as "VmRSS", in kB."""
        status = Path(f"/proc/{self.pid}/status").read_text()
        return int(next(line for line in status.splitlines() if line.startswith(field + ":")).split()[1])

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop(signal.SIGKILL)


class Environment(Process):
    """The stand-in, which carries out the rc lines and then listens at `address`, on a free loopback port.

    The objects that the lines create may still be starting: await a line that they print.
    """

    def __init__(self, directory, *rc_lines, options=(), env=None, **process_options):
        self.directory = Path(directory)
        rc_file = self.directory / "environment.rc"
        rc_file.write_text("\n".join([*rc_lines, "Listen tcp:127.0.0.1:0", ""]))
        super().__init__(directory, harness.STANDIN, *options, rc_file, env=env, **process_options)
        self._clients = contextlib.ExitStack()
        self.await_output("listening on ")
        self.address = re.search(r"listening on (\S+)", self.output())[1]

    def start_vaultd(self, database="objects.zdb", options=()):
        """`options` go before the address, as the credentials do."""
        return self._start_service(VAULT, "vaultd", *options, self.address, database)

    def start_spawnhost(self, *options):
        return self._start_service(SPAWNER, "spawnhost", *options, self.address)

    def _start_service(self, name, program, *arguments):
        """Returns when the service is registered. An earlier one of that name must have ended."""
        registered = f"service {name} registered"
        earlier = self.count(registered)
        self.await_output(f"service {name} withdrawn", earlier)
        process = self._clients.enter_context(Process(self.directory, harness.program(program), *arguments))
        self.await_output(registered, earlier + 1)
        return process

    def perform_call(self, *words, options=()):
        return harness.run(harness.program("performCall"), *options, self.address, *words)

    def connect(self, *credential_options):
        """A client of the test's own, which sees the replies."""
        return self._clients.enter_context(wire.Peer(wire.connect(self.address), *credential_options))

    def __exit__(self, *_):
        self._clients.close()
        super().__exit__()
