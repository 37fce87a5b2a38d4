import signal

import harness
import qal2
import services


class WholeRoad(harness.TestCase):
    def test_a_service_stores_a_script_and_runs_it(self):
        load = qal2.compile_object(harness.SOURCE_DIR / "tests/apps/road.qal2", self.dir / "road.q2o")
        environment = self.enterContext(services.Environment(self.dir, load, "Road"))
        vaultd, spawnhost = environment.start_vaultd(), environment.start_spawnhost()
        environment.await_output("road is open")
        environment.await_output(f"pager /ObjectPager has database {services.VAULT}\n")

        self.assertEqual(environment.perform_call("/Road", "save", "job", "echo $((6 * 7)); exit 7").returncode, 0)
        vaultd.stop(signal.SIGKILL)
        vaultd = environment.start_vaultd()

        result = environment.perform_call("/Road", "run", "job", options=["+d", "methods"])
        self.assertEqual(result.returncode, 0, environment.output())
        self.assertRegex(result.stdout, r'(?s)message result=.*"reply".*int32 1792')
        self.assertRegex(environment.output(), r"(?s)\n42\n.*\njob has ended\n")

        self.assertEqual(environment.stop(), 0, environment.output())
        self.assertEqual((vaultd.wait(), spawnhost.wait()), (0, 0))
