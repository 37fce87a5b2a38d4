import harness
import qal2
import services


class Notes(harness.TestCase):
    def test_a_count_without_spawnhost_replies_nil_and_holds_up_nothing(self):
        load = qal2.compile_object(harness.SOURCE_DIR / "examples/notes.qal2", self.dir / "notes.q2o")
        environment = self.enterContext(services.Environment(self.dir, load, "Notes"))
        environment.await_output("notes are open")
        # Without the database a read is told from one of a note that is not there.
        client = environment.connect()
        self.assertEqual(client.call("/Notes", "read", "tea"), [None])
        environment.await_output("vaultd is not connected")
        environment.start_vaultd()
        self.assertEqual(client.call("/Notes", "read", "tea"), [None])
        environment.await_output("there is no note tea")
        self.assertEqual(client.call("/Notes", "save", "tea", "green and black"), [0])
        self.assertEqual(client.call("/Notes", "count", "tea"), [None])
        self.assertEqual(client.call("/Notes", "read", "tea"), [b"green and black"])
        # Notes hears of a request that failed, though its clients may not invoke its handler.
        self.assertEqual(client.call("/Notes", "save", 1, 2), [None])
        environment.await_output("a request failed: badType")
        self.assertEqual(environment.count('Authorization failure on method="handleException"'), 0)
        self.assertEqual(environment.stop(), 0, environment.output())
