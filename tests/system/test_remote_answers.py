"""A client of a listening environment gets one answer for each request, its own, also when the method that it
called passed the answer on to another object, or gave it by hand, and then failed or returned: the request that
follows on the same connection gets its own answer, and nothing else arrives. On one kernel thread and on three.
"""

import socket
from pathlib import Path

import harness
import qal2
import services

HERE = Path(__file__).resolve().parent
FAILURE = "EXCEPTION at remote_answers.qal2:"

# How long a stray second answer is waited for: it would follow the first within milliseconds.
STRAY_SECONDS = 0.5 * harness.SLOWDOWN

# The method of /Desk, the answer that the worker or the method itself gives, and whether the method fails.
LOCAL_CASES = [
    ("forward", "a-worked", True),
    ("hand", "a-by-hand", True),
    ("handThenReturn", "a-by-hand", False),
    ("forwardThenReturn", "a-late", False),
]
# The method of /Desk that passes the answer on to the oracle client, and whether it asks the oracle more first.
ORACLE_CASES = [("relay", False), ("relayThenWait", True)]


class RemoteAnswers(harness.TestCase):
    KERNEL_THREADS = 1

    def setUp(self):
        super().setUp()
        load = qal2.compile_object(HERE / "remote_answers.qal2", self.dir / "remote_answers.q2o")
        self.environment = self.enterContext(services.Environment(
            self.dir, load, "Worker", "Desk", options=["--cpus", str(self.KERNEL_THREADS)]))
        for line in ("worker is working", "desk is open"):
            self.environment.await_output(line)
        self.addCleanup(lambda: self.assertEqual(self.environment.stop(), 0, self.environment.output()))
        self.caller = self.environment.connect()

    def assert_silent(self, peer):
        """No further frame reaches the client within a short wait."""
        peer.socket.settimeout(STRAY_SECONDS)
        try:
            arrived = peer.socket.recv(1, socket.MSG_PEEK)
        except TimeoutError:
            return
        finally:
            peer.socket.settimeout(harness.PATIENCE_SECONDS)
        self.fail(f"a further frame arrived: {peer.receive()}" if arrived else "the connection closed")

    def assert_next_request_answered(self, failures):
        """The method failed as often as it should have, and the caller's next request gets its own answer."""
        self.environment.await_output(FAILURE, failures)
        self.assert_silent(self.caller)
        self.assertEqual(self.caller.call("/Desk", "slow", "b"), ["b answer"])
        self.assert_silent(self.caller)
        self.assertEqual(self.environment.count(FAILURE), failures, self.environment.output())

    def test_an_answer_passed_on_or_given_by_hand_comes_once(self):
        failures = 0
        for method, answer, fails in LOCAL_CASES:
            with self.subTest(method):
                self.caller.send("/Desk", method, ["a"])
                self.assertEqual(self.caller.reply(), [answer])
                failures += fails
                self.assert_next_request_answered(failures)

    def test_an_answer_passed_on_to_another_client_comes_once(self):
        oracle = self.environment.connect()
        oracle.call(oracle.remote_oid, "createTemporaryObject", "AnyClass", None, "/Oracle", oracle.oid)
        for failures, (method, asks_more) in enumerate(ORACLE_CASES, 1):
            with self.subTest(method):
                self.caller.send("/Desk", method, ["why"])
                request = oracle.receive()
                self.assertEqual(request[:3], ("/Oracle", "ask", ["why"]))
                oracle.send(request.sender, "reply", ["because"])
                self.assertEqual(self.caller.reply(), ["because"])
                if asks_more:
                    more = oracle.receive()
                    self.assertEqual(more[:3], ("/Oracle", "hold", ["why"]))
                    oracle.send(more.sender, "reply", ["held"])
                self.assert_next_request_answered(failures)
                self.assert_silent(oracle)


class RemoteAnswersOnThreeKernelThreads(RemoteAnswers):
    KERNEL_THREADS = 3
