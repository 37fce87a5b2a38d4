"""Finds the built programs and runs them, for tests and benchmarks that work from outside.

CTest sets the environment. By hand, from a test's folder:
    ORBEL_BUILD_DIR=/path/to/build PYTHONPATH=/path/to/tests/support python3 -m unittest test_NAME
"""

import os
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

SOURCE_DIR = Path(__file__).resolve().parents[2]
BUILD_DIR = Path(os.environ.get("ORBEL_BUILD_DIR", SOURCE_DIR / "build")).resolve()
STANDIN = BUILD_DIR / "standin" / "orbel"
CXX = os.environ.get("ORBEL_CXX", "g++")
SANITIZER_FLAGS = os.environ.get("ORBEL_SANITIZER_FLAGS", "").split()

# How many times slower the build runs than an optimised one, as CTest says: the sanitizers' builds are.
SLOWDOWN = float(os.environ.get("ORBEL_TIMEOUT_FACTOR", "1"))

# A few times the longest honest wait on a loaded machine, so that a hang fails in seconds and says what it
# waited for. One event, reply or end of a process comes within a second or two.
PATIENCE_SECONDS = 10 * SLOWDOWN

# A program run to its end. The longest, building a module with the C++ compiler, takes some seconds.
RUN_SECONDS = 40 * SLOWDOWN

# A sanitizer's report must not pass for a program's own failing status.
for _variable in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS"):
    os.environ.setdefault(_variable, "exitcode=99")


def program(name):
    """The path of one of the installed programs in the build tree."""
    return BUILD_DIR / "bin" / name


def run(*command, env=None, text=True, **options):
    """Runs a command to its end and captures its output. env adds to the current environment."""
    if "input" not in options:
        options.setdefault("stdin", subprocess.DEVNULL)
    options.setdefault("stdout", subprocess.PIPE)
    options.setdefault("stderr", subprocess.PIPE)
    options.setdefault("timeout", RUN_SECONDS)
    try:
        return subprocess.run([str(word) for word in command], env={**os.environ, **(env or {})}, text=text,
                              errors="replace" if text else None, **options)
    except subprocess.TimeoutExpired:
        raise gave_up(f"{Path(command[0]).name} to end, {options['timeout']:g} s") from None


def wait_until(condition, what):
    """Polls until condition() gives something true, and returns that."""
    deadline = time.monotonic() + PATIENCE_SECONDS
    while not (result := condition()):
        if time.monotonic() > deadline:
            raise gave_up(what)
        time.sleep(0.005)
    return result


def gave_up(what):
    """The error of a wait that ran out. It is also written at once, since unittest reports a failure only
    at the end of its script, which the test's own time limit may cut short after a few such waits."""
    message = f"gave up waiting for {what}"
    print(message, file=sys.stderr, flush=True)
    _given_up.append(message)
    return TimeoutError(message)


_given_up = []  # the waits of this script that ran out


def kill_when_late(test, process, what, seconds=None):
    """Kills the process if it still runs after a wait's time, by default, so that a read of its output that
    would block for ever ends, and the test fails naming what it waited for. Lasts until the test's cleanup."""

    def expire():
        if process.poll() is None:
            gave_up(what)
            process.kill()

    timer = threading.Timer(seconds or PATIENCE_SECONDS, expire)
    timer.start()
    test.addCleanup(timer.cancel)


class TestCase(unittest.TestCase):
    """A test with a directory of its own, self.dir, in which its commands run."""

    maxDiff = None

    def run(self, result=None):
        """A case that gave up waiting ends its script: the program under test hangs, and each other case
        would wait as long, until the script's own limit cut them all short."""
        waits = len(_given_up)
        outcome = super().run(result)
        if len(_given_up) > waits and result is not None:
            print("\nthe script's other cases are left out", file=sys.stderr, flush=True)
            result.stop()
        return outcome

    def setUp(self):
        self.dir = Path(self.enterContext(tempfile.TemporaryDirectory())).resolve()

    def write(self, name, content):
        """Creates a file from text or bytes and gives its path."""
        path = self.dir / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(content.encode() if isinstance(content, str) else content)
        return path

    def execute(self, *command, status=0, **options):
        """Like run(), and requires the exit status."""
        result = run(*command, **{"cwd": self.dir, **options})
        self.assertEqual(result.returncode, status, f"{command}\n{result.stdout}\n{result.stderr}")
        return result
