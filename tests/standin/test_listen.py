import signal
import time

import harness
import qal2
import services
import wire

SERVICE = """%include <ZEMcore.q2h>
%include <standin.q2h>
class Desk { } inherits from Object;
Desk:create() { registerService("/Desk", thisObject, 0); print("desk is open"); }
Desk:echo(any value) { return (value); }
Desk:ask(string service, any question) { any answer = send "ask"(question) to service; return (answer); }
Desk:tell(string service, any news) { send "tell"(news) to service from nil; return (0); }
Desk:open() { return (openDescriptor("tcp:127.0.0.1:0,l")); }
Desk:shutDown(any lastWords) { ZEMshutdown(); return (lastWords); }
Desk:nest(int levels) { array a; int i; for (i = 0; i < levels; i += 1) { array t; t[0] = a; a = t; } return (a); }
Desk:askNested(string service, int levels) {
  any question = call "nest"(levels);
  array both;
  both[0] = send "ask"(question) to service;
  both[1] = "went on";
  return (both);
}
"""
CONNECTIONS = 10


class Listen(harness.TestCase):
    def setUp(self):
        super().setUp()
        load = qal2.compile_object(self.write("desk.qal2", SERVICE), self.dir / "desk.q2o")
        self.environment = self.enterContext(services.Environment(self.dir, load, "Desk"))
        self.environment.await_output("desk is open")
        self.addCleanup(lambda: self.assertEqual(self.environment.stop(), 0, self.environment.output()))

    def offer(self, name):
        peer = self.environment.connect()
        peer.call(peer.remote_oid, "createTemporaryObject", "AnyClass", None, name, peer.oid)
        return peer

    def try_to_connect(self):
        try:
            return self.environment.connect()
        except ConnectionError:
            return None

    def test_calls_in_every_direction(self):
        oracle, caller = self.offer("/Oracle"), self.environment.connect()
        self.assertEqual(caller.call("/Desk", "echo", {"a": [1, b"\0"]}), [{"a": [1, b"\0"]}])
        for destination, arguments in (("/Oracle", ["why"]), ("/Desk", ["/Oracle", "why"])):
            caller.send(destination, "ask", arguments)
            request = oracle.receive()
            self.assertEqual((*request[:3], request.user), ("/Oracle", "ask", ["why"], "#client"))
            oracle.send(request.sender, "reply", ["because"])
            self.assertEqual(caller.reply(), ["because"])
        self.assertEqual(caller.call("/Desk", "open"), [-1])

    def test_only_the_client_that_was_asked_can_answer(self):
        oracle, caller, forger = self.offer("/Oracle"), self.environment.connect(), self.environment.connect()
        caller.send("/Desk", "ask", ["/Oracle", "why"])
        thread = oracle.receive().sender
        refused = 0
        for peer, destination in ((forger, thread), (forger, forger.remote_oid), (forger, None), (forger, "/Desk"),
                                  (caller, thread), (oracle, caller.oid)):
            with self.subTest(destination):
                peer.send(destination, "reply", ["forged"])
                refused += 1
                self.environment.await_output("WARNING reply refused: ", refused)
        # Nor can it have the oracle answer a question of its own to the waiting thread.
        for number in range(1, forger.remote_oid.words[0]):
            gateway = wire.Oid((number, *forger.remote_oid.words[1:]), {})
            with self.environment.connect() as intruder:
                intruder.send(gateway, "forwardMethodInvocation", ["/Oracle", "ask", ["forged"], thread])
                self.assertRaises(ConnectionError, intruder.receive)
        oracle.send(thread, "reply", ["because"])
        self.assertEqual(caller.reply(), ["because"])
        oracle.send(thread, "reply", ["again"])
        self.environment.await_output("WARNING reply refused: ", refused + 1)
        self.assertEqual(forger.call("/Desk", "echo", 1), [1])

    def test_a_request_that_reaches_nobody_disconnects_only_a_mere_caller(self):
        oracle = self.offer("/Oracle")
        for request in (("/Nobody", "echo", [1]), ("/Desk", "absent", []), (7, "echo", []), ("/Desk", 7, []),
                        ("/Desk", "echo", 7), (oracle.remote_oid, "createTemporaryObject", [])):
            with self.subTest(request), self.environment.connect() as caller:
                caller.send(*request)
                self.assertRaises(ConnectionError, caller.receive)
                oracle.send(*request)
                self.assertEqual(oracle.call("/Desk", "echo", 1), [1])
        for name in ("/Oracle", "/Desk"):
            self.assertRaises(ConnectionError, self.offer, name)

    def test_a_dead_service_releases_its_callers_and_its_name(self):
        caller = self.environment.connect()
        for deaths in range(1, 2 * CONNECTIONS):
            with self.offer("/Oracle") as oracle, self.environment.connect() as direct:
                caller.send("/Desk", "ask", ["/Oracle", "why"])
                direct.send("/Oracle", "ask", ["why"])
                oracle.receive()
                oracle.receive()
                oracle.close()
                self.assertEqual(caller.reply(), [None])
                self.assertRaises(ConnectionError, direct.receive)
            self.environment.await_output("service /Oracle withdrawn", deaths)
        self.assertEqual(caller.call("/Desk", "ask", "/Oracle", "why"), [None])
        # The dead client's object is found nowhere: by the route it had, or through its gateway. While the
        # gateway is still being taken down a send can also fail without a word, so it is sent again until
        # the environment says where the object is not.
        nowhere = ("Object not local, no route", "Proxy defined, but no instance in memory")
        def reports():
            return sum(self.environment.count(line) for line in nowhere)

        before = reports()

        def reported_after_a_send():
            caller.send(oracle.oid, "ask", [], sender=None)
            deadline = time.monotonic() + 0.5
            while time.monotonic() < deadline:
                if reports() > before:
                    return True
                time.sleep(0.05)
            return False

        harness.wait_until(reported_after_a_send, "a report that the dead client's object is nowhere")

    def test_a_value_too_deep_for_the_wire_answers_nil_and_fails_its_send(self):
        oracle, caller = self.offer("/Oracle"), self.environment.connect()
        nested = []
        for _ in range(3):
            nested = [nested]
        self.assertEqual(caller.call("/Desk", "nest", 3), [nested])
        self.assertEqual(caller.call("/Desk", "nest", 1500), [None])
        self.environment.await_output("ERROR reply cannot be encoded, answering nil at desk.qal2:")
        self.assertEqual(caller.call("/Desk", "askNested", "/Oracle", 1500), [[None, "went on"]])
        caller.send("/Desk", "askNested", ["/Oracle", 3])
        request = oracle.receive()
        self.assertEqual(request[:3], ("/Oracle", "ask", [nested]))
        oracle.send(request.sender, "reply", ["because"])
        self.assertEqual(caller.reply(), [["because", "went on"]])
        output = self.environment.output()
        for method in ("reply", "ask"):
            self.assertRegex(output, rf'EXCEPTION at desk.qal2:\d+ array {{\s*\[0\] = string "cannotEncode"\s*'
                                     rf'\[1\] = string "{method}"')
        self.assertNotIn("noSuchObject", output)

    def test_stalled_clients_hold_up_neither_others_nor_a_stop(self):
        self.offer("/Deaf")
        self.environment.connect().socket.sendall(wire.framed(bytes(32))[:20])
        self.enterContext(wire.connect(self.environment.address))
        caller = self.environment.connect()
        for _ in range(20):
            self.assertEqual(caller.call("/Desk", "tell", "/Deaf", bytes(100_000)), [0])
        self.assertEqual(self.environment.stop(signal.SIGINT), 0)
        self.assertRaises(ConnectionError, caller.receive)

    def test_a_reply_still_leaves_during_a_stop(self):
        self.assertEqual(self.environment.connect().call("/Desk", "shutDown", "farewell"), ["farewell"])
        self.assertEqual(self.environment.wait(), 0)

    def test_ten_connections_and_a_silent_one_holds_no_place(self):
        peers = [self.environment.connect() for _ in range(CONNECTIONS - 1)]
        silent = self.enterContext(wire.connect(self.environment.address))
        silent.sendall(b"\0")
        self.assertEqual(self.environment.perform_call("/Desk", "echo", "a").returncode, 0)
        peers.append(self.environment.connect())
        self.assertEqual(self.environment.perform_call("/Desk", "echo", "a").returncode, 2)
        wire.read_frame(silent)
        self.assertEqual(silent.recv(1), b"")
        self.assertEqual([peer.call("/Desk", "echo", 1) for peer in peers], [[1]] * CONNECTIONS)

        descriptors = self.environment.descriptor_count()
        for peer in peers:
            peer.socket.sendall(wire.framed(b"garbage"))
        harness.wait_until(lambda: self.environment.descriptor_count() <= descriptors - CONNECTIONS, "the closes")

    def test_addresses_that_cannot_listen(self):
        for address, reason in ((self.environment.address, "Address already in use"),
                                ("udp:127.0.0.1:0", "not a stream address"), ("nonsense", "not a stream address")):
            result = qal2.run("Listen tcp:127.0.0.1:0", f"Listen {address}")
            self.assertEqual(result.returncode, 1)
            self.assertIn(f"-:2: cannot listen on {address}: {reason}", result.stderr)
