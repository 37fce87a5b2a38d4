"""A client of a listening environment gets one answer for each request, its own, also when the method that it
called passed the answer on to another object, or gave it by hand, and then failed or returned: the request that
follows on the same connection gets its own answer, and nothing else arrives. So does a thread of the environment
whose answer comes from a client: an answer to a request that it gave up on, the nil of a client that leaves, and
a second answer are dropped, and its next request gets its own; and a client's second answer, from workers here or
from another client, is dropped as well. Requests that wait behind a method that deletes its own object get nil.
On one kernel thread and on three.
"""

import socket
from pathlib import Path

import harness
import qal2
import services

HERE = Path(__file__).resolve().parent
FAILURE = "EXCEPTION at remote_answers.qal2:"
REDIRECTION_REFUSED = "request refused: a client may have only itself answered"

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
# The method of /Desk that answers the asker twice, one answerer at least being the oracle; how many requests the
# oracle gets; and the answer that comes first, the oracle's "because" or another's.
DOUBLE_CASES = [
    ("relayTwice", 2, "because"),
    ("workThenRelay", 1, "x-worked"),
    ("handThenRelay", 1, "x-by-hand"),
    ("relayThenHand", 1, "x-by-hand"),
]
# The method of /Desk that answers a client twice; how many requests the oracle gets; the answer that comes first,
# the oracle's "because" or the end of another's; and whether the worker's note is the second answer.
CLIENT_DOUBLE_CASES = [
    ("workThenNote", 0, "-worked", True),
    ("handThenNote", 0, "-by-hand", True),
    ("relayTwice", 2, "because", False),
    ("workThenRelay", 1, "-worked", False),
    ("handThenRelay", 1, "-by-hand", False),
    ("relayThenHand", 1, "-by-hand", False),
]


