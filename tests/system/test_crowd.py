"""Honest clients that come at once to a listening environment with room for ten: each that finds no room is
refused at connect, as one alone is, and none is told that it is in and then dropped.
"""

import select
import subprocess
from pathlib import Path

import harness
import qal2
import services
import wire

HERE = Path(__file__).resolve().parent

PLACES = 10
# A client that stands in for a slow service: the callers that ask it stay connected until it answers.
HOLDER = "/Holder"
RACES = 20
# What either end says of a peer that negotiates too slowly.
LATE = "did not negotiate within"
# What the environment says of a client for which it has no room.
NO_ROOM = "Could not take the cipher and key slots of the session"


class Crowd(harness.TestCase):
    def setUp(self):
        super().setUp()
        load = qal2.compile_object(HERE / "hostile.qal2", self.dir / "hostile.q2o")
        self.environment = self.enterContext(services.Environment(self.dir, load, "Sums"))
        self.environment.await_output("sums are open")
        self.holder = self.environment.connect()
        self.holder.call(self.holder.remote_oid, "createTemporaryObject", "AnyClass", None, HOLDER, self.holder.oid)

    def start_callers(self, count):
        callers = [subprocess.Popen([harness.program("performCall"), self.environment.address, HOLDER, "ask"], stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.PIPE, text=True)
                   for _ in range(count)]
        for caller in callers:
            harness.kill_when_late(self, caller, "a caller to end", harness.RUN_SECONDS)
        return callers

    def admit_and_refuse(self, callers, places):
        """Each caller either takes a place and asks the holder, or is refused. The holder answers those that
        asked once every other one has ended. True when every place was taken."""
        questions = []

        def settled():
            while select.select([self.holder.socket], [], [], 0)[0]:
                questions.append(self.holder.receive())
            return len(questions) + sum(caller.poll() is not None for caller in callers) >= len(callers)

        earlier = self.environment.count(LATE)
        harness.wait_until(settled, "every caller to ask or to be refused")
        refused = [caller for caller in callers if caller.poll() is not None]
        late = self.environment.count(LATE) > earlier
        for caller in refused:
            message = caller.communicate()[1]
            self.assertEqual(caller.returncode, 2, message)
            self.assertIn("could not connect to", message)
            late = late or LATE in message
        # A loaded machine may keep some from negotiating in time, and so leave places free.
        self.assertLessEqual(len(questions), places)
        if not late:
            self.assertEqual(len(questions), places)
        for question in questions:
            self.assertEqual(question.method, "ask")
            self.holder.send(question.sender, "reply", ["answered"])
        for caller in callers:
            if caller not in refused:
                message = caller.communicate(timeout=harness.PATIENCE_SECONDS)[1]
                self.assertEqual(caller.returncode, 0, message)
        return len(questions) == places

    def await_places_free(self, descriptors):
        harness.wait_until(lambda: self.environment.descriptor_count() <= descriptors, "the places to be free")

    def assert_no_false_refusal(self):
        output = self.environment.output()
        self.assertNotIn("failed decrypt", output)
        self.assertNotIn("Could not encrypt random public key", output)

    def test_a_crowd_is_refused_as_one_client_is(self):
        descriptors = self.environment.descriptor_count()
        filled = []
        for crowd in (20, 40):
            filled.append(self.admit_and_refuse(self.start_callers(crowd), PLACES - 1))
            self.await_places_free(descriptors)
        if any(filled):
            self.assertIn(NO_ROOM, self.environment.output())
        self.assert_no_false_refusal()
        self.assertEqual(self.environment.perform_call("/Sums", "add", "a", "b").returncode, 0)

    def test_two_clients_race_for_the_last_place(self):
        others = [self.environment.connect() for _ in range(PLACES - 2)]
        self.assertEqual(others[-1].call("/Sums", "add", 2, 3), [5])
        descriptors = self.environment.descriptor_count()
        for _ in range(RACES):
            self.admit_and_refuse(self.start_callers(2), 1)
            self.await_places_free(descriptors)
        self.assert_no_false_refusal()
        # With every place taken, one alone is refused too.
        self.environment.connect()
        alone = self.environment.perform_call("/Sums", "add", "a", "b")
        self.assertEqual(alone.returncode, 2, alone.stderr)

    def test_the_environments_own_services_are_refused_as_any_client_is(self):
        # The holder has a place, and these take the others.
        for _ in range(PLACES - 1):
            self.environment.connect()
        for name, arguments, status in (("vaultd", [self.environment.address, self.dir / "objects.zdb"], 4),
                                        ("spawnhost", [self.environment.address], 4),
                                        ("performCall", [self.environment.address, "/Sums", "add", "a", "b"], 2)):
            with self.subTest(name):
                earlier = self.environment.count(NO_ROOM)
                ended = harness.run(harness.program(name), *arguments)
                self.assertEqual(ended.returncode, status, ended.stderr)
                self.assertIn("could not connect to", ended.stderr)
                self.assertGreater(self.environment.count(NO_ROOM), earlier)
        self.assert_no_false_refusal()
