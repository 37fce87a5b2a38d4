import email.utils
import errno
import os
import time
from datetime import datetime, timezone
from zoneinfo import ZoneInfo

import qal2
from program_case import ProgramCase

ZONE = "America/New_York"
SUMMER = 1720000000
WINTER = 1705000000


class Files(ProgramCase):
    def test_file_info(self):
        os.utime(self.write("ten", "0123456789"), (WINTER, SUMMER))
        os.truncate(self.write("huge", ""), 5 << 30)
        (self.dir / "link").symlink_to("ten")
        (self.dir / "dangling").symlink_to("nowhere")
        os.mkfifo(self.dir / "pipe")
        expected = {
            "ten": {"type": "regularFile", "fileName": "ten", "bytes": 10, "linkBytes": "nil",
                    "lastModifiedLocalTime": SUMMER, "lastAccessLocalTime": WINTER,
                    "createLocalTime": int(os.lstat(self.dir / "ten").st_ctime),
                    'lastModified"]["hours': datetime.fromtimestamp(SUMMER, ZoneInfo(ZONE)).hour},
            "huge": {"bytes": 5 << 30},
            "link": {"type": "symbolicLink", "bytes": 10, "linkBytes": 3},
            "dangling": {"bytes": 7, "linkBytes": 7},
            "pipe": {"type": "fifo"},
            ".": {"type": "directory"},
            "/dev/null": {"type": "characterDevice"},
        }
        prelude = "assoc info;" + "".join(f'info["{name}"] = getFileInfo("{name}");' for name in expected)
        self.check_values([(f'info["{name}"]["{key}"]', value)
                           for name, fields in expected.items() for key, value in fields.items()],
                          prelude, env={"TZ": ZONE})

    def test_changes_and_failures(self):
        self.write("old", "")
        self.write("kept", "")
        result = self.check_values([
            ('makeDirectory("d")', 0), ('makeDirectory("d")', -1), ('renameFile("old", "d/new")', 0),
            ('renameFile("kept", nothing)', -1), ('removeDirectory("d")', -1), ('unlinkFile("d/new")', 0),
            ('(names = listDirectory("d")) != nil && names[0] + names[1] == "..." && names[2] == nil', 1),
            ('removeDirectory("d")', 0), ('listDirectory("d")', "nil"),
            ('getFileInfo("d")', "nil"), ("threadErrorCode", errno.ENOENT),
            (r'unlinkFile("kept\000x")', -1), (r'getFileInfo("kept\000x")', "nil"), ("threadErrorCode", errno.EINVAL),
            ("makeDirectory(unset)", -1), ("listDirectory(nothing)", "nil"),
            ('(names = listInterfaces()) != nil && names[0]["address"] != nil', 1),
        ], "any nothing, names; string unset;")
        self.assertIn("rmdir: Directory not empty\n", result.stderr)
        self.assertEqual(sorted(os.listdir(self.dir)), ["kept", "main.q2o", "main.qal2"])


class Time(ProgramCase):
    def test_dates_with_and_without_daylight_time(self):
        cases = []
        for seconds in (SUMMER, WINTER):
            local = f"convertLocalRelativeTimeToAbsolute({seconds}, 0)"
            universal = f"convertLocalRelativeTimeToAbsolute({seconds}, 1)"
            text = email.utils.format_datetime(datetime.fromtimestamp(seconds, timezone.utc), usegmt=True)
            cases += [(f"iso8601Date({local})", datetime.fromtimestamp(seconds, ZoneInfo(ZONE)).isoformat()),
                      (f"rfc1123Date({universal})", text),
                      (f"convertAbsoluteToLocalRelativeTime({local})", seconds),
                      (f'convertAbsoluteToLocalRelativeTime(convertRFC1123date("{text}"))', seconds),
                      (f"timeDifference({universal}, convertLocalRelativeTimeToAbsolute(loose, 0))", seconds - 1000)]
        cases += [("convertRFC1123date(loose)", 0), ("convertAbsoluteToLocalRelativeTime(loose)", 2**32 - 1)]
        self.check_values(cases, "any loose = 1000.75;", env={"TZ": ZONE})

    def test_clocks_and_system_information(self):
        before = time.time()
        seconds, milliseconds, *rest = self.run_body("""
            print(getLocalRelativeTime()); print(getRelativeMilliseconds()); print(getTicksSinceBoot() > 0);
            assoc all = getSystemInfo(); print(all["IOmaxReadBuffer"]);
            print(getSystemInfoAttribute("orbel_os")); print(getSystemInfoAttribute("absent"));""").printed
        self.assertTrue(before - 2 <= int(seconds) <= int(milliseconds) / 1000 <= time.time())
        self.assertEqual(rest, ["1", "65536", "Linux", "nil"])

    def test_sleepers_wake_by_their_time_while_others_run(self):
        load = self.load("""Main:create(string name) {
              assoc pause; pause["long"] = 3; pause["short"] = 1; pause["negative"] = -5; pause["real"] = 1.5;
              if (sleepForSeconds(pause[name]) == 0) print(name); else print("refused");
            }""")
        # One kernel thread, so that the two that print at once do so in the order they were made.
        result = qal2.run(load, "Main real", "Main long", "Main negative", "Main short", options=("--cpus", "1"))
        self.assertEqual(result.printed, ["refused", "negative", "short", "long"])
