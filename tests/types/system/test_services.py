"""Signals, interfaces and dates, seen from outside and compared with the standard tools."""

import ipaddress
import json
import signal
import subprocess

import harness

PROBE = harness.BUILD_DIR / "tests" / "types" / "system" / "system_probe"


class ServicesTest(harness.TestCase):
    def test_a_busy_process_survives_user_signals_and_stops_on_request(self):
        output = self.dir / "output"
        with output.open("a") as out:
            child = self.enterContext(subprocess.Popen([PROBE, "busy"], stdout=out, stderr=subprocess.DEVNULL))
        self.addCleanup(child.kill)

        def wait_for(text, count=1):
            harness.wait_until(lambda: output.read_text().count(text) >= count or child.poll(), text)
            self.assertIsNone(child.poll())

        wait_for("ready")
        for burst in range(1, 41):
            for number in [signal.SIGUSR2, signal.SIGUSR1] * 10:
                child.send_signal(number)
            wait_for("SIGUSR1 received", burst)
        child.terminate()
        wait_for("state 2")
        self.assertIn("TERM signal received\n", output.read_text())
        child.terminate()
        self.assertEqual(child.wait(harness.PATIENCE_SECONDS), -signal.SIGTERM)

    def test_the_interfaces_are_those_that_ip_lists(self):
        def text(address):
            return f"tcp4:{address}:0" if address.version == 4 else f"tcp6:[{address}]:0"

        expected = {}
        for link in json.loads(self.execute("ip", "-j", "addr").stdout):
            for entry in link["addr_info"]:
                name = entry.get("label", link["ifname"])
                address = ipaddress.ip_interface(f"{entry['local']}/{entry['prefixlen']}")
                fields = {"ifName": name, "address": text(address.ip), "netmask": text(address.netmask),
                          "mtu": str(link["mtu"])}
                fields |= {flag: str(int(flag.upper() in link["flags"])) for flag in ("up", "loopback", "multicast")}
                if "broadcast" in entry:
                    fields["broadcast"] = f"tcp4:{entry['broadcast']}:0"
                expected.setdefault((name, fields["address"][:4]), fields)

        lines = self.execute(PROBE, "interfaces").stdout.splitlines()
        self.assertEqual(len(lines), len(expected))
        for line in lines:
            fields = dict(word.split("=") for word in line.split())
            fields["address"] = fields["address"].replace(f"%{fields['ifName']}]", "]")
            self.assertLessEqual(expected[fields["ifName"], fields["address"][:4]].items(), fields.items())

    def test_seconds_survive_both_field_forms_and_their_texts(self):
        def line(zone, seconds):
            iso, text, day = self.execute("date", f"--date=@{seconds}", "+%FT%T%:z|%a, %d %b %Y %T %Z|%j",
                                          env={"TZ": zone, "LC_ALL": "C"}).stdout.split("|")
            return f"{iso.replace('+00:00', 'Z')} {text} {int(day) - 1} {seconds} {seconds}\n"

        winter, summer = 1705327629, 1721052429
        for zone in ("Europe/Berlin", "America/St_Johns", "Asia/Kolkata", "Australia/Sydney"):
            for seconds in (0, winter, summer, 2**32 - 2):
                with self.subTest(zone=zone, seconds=seconds):
                    self.assertEqual(self.execute(PROBE, "date", seconds, env={"TZ": zone}).stdout,
                                     line(zone, seconds) + line("GMT0", seconds))
