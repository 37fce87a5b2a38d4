"""The rights of an OID of a stored object: an access list that the environment handed out works for the object's
whole life, through vaultd and a restart of the environment, and one that a client wrote grants nothing, also when
it came in while the object was away. Storing an object hands none of its lists out, and an OID that a client sent
stays a client's through the storage of its holder."""

from pathlib import Path

import harness
import qal2
import services
import wire

HERE = Path(__file__).resolve().parent
EVERYTHING = [wire.Uint32(1), {}]
# What makePermitEveryoneACL gives the boot user, who made the Box: anyone can guess it.
MADE = {"SystemBoot": EVERYTHING, "defaultUser": EVERYTHING}


class StoredRights(harness.TestCase):
    def setUp(self):
        super().setUp()
        self.load = qal2.compile_object(HERE / "stored_rights.qal2", self.dir / "stored_rights.q2o")

    def start(self, *rc_line):
        environment = services.Environment(self.dir, self.load, " ".join(rc_line))
        environment.await_output("store is open")
        environment.start_vaultd()
        return environment

    def assert_rights(self, environment, client, method, peek, poke):
        refusals = environment.count('Authorization failure on method="poke"')
        self.assertEqual(client.call("/Store", method, "peek"), [peek])
        self.assertEqual(client.call("/Store", method, "poke"), [poke])
        environment.await_output('Authorization failure on method="poke"', refusals + (poke is None))

    def assert_refused_to_client(self, environment, oid, method):
        """A client's own request that its OID does not allow reaches nobody, and the client is dropped."""
        with wire.Peer(wire.connect(environment.address)) as intruder:
            refusals = environment.count(f'Authorization failure on method="{method}"')
            intruder.send(oid, method, [])
            self.assertRaises(ConnectionError, intruder.receive)
            environment.await_output(f'Authorization failure on method="{method}"', refusals + 1)

    def assert_guess_refused(self, environment, client, guessed, narrowed):
        """The guessed list grants nothing, sent directly or through a holder; the narrowed OID peeks alone."""
        self.assert_refused_to_client(environment, guessed, "poke")
        self.assert_refused_to_client(environment, narrowed, "poke")
        self.assertEqual(client.call(narrowed, "peek"), ["peeked"])
        self.assertEqual(client.call("/Store", "carry", guessed, narrowed), [0])
        self.assert_rights(environment, client, "useCarried", None, None)
        self.assert_rights(environment, client, "useSpare", "peeked", None)

    def test_saving_an_object_issues_the_list_it_was_made_with_to_nobody(self):
        with self.start("Store", "make") as environment:
            client = environment.connect()
            narrowed = client.call("/Store", "grant")[0]
            guessed = wire.Oid(narrowed.words, MADE)
            self.assert_guess_refused(environment, client, guessed, narrowed)
            # Saved while it stays here, and saved again before it goes away and comes back.
            self.assertEqual(client.call("/Store", "store"), [0])
            self.assert_guess_refused(environment, client, guessed, narrowed)
            self.assertEqual(client.call("/Store", "away"), [0])
            self.assertEqual(client.call("/Store", "carry", guessed, narrowed), [0])
            self.assertEqual(client.call("/Store", "keep", guessed), [0])
            self.assertEqual(client.call("/Store", "back"), [0])
            self.assert_rights(environment, client, "useCarried", None, None)
            self.assert_rights(environment, client, "useSpare", "peeked", None)
            self.assert_rights(environment, client, "useKept", None, None)
            self.assert_rights(environment, client, "useBox", "peeked", "poked")
            self.assert_guess_refused(environment, client, guessed, narrowed)
            self.assertEqual(environment.stop(), 0, environment.output())

        with self.start("Store") as environment:
            client = environment.connect()
            self.assertEqual(client.call("/Store", "restore"), [0])
            self.assert_rights(environment, client, "useBox", "peeked", "poked")
            self.assert_rights(environment, client, "useHeld", "peeked", None)
            self.assert_guess_refused(environment, client, guessed, narrowed)
            self.assertEqual(environment.stop(), 0, environment.output())

    def test_a_list_that_a_client_sent_stays_a_clients_through_the_store(self):
        with self.start("Store", "make") as environment:
            client = environment.connect()
            narrowed = client.call("/Store", "grant")[0]
            guessed = wire.Oid(narrowed.words, MADE)
            self.assertEqual(client.call("/Store", "store"), [0])
            self.assertEqual(environment.stop(), 0, environment.output())

        # With the Box away, a client gives the Carrier the guessed list and the narrowed OID, and it is stored.
        with self.start("Store") as environment:
            client = environment.connect()
            self.assertEqual(client.call("/Store", "fetchCarrier"), [0])
            self.assertEqual(client.call("/Store", "carry", guessed, narrowed), [0])
            self.assertEqual(client.call("/Store", "storeCarrier"), [0])
            self.assertEqual(environment.stop(), 0, environment.output())

        for order in ("box last", "box first"):
            with self.subTest(order), self.start("Store") as environment:
                client = environment.connect()
                self.assertEqual(client.call("/Store", "restoreCarrier", order), [0])
                self.assert_rights(environment, client, "useCarried", None, None)
                self.assert_rights(environment, client, "useSpare", "peeked", None)
                self.assert_rights(environment, client, "useHeld", "peeked", None)
                self.assert_rights(environment, client, "useBox", "peeked", "poked")
                self.assertEqual(client.call(narrowed, "peek"), ["peeked"])
                self.assert_refused_to_client(environment, guessed, "poke")
                self.assertEqual(environment.stop(), 0, environment.output())

    def test_a_list_that_was_handed_out_keeps_its_rights_after_a_restart(self):
        with self.start("Store", "make") as environment:
            client = environment.connect()
            narrowed = client.call("/Store", "grant")[0]
            self.assertEqual(client.call(narrowed, "peek"), ["peeked"])
            self.assertEqual(client.call("/Store", "store"), [0])
            self.assert_rights(environment, client, "useHeld", "peeked", None)
            self.assertEqual(environment.stop(), 0, environment.output())

        with self.start("Store") as environment:
            client = environment.connect()
            self.assertEqual(client.call("/Store", "restore"), [0])
            self.assert_rights(environment, client, "useHeld", "peeked", None)
            self.assert_rights(environment, client, "useBox", "peeked", "poked")
            self.assertEqual(client.call(narrowed, "peek"), ["peeked"])
            self.assertEqual(environment.stop(), 0, environment.output())

    def test_a_list_written_by_a_client_grants_nothing_once_the_object_is_back(self):
        with self.start("Store", "make") as environment:
            client = environment.connect()
            narrowed = client.call("/Store", "grant")[0]
            forged = wire.Oid(narrowed.words, {**narrowed.acl, "defaultUser": EVERYTHING, "#client": EVERYTHING})
            self.assertEqual(client.call("/Store", "away"), [0])
            self.assertEqual(client.call("/Store", "keep", forged), [0])
            self.assertEqual(client.call("/Store", "back"), [0])
            self.assert_rights(environment, client, "useKept", None, None)
            self.assert_rights(environment, client, "useHeld", "peeked", None)
            # Given while the object is here, the forgery grants nothing either, and the list handed out works.
            for reference, peek in ((forged, None), (narrowed, "peeked")):
                self.assertEqual(client.call("/Store", "keep", reference), [0])
                self.assert_rights(environment, client, "useKept", peek, None)
            self.assertEqual(environment.stop(), 0, environment.output())

    def test_a_list_that_was_only_held_works_for_its_stored_holder_and_for_no_client(self):
        for storing in ("storeKept", "storeKeeperFirst"):
            with self.subTest(storing):
                self.hold_and_restart(storing)

    def hold_and_restart(self, storing):
        with self.start("Store", "make") as environment:
            client = environment.connect()
            narrowed = client.call("/Store", "grant")[0]
            made = wire.Oid(narrowed.words, MADE)
            self.assertEqual(client.call("/Store", storing), [0])
            self.assertEqual(environment.stop(), 0, environment.output())

        with self.start("Store") as environment:
            client = environment.connect()
            # A client writes the list of the Keeper's OID, which it may have read in the Box's stored data.
            self.assertEqual(client.call("/Store", "keep", made), [0])
            self.assertEqual(client.call("/Store", "restoreKept"), [0])
            self.assert_rights(environment, client, "useKeeper", "peeked", "poked")
            self.assert_rights(environment, client, "useKept", None, None)
            self.assertEqual(client.call("/Store", "keep", made), [0])
            self.assert_rights(environment, client, "useKept", None, None)
            self.assertEqual(environment.stop(), 0, environment.output())
