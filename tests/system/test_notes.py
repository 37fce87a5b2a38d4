import harness
import qal2
import services


class Notes(harness.TestCase):
    def test_a_count_without_spawnhost_replies_nil_and_holds_up_nothing(self):
        load = qal2.compile_object(harness.SOURCE_DIR / "examples/notes.qal2", self.dir / "notes.q2o")
        environment = self.enterContext(services.Environment(self.dir, load, "Notes"))
        environment.await_output("notes are open")
        environment.start_vaultd()
        client = environment.connect()
        self.assertEqual(client.call("/Notes", "save", "tea", "green and black"), [0])
        self.assertEqual(client.call("/Notes", "count", "tea"), [None])
        self.assertEqual(client.call("/Notes", "read", "tea"), [b"green and black"])
        self.assertEqual(environment.stop(), 0, environment.output())
