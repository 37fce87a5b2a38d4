"""The rights of an OID of a stored object: an access list that the environment handed out works for the object's
whole life, through vaultd and a restart of the environment, and one that a client wrote grants nothing, also when
it came in while the object was away. Storing an object hands none of its lists out, and an OID that a client sent
stays a client's through the storage of its holder. Stored data that a client rewrote bring their state and no
rights."""

import itertools
from pathlib import Path

import harness
import qal2
import services
import wire

HERE = Path(__file__).resolve().parent
EVERYTHING = [wire.Uint32(1), {}]
# What makePermitEveryoneACL gives the boot user, who made the Box: anyone can guess it.
MADE = {"SystemBoot": EVERYTHING, "defaultUser": EVERYTHING}
BOX_FORGERIES = ("a wide list issued by the Box", "a list of the client's held by the Box and the Holder")


class StoredRights(harness.TestCase):
    def setUp(self):
        super().setUp()
        self.load = qal2.compile_object(HERE / "stored_rights.qal2", self.dir / "stored_rights.q2o")
        # A private phrase for the environment, vaultd and the clients; none keeps the public one.
        self.phrase = None

    def credentials(self):
        return ("--domain", "public", "--secret", self.phrase) if self.phrase else ()

    def start(self, *rc_line):
        environment = services.Environment(self.dir, self.load, " ".join(rc_line),
                                           env={"ORBEL_PUBLIC_PASSPHRASE": self.phrase} if self.phrase else None)
        environment.await_output("store is open")
        environment.start_vaultd(options=self.credentials())
        return environment

    def connect(self, environment):
        return environment.connect(*self.credentials())

    def assert_rights(self, environment, client, method, peek, poke):
        refusals = environment.count('Authorization failure on method="poke"')
        self.assertEqual(client.call("/Store", method, "peek"), [peek])
        self.assertEqual(client.call("/Store", method, "poke"), [poke])
        environment.await_output('Authorization failure on method="poke"', refusals + (poke is None))

    def assert_refused_to_client(self, environment, oid, method):
        """A client's own request that its OID does not allow reaches nobody, and the client is dropped."""
        with wire.Peer(wire.connect(environment.address), *self.credentials()) as intruder:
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

    def test_the_list_of_the_own_oid_in_a_rewritten_record_reaches_no_client(self):
        # The Box is stored through an OID that lets clients encode it alone; a client widens that list.
        for rewritten in (False, True):
            with self.subTest(rewritten=rewritten):
                for leftover in self.dir.glob("objects.zdb*"):
                    leftover.unlink()
                with self.start("Store", "make") as environment:
                    client = environment.connect()
                    self.assertEqual(client.call("/Store", "storeKept"), [0])
                    self.assertEqual(environment.stop(), 0, environment.output())
                with self.start("Store") as environment:
                    client = environment.connect()
                    box = self.stored(client, "box")
                    if rewritten:
                        box[0] = wire.Oid(box[0].words, MADE)
                        self.save(client, "box", box)
                    self.assertEqual(client.call("/Store", "restoreKept"), [0])
                    lent = client.call("/Store", "lendBox")[0]
                    self.assertEqual(lent.acl, {} if rewritten else box[0].acl)
                    self.assert_refused_to_client(environment, lent, "poke")
                    self.assert_refused_to_client(environment, wire.Oid(box[0].words, MADE), "poke")
                    self.assertEqual(environment.stop(), 0, environment.output())

    def test_a_list_that_a_client_sent_while_the_object_is_away_is_not_issued_by_passing_it_on(self):
        with self.start("Store", "make") as environment:
            client = environment.connect()
            narrowed = client.call("/Store", "grant")[0]
            guessed = wire.Oid(narrowed.words, MADE)
            self.assertEqual(client.call("/Store", "away"), [0])
            self.assertEqual(client.call("/Store", "keep", guessed), [0])
            self.assertEqual(client.call("/Store", "giveKept"), [guessed])
            self.assertEqual(client.call("/Store", "back"), [0])
            self.assert_rights(environment, client, "useKept", None, None)
            self.assert_refused_to_client(environment, guessed, "poke")
            self.assertEqual(environment.stop(), 0, environment.output())

    def test_an_oid_handed_to_a_client_while_its_object_is_away_works_once_it_is_back(self):
        # The Keeper's OID, made by the environment, and the same OID as the restored Keeper holds it.
        with self.start("Store", "make") as environment:
            client = environment.connect()
            narrowed = client.call("/Store", "grant")[0]
            self.assertEqual(client.call("/Store", "away"), [0])
            self.lend_while_away(environment, client, narrowed)
            self.assertEqual(client.call("/Store", "storeKept"), [0])
            self.assertEqual(environment.stop(), 0, environment.output())

        with self.start("Store") as environment:
            client = environment.connect()
            self.assertEqual(client.call("/Store", "fetchKeeper"), [0])
            self.lend_while_away(environment, client, narrowed)
            self.assertEqual(environment.stop(), 0, environment.output())

    def lend_while_away(self, environment, client, narrowed):
        """The client is lent the Keeper's OID while the Box is away; once the Box is back, it pokes."""
        lent = client.call("/Store", "lendKept")[0]
        self.assertEqual(lent.acl, MADE)
        self.assertEqual(client.call("/Store", "back"), [0])
        self.assertEqual(client.call(lent, "poke"), ["poked"])
        self.assertEqual(client.call(narrowed, "peek"), ["peeked"])
        self.assert_refused_to_client(environment, narrowed, "poke")

    def stored(self, client, name):
        return wire.decode(client.call("/PersistentObjectDatabase", "restoreObject", name)[0])

    def save(self, client, name, record):
        # vaultd takes the first four bytes as its leading word.
        self.assertEqual(client.call("/PersistentObjectDatabase", "saveObject", name,
                                     b"data" + wire.VERSION_WORD + wire.encode(record)), [0])

    def forge(self, forgery, client, narrowed):
        """Rewrites the stored records; gives the OID that the client then tries to poke the Box through."""
        box, holder = self.stored(client, "box"), self.stored(client, "holder")
        words = narrowed.words
        own = {**narrowed.acl, "#client": EVERYTHING}
        if forgery == "the Box's own list in the Holder":
            holder[2][1][0] = wire.Oid(words, box[0].acl)
            self.save(client, "holder", holder)
            return None
        if forgery == "a wide list issued by the Box":
            box[4].append(own)
            self.save(client, "box", box)
            return wire.Oid(words, own)
        if forgery == "a list of the client's held by the Box and the Holder":
            box += [[]] * (5 - len(box)) + [[own]]
            holder[2][1][0] = wire.Oid(words, own)
            self.save(client, "box", box)
            self.save(client, "holder", holder)
            return wire.Oid(words, own)
        # A Holder record that the environment never wrote, under a number of the client's choice.
        holder[0] = wire.Oid((holder[0].words[0] + 1000, *holder[0].words[1:]), holder[0].acl)
        holder[2][1][0] = wire.Oid(words, MADE)
        self.save(client, "holder", holder)
        return None

    def assert_poke_refused(self, environment, client, method):
        """The poke is refused: by the Box, or already by the holder that the Store's OID may no longer reach."""
        refusals = environment.count('Authorization failure on method="')
        self.assertEqual(client.call("/Store", method, "poke"), [None])
        environment.await_output('Authorization failure on method="', refusals + 1)

    def assert_no_poke(self, environment, client, narrowed, forged, honest, box_rewritten=False):
        """Nothing pokes the Box but the Store's own OID, and that only when the Box's record is the
        environment's: not the Holder, not what it lends, not the client."""
        self.assert_poke_refused(environment, client, "useHeld")
        lent = client.call("/Store", "lendHeld")[0]
        for reference in (*([lent] if lent is not None else []), narrowed, *([forged] if forged else [])):
            self.assert_refused_to_client(environment, reference, "poke")
        if box_rewritten:
            self.assert_poke_refused(environment, client, "useBox")
        else:
            self.assertEqual(client.call("/Store", "useBox", "poke"), ["poked"])
        if honest:
            self.assertEqual(lent, narrowed)
            self.assertEqual(client.call("/Store", "useHeld", "peek"), ["peeked"])
            self.assertEqual(client.call(narrowed, "peek"), ["peeked"])

    def test_stored_data_that_a_client_wrote_grants_nothing(self):
        for phrase, forgery in itertools.product(
                (None, "sesame"), (None, "the Box's own list in the Holder", "a wide list issued by the Box",
                                   "a list of the client's held by the Box and the Holder",
                                   "a Holder record never written")):
            self.phrase = phrase
            with self.subTest(forgery or "honest", phrase=phrase):
                self.forge_and_import(forgery)

    def forge_and_import(self, forgery):
        for leftover in self.dir.glob("objects.zdb*"):
            leftover.unlink()
        with self.start("Store", "make") as environment:
            client = self.connect(environment)
            if self.phrase:
                self.assertRaises(ConnectionError, wire.Peer, wire.connect(environment.address))
            narrowed = client.call("/Store", "grant")[0]
            self.assertEqual(client.call("/Store", "store"), [0])
            forged = self.forge(forgery, client, narrowed) if forgery else None
            box_rewritten = forgery in BOX_FORGERIES
            # In the same run: the Holder and the Box make way for their stored copies.
            self.assertEqual(client.call("/Store", "reloadHolder"), [0])
            self.assertEqual(client.call("/Store", "reloadBox"), [0])
            self.assert_no_poke(environment, client, narrowed, forged, forgery is None, box_rewritten)
            self.assertEqual(environment.stop(), 0, environment.output())

        for order in ("box last", "box first"):
            with self.start("Store") as environment:
                client = self.connect(environment)
                self.assertEqual(client.call("/Store", "restoreCarrier", order), [0])
                self.assert_no_poke(environment, client, narrowed, forged, forgery is None, box_rewritten)
                self.assertEqual(environment.stop(), 0, environment.output())
