"""A logging program, watched from outside."""

import mmap
import os
import struct
import subprocess
import syslog
import time
from datetime import datetime
from zoneinfo import ZoneInfo

import harness
import segments

PROBE = harness.BUILD_DIR / "tests/utils/logging/log_probe"
MANY = 5000

CHANGE_DAYS = {
    "America/New_York": ["2020-03-08", "2020-11-01"],
    "Europe/Helsinki": ["2020-03-29", "2020-10-25"],
    "America/Santiago": ["2020-04-04", "2020-09-06"],
    "Australia/Lord_Howe": ["2020-04-05", "2020-10-04"],
}


class Logging(harness.TestCase):
    def start(self, *words, env):
        process = subprocess.Popen([PROBE, *words], env=env, cwd=self.dir, text=True, bufsize=1,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        self.enterContext(process)
        self.addCleanup(process.kill)
        harness.kill_when_late(self, process, f"the probe {words[0]} to end")
        return process

    def test_a_writer_thread_loses_nothing_at_exit(self):
        process = self.start("many", env={"USE_STDOUT_THREAD": "1"})
        words = []
        for line in process.stdout:
            words.append(line.split()[-1])
            if len(words) % 250 == 0:
                time.sleep(0.01)
        self.assertEqual(words, [*map(str, range(MANY)), "farewell"])
        self.assertEqual(process.wait(harness.PATIENCE_SECONDS), 0)

    def test_local_times_across_midnight_and_clock_changes(self):
        for name, days in CHANGE_DAYS.items():
            with self.subTest(name):
                middles = [int(datetime.fromisoformat(f"{day}T12:00+00:00").timestamp()) for day in days]
                seconds = [middle + step * 1800 + before for middle in middles for step in range(-96, 96)
                           for before in (-1, 0)]
                seconds += reversed(seconds)
                lines = self.execute(PROBE, "times", env={"TZ": name},
                                     input=" ".join(f"{second}999999999" for second in seconds)).stdout
                local = (f"{datetime.fromtimestamp(second, ZoneInfo(name)):%Y/%m/%d %H:%M:%S}" for second in seconds)
                self.assertEqual(lines.splitlines(), [f"{text}.999999 {text}.999999999" for text in local])

    def test_a_mask_changed_in_the_segment_takes_effect(self):
        process = self.start("trace", env={})
        self.assertEqual(process.stdout.readline(), "INFO ready\n")
        process.stdin.write("unseen\n")
        self.assertEqual(process.stdout.readline(), "INFO ready\n")

        (path,) = self.dir.glob("*.smv")
        with path.open("r+b") as file, mmap.mmap(file.fileno(), 0) as region:
            (mask,) = (v for v in segments.read(region) if v.name == "app_logMask")
            self.assertEqual(mask.value, 0x3C0)
            struct.pack_into("I", region, mask.offset, 0x10)
        self.assertEqual(process.communicate("seen\n")[0], "TRACE seen\n")

    def test_a_forked_child_logs_beside_its_parent(self):
        for options in (["+logthread", "+logmap"], ["+logthread"], []):
            with self.subTest(options):
                logs = self.dir / f"logs{len(options)}"
                logs.mkdir()
                self.execute(PROBE, "fork", *options, env={"LOGDIR": str(logs)})
                lines = (logs / "first.log").read_text().splitlines()
                self.assertEqual(lines.count("before"), 1)
                for who in ("parent", "child"):
                    self.assertEqual([line for line in lines if who in line], [f"{who} {n}" for n in range(MANY)])
                self.assertEqual((logs / "second.log").read_text(), "")
                self.assertEqual((logs / "first.logaux").exists(), "+logmap" in options)
        ring = (self.dir / "logs2/first.logaux").read_bytes()
        self.assertEqual((ring[:8], len(ring)), (b"LOGCBFR\0", 8429568))

    def test_planted_links_are_never_followed(self):
        victims = [self.write(name, "keep") for name in ("log-victim", "ring-victim")]
        # A named pipe that nobody reads is refused as a link is, rather than waited for.
        for planted in ("link", "pipe"):
            with self.subTest(planted):
                logs = self.dir / f"logs-{planted}"
                logs.mkdir()
                if planted == "link":
                    (logs / "first.log").symlink_to(victims[0])
                else:
                    os.mkfifo(logs / "first.log")
                (logs / "second.logaux").symlink_to(victims[1])
                result = self.execute(PROBE, "fork", "+logmap", env={"LOGDIR": str(logs)})
                self.assertIn("failed to open log file: ", result.stderr)
                self.assertEqual([victim.read_text() for victim in victims], ["keep", "keep"])
                self.assertFalse((logs / "second.logaux").is_symlink())
                self.assertEqual((logs / "second.logaux").read_bytes()[:8], b"LOGCBFR\0")

    def test_unusable_ring_settings_give_the_defaults(self):
        for settings, shape in [
            ({}, "905 x 4608"),
            ({"STDOUT_LINES": "1", "STDOUT_MAX_LENGTH": "1000"}, "63 x 1000"),
            ({"STDOUT_LINES": "0", "STDOUT_MAX_LENGTH": "-5"}, "905 x 4608"),
            ({"STDOUT_LINES": "2147483647"}, "905 x 4608"),
            ({"STDOUT_MAX_LENGTH": "99999999"}, "905 x 4608"),
        ]:
            with self.subTest(settings):
                self.assertEqual(self.execute(PROBE, "ring", env=settings).stdout, shape)

    def test_the_system_log_gets_the_time_label_and_message(self):
        result = self.execute(PROBE, "syslog")
        self.assertRegex(result.stdout, r"^\S+ \S+ \d+ [./]*tests/utils/logging/log_probe.cpp:\d+ ERROR alarm\n$")
        self.assertEqual(result.stderr, f"log_probe {syslog.LOG_PID} {syslog.LOG_LOCAL1}\n"
                                        f"<{syslog.LOG_ERR}>{result.stdout[:27]}ERROR alarm\n")