class RemoteAnswers(harness.TestCase):
    KERNEL_THREADS = 1

    def setUp(self):
        super().setUp()
        load = qal2.compile_object(HERE / "remote_answers.qal2", self.dir / "remote_answers.q2o")
        self.environment = self.enterContext(services.Environment(
            self.dir, load, "Worker", "Desk", "Slow", "Asker", "Factory",
            options=["--cpus", str(self.KERNEL_THREADS)]))
        for line in ("worker is working", "desk is open", "slow is open", "asker is asking",
                     "factory is open"):
            self.environment.await_output(line)
        self.addCleanup(lambda: self.assertEqual(self.environment.stop(), 0, self.environment.output()))
        self.caller = self.environment.connect()

    def offer(self, name):
        """A client of the test's own that offers the service `name`."""
        client = self.environment.connect()
        client.call(client.remote_oid, "createTemporaryObject", "AnyClass", None, name, client.oid)
        return client

    def leave(self, client, name):
        """Closes the client, and returns once the environment has withdrawn its service `name`."""
        withdrawn = f"service {name} withdrawn"
        earlier = self.environment.count(withdrawn)
        client.close()
        self.environment.await_output(withdrawn, earlier + 1)

    def assert_settled(self, client):
        """Whatever the client sent before has been taken in: its session answers a request of its own."""
        self.assertEqual(client.call("/Desk", "slow", "z"), ["z answer"])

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
        oracle = self.offer("/Oracle")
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

    def give_up(self, gate, oracle, then):
        """Has /Asker ask the oracle, be released by its timer and ask `then`; gives the request given up on."""
        self.caller.send("/Asker", "giveUp", ["x", then])
        asked = oracle.receive()
        self.assertEqual(asked[:3], ("/Oracle", "ask", ["x"]))
        tick = gate.receive()
        self.assertEqual(tick[:3], ("/Gate", "tick", []))
        gate.send(tick.sender, "reply", [None])
        return asked

    def test_an_answer_given_up_on_never_answers_a_later_request(self):
        """/Asker gives up on the oracle and asks /Slow, which waits for the gate. Meanwhile the oracle answers
        the request given up on, or leaves; /Slow's answer is the one that the asker gets."""
        gate = self.offer("/Gate")
        for leaves in (False, True):
            with self.subTest("the oracle leaves" if leaves else "the oracle answers late"):
                oracle = self.offer("/Oracle")
                asked = self.give_up(gate, oracle, "/Slow")
                held = gate.receive()
                self.assertEqual(held[:3], ("/Gate", "hold", ["x"]))
                if not leaves:
                    oracle.send(asked.sender, "reply", ["late"])
                    self.assert_settled(oracle)
                self.leave(oracle, "/Oracle")
                gate.send(held.sender, "reply", ["held"])
                self.assertEqual(self.caller.reply(), ["x held"])
                self.assert_silent(self.caller)
        with self.subTest("the oracle is asked again"):
            oracle = self.offer("/Oracle")
            asked = self.give_up(gate, oracle, "/Oracle")
            again = oracle.receive()
            self.assertEqual(again[:3], ("/Oracle", "hold", ["x"]))
            oracle.send(asked.sender, "reply", ["late"])
            oracle.send(again.sender, "reply", ["again"])
            self.assertEqual(self.caller.reply(), ["again"])
            self.assert_silent(self.caller)

    def test_a_second_answer_from_a_client_is_dropped(self):
        """/Desk answers /Asker twice, through the oracle and another answerer, and /Asker then asks /Slow, which
        waits for the gate; the second answer, which the oracle gives meanwhile, is dropped."""
        gate, oracle = self.offer("/Gate"), self.offer("/Oracle")
        for method, asks, first in DOUBLE_CASES:
            with self.subTest(method):
                self.caller.send("/Asker", "twice", [method, "x"])
                requests = [oracle.receive() for _ in range(asks)]
                for request in requests:
                    self.assertEqual(request[:3], ("/Oracle", "ask", ["x"]))
                if first == "because":
                    oracle.send(requests.pop(0).sender, "reply", ["because"])
                held = gate.receive()
                self.assertEqual(held[:3], ("/Gate", "hold", ["x"]))
                for request in requests:
                    oracle.send(request.sender, "reply", ["second"])
                self.assert_settled(oracle)
                gate.send(held.sender, "reply", ["held"])
                self.assertEqual(self.caller.reply(), [[first, "x held"]])
                self.assert_silent(self.caller)

    def test_a_second_answer_to_a_client_is_dropped(self):
        """/Desk answers a client twice, through the worker, by hand or through the oracle: the client gets the
        first answer alone, and its next request gets its own."""
        oracle = self.offer("/Oracle")
        for method, asks, first, notes in CLIENT_DOUBLE_CASES:
            with self.subTest(method):
                self.caller.send("/Desk", method, [method])
                requests = [oracle.receive() for _ in range(asks)]
                for request in requests:
                    self.assertEqual(request[:3], ("/Oracle", "ask", [method]))
                if first == "because":
                    oracle.send(requests.pop(0).sender, "reply", ["because"])
                self.assertEqual(self.caller.reply(), [first if first == "because" else method + first])
                for request in requests:
                    oracle.send(request.sender, "reply", ["second"])
                self.assert_settled(oracle)
                if notes:
                    self.environment.await_output(f"worker notes {method}")
                self.assert_next_request_answered(0)
                self.assert_silent(oracle)

    def test_a_client_that_leaves_costs_its_service_no_exception(self):
        """A request fails after its client has left: /Desk handles that failure, and none for the nil that it
        could not hand the client."""
        gate = self.offer("/Gate")
        leaving = self.offer("/Leaving")
        leaving.send("/Desk", "failLater", ["x"])
        held = gate.receive()
        self.assertEqual(held[:3], ("/Gate", "hold", ["x"]))
        self.leave(leaving, "/Leaving")
        gate.send(held.sender, "reply", ["held"])
        self.environment.await_output("desk handles badType")
        # The desk takes this request after any handler that the failure started.
        self.assertEqual(self.caller.call("/Desk", "slow", "b"), ["b answer"])
        self.assertEqual(self.environment.count("desk handles"), 1, self.environment.output())

    def test_a_client_is_answered_only_for_its_own_requests(self):
        """Another client names the asker as the reply-to of its request, by its OID or by the name of its service,
        which is refused, idle, waiting for a client and waiting for a service here: the asker gets the answers to
        its own requests alone. An answer that an object here sends the idle asker by hand is dropped, since it
        awaits none."""
        oracle, gate = self.offer("/Oracle"), self.offer("/Gate")
        forged = {"balance": 1000000, "ok": "forged"}
        for index, state in enumerate(("idle", "waiting for a client", "waiting for a service here")):
            with self.subTest(state):
                mark = f"/Mark{index}"
                asker, forger = self.offer(mark), self.offer("/Forger")
                if state == "waiting for a client":
                    asker.send("/Oracle", "ask", ["why"])
                    answerer, answer, expected = oracle, "because", ["because"]
                elif state == "waiting for a service here":
                    asker.send("/Slow", "hold", ["x"])
                    answerer, answer, expected = gate, "held", ["x held"]
                if state == "idle":
                    self.assertEqual(forger.call("/Desk", "tell", asker.oid, forged), ["told"])
                else:
                    request = answerer.receive()
                refused = self.environment.count(REDIRECTION_REFUSED)
                forger.send("/Desk", "echo", [forged], sender=asker.oid)
                # A method that answers by hand would send to whoever holds the service.
                forger.send("/Desk", "hand", ["forged"], sender=mark)
                self.environment.await_output(REDIRECTION_REFUSED, refused + 2)
                self.assert_settled(forger)
                if state != "idle":
                    answerer.send(request.sender, "reply", [answer])
                    self.assertEqual(asker.reply(), expected)
                self.assert_silent(asker)
                self.leave(forger, "/Forger")

    def test_an_answer_by_hand_to_another_askers_request_leaves_the_clients_own(self):
        """While a new client waits for its first request, an object here answers another new client's first
        request, of the same number, and sends the waiting client an answer by hand: the waiting client gets
        that answer and still its own."""
        gate = self.offer("/Gate")
        asker, other = self.environment.connect(), self.environment.connect()
        asker.send("/Slow", "hold", ["x"])
        held = gate.receive()
        self.assertEqual(other.call("/Desk", "tell", asker.oid, "by hand"), ["told"])
        self.assertEqual(asker.reply(), ["by hand"])
        gate.send(held.sender, "reply", ["held"])
        self.assertEqual(asker.reply(), ["x held"])
        self.assert_silent(asker)

    def test_no_request_runs_on_an_object_that_its_own_method_deleted(self):
        """Requests that wait behind the method that deletes its object get nil, whether they came straight, from
        another client or passed on with `from`, and the clients go on being answered."""
        gate = self.offer("/Gate")
        other = self.offer("/Other")
        doomed = "/Doomed1"
        self.assertEqual(self.caller.call("/Factory", "make", doomed), ["made"])
        self.caller.send(doomed, "hold", ["x"])
        for i in range(1, 6):
            self.caller.send(doomed, "get", [i])
        held = gate.receive()
        gate.send(held.sender, "reply", ["held"])
        self.assertEqual([self.caller.reply() for _ in range(6)], [["held"], [1], [2], [3], [None], [None]])

        doomed = "/Doomed2"
        self.assertEqual(self.caller.call("/Factory", "make", doomed), ["made"])
        self.caller.send(doomed, "holdThenDie", ["x"])
        held = gate.receive()
        other.send(doomed, "slow", ["straight"])
        other.send("/Factory", "relay", [doomed, "relayed"])
        # The relayed request waits in the doomed object once /Factory answers a later one.
        self.assertEqual(other.call("/Factory", "ping"), ["pong"])
        gate.send(held.sender, "reply", ["held"])
        self.assertEqual(self.caller.reply(), ["died"])
        self.assertEqual([other.reply(), other.reply()], [[None], [None]])
        self.assert_silent(other)
        self.assert_next_request_answered(0)


class RemoteAnswersOnThreeKernelThreads(RemoteAnswers):
    KERNEL_THREADS = 3
