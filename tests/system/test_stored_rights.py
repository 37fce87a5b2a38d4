"""The rights of an OID of a stored object: an access list that the environment handed out works for the object's
whole life, through vaultd and a restart of the environment, and one that a client wrote grants nothing, also when
it came in while the object was away."""

from pathlib import Path

import harness
import qal2
import services
import wire

HERE = Path(__file__).resolve().parent
EVERYTHING = [wire.Uint32(1), {}]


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
        with self.start("Store", "make") as environment:
            client = environment.connect()
            narrowed = client.call("/Store", "grant")[0]
            made = wire.Oid(narrowed.words, {"SystemBoot": EVERYTHING, "defaultUser": EVERYTHING})
            self.assertEqual(client.call("/Store", "storeKept"), [0])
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
