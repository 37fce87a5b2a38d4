"""The boot, the module loader and the system password check, seen through boot_probe."""

import os
import shutil

import harness

FOLDER = harness.BUILD_DIR / "tests" / "zem" / "boot"
PROBE = FOLDER / "boot_probe"


class ProbeTest(harness.TestCase):
    def boot(self, *arguments, rc="-", **environment):
        """Gives the probe's findings, and keeps its output in self.result."""
        self.result = self.execute(PROBE, rc, *arguments, env={"NUMBER_OF_PROCESSORS": "2", **environment})
        return dict(line.split("=", 1) for line in self.result.stdout.splitlines() if "=" in line)


class BootTest(ProbeTest):
    def test_the_first_object_runs_during_the_boot_and_the_second_after_it(self):
        found = self.boot("one", "two words", rc=self.dir)
        self.assertEqual(list(found)[:3], ["first", "boot", "rc"])
        expected = {"first": "1 SystemBoot", "boot": "0", "rc": str(self.dir), "ARGV0": "one",
                    "ARGV1": "two words", "ARGC": "2", "noACL": "0", "stopReason": "unexpected termination"}
        self.assertEqual({name: found[name] for name in expected}, expected)
        self.assertEqual(os.listdir(self.dir), [])

    def test_options(self):
        cases = [
            (["-x", "--noACL", "-", "--", "a"], {"noACL": "1", "ARGV0": "a", "ARGC": "1"}),
            (["-noShare", "--label", "-d", "--multi", "-3"], {"noShare": "1", "label": "-d", "ARGC": "0"}),
            (["--cpus", "2", "a", "--noACL"], {"noACL": "0", "ARGV1": "--noACL", "ARGC": "2"}),
            (["-x", "--help", "--version", "---noACL", "--d", "+x"], {"noACL": "0", "ARGV0": "+x"}),
            (["+d"], {"ARGC": "0"}),
            (["--label"], {"ARGC": "0", "label": ""}),
        ]
        for arguments, expected in cases:
            with self.subTest(arguments):
                found = self.boot(*arguments)
                self.assertEqual({name: found.get(name) for name in expected}, expected)

    def test_requests_and_failures(self):
        banner = "Orbel Version 8.2-2 for Linux on amd64\n"
        cases = [
            (["--help"], {}, "1", f"usage: {PROBE} [--cpus n] [--multi n] [--noACL] [{{{{-|+}}d levelName}} ...] "
             "[{--smv | --enable-log}] [{--label adminLabel}] [rcFile=orbel.zrc]\n"),
            (["--version"], {"NUMBER_OF_PROCESSORS": "0", "PARALLEL": "3"}, "1", banner),
            (["--version"], {"NUMBER_OF_PROCESSORS": "500"}, "1",
             f"{PROBE}: only 128 cpus are supported by this version\n{banner}kernel threads=128\n"),
            ([], {"rc": "absent.zrc"}, "-1", "Specified rc file is not a file: absent.zrc\n"),
            *[([option, value], {}, "-1", f'{PROBE}: {option} takes a whole number of {what}, not "{value}"\n')
              for option, what in (("--cpus", "kernel threads"), ("--multi", "queued threads"))
              for value in ("abc", "4x", "", " 4", "2.5")],
            # The first malformed value is the one reported.
            (["--multi", "x", "--cpus", "y"], {}, "-1",
             f'{PROBE}: --multi takes a whole number of queued threads, not "x"\n'),
            ([], {"PROBE_OMIT": "ObjectCreator"}, "-1", "Failed to create ObjectCreator\n"),
            ([], {"PROBE_OMIT": "CreateObjects"}, "-1", "Failed to create CreateObjects\n"),
        ]
        for arguments, settings, result, text in cases:
            with self.subTest(text):
                self.assertEqual(self.boot(*arguments, **settings)["boot"], result)
                self.assertEqual(self.result.stderr, text)

    def test_log3_reports_progress(self):
        self.boot("-cpus", "4", "+d", "log3")
        for text in ("kernel threads=4\n", "Run creator for ObjectCreator\n",
                     "Boot system using CreateObjects with rcFile -\n"):
            self.assertIn(text, self.result.stderr)
        for value, banner in (("0", "Version"), ("-3", "Version"), ("+7", "kernel threads=7\n")):
            self.boot("--cpus", value, "+d", "log3")
            self.assertIn(banner, self.result.stderr)
            self.assertEqual("kernel threads=" in self.result.stderr, value == "+7")
        self.boot("-d", "log3", ZEM_DEBUG_FLAGS="log3")
        self.assertNotIn("Version", self.result.stderr)

    def test_segment_and_log_files(self):
        cases = [(["--smv"], [64 << 10], 0), (["--enable-log"], [16 << 20], 1), (["--enable-log", "--nosmv"], [], 1)]
        for number, (arguments, segment_sizes, log_count) in enumerate(cases):
            with self.subTest(arguments):
                folder = self.dir / str(number)
                folder.mkdir()
                self.boot(*arguments, LOG_DIR=str(folder), LOGDIR=str(folder))
                self.assertEqual([path.stat().st_size for path in folder.glob("*.smv")], segment_sizes)
                logs = [path.read_text() for path in folder.glob("orbel*.log")]
                self.assertEqual([f"{PROBE} begins execution\n" in log for log in logs], [True] * log_count)


class ModuleTest(ProbeTest):
    def test_modules_register_linked_in_and_as_shared_objects(self):
        shutil.copy(FOLDER / "Account.so", self.dir)
        found = self.boot(PROBE_MODULE="Account.so", PROBE_LOAD=f"file:{FOLDER}/Plain.so")
        self.assertEqual(found["classes"].split(), ["Linked", "Plain", "Account"])
        self.assertEqual(found[f"file:{FOLDER}/Plain.so"], "0")
        for text in ("ldLoad: loaded file Account.so 0x", "doing call of function INIT_DECLARE_Account()\n",
                     "doing call of function _INIT_DECLARE()\n"):
            self.assertIn(text, self.result.stdout)

    def test_a_file_is_loaded_once_under_whatever_name(self):
        (self.dir / "alias.so").symlink_to(FOLDER / "Plain.so")
        found = self.boot(PROBE_MODULE=str(FOLDER / "Plain.so"), PROBE_LOAD="alias.so")
        self.assertEqual(found["alias.so"], "-1")
        self.assertRegex(self.result.stdout, r"ldLoad: \(-?\d+\) alias.so is already loaded\n")
        self.assertEqual(self.result.stdout.count("doing call"), 1)

    def test_files_that_are_no_modules(self):
        self.write("text.so", "not a shared object")
        shutil.copy(FOLDER / "Silent.so", self.dir)
        found = self.boot(PROBE_LOAD="absent.so . text.so Silent.so")
        self.assertEqual([found[path] for path in ("absent.so", ".", "text.so", "Silent.so")],
                         ["-1", "-1", "-1", "0"])
        self.assertEqual(found["classes"].split(), ["Linked"])
        messages = [line for line in self.result.stdout.splitlines() if line.startswith("ldLoad")]
        self.assertEqual(len(messages), 3)
        self.assertRegex(messages[0], "^ldLoad: failed text.so .")
        self.assertEqual(messages[2], "ldLoad: No [-]INIT_DECLARE[_fileName] symbols in Silent.so")


class PasswordTest(ProbeTest):
    def test_only_the_stored_password_logs_in(self):
        secret = "Hello world!"
        hashed = self.execute("openssl", "passwd", "-6", "-salt", "saltstring", secret).stdout.strip()
        fields = {"ann": hashed, "shadowed": "x", "unlisted": "x", "locked": "!" + hashed, "starred": "*", "open": ""}
        logins = [("ann", "Hello world?", "0"), ("ann", hashed, "0"), ("ann", secret, "1"),
                  ("ann", "Hello again!", "0"), ("shadowed", "wrong", "0"), ("shadowed", secret, "1"),
                  *((user, secret, "0") for user in ("unlisted", "locked", "starred", "open", "nobody-at-all"))]
        passwd = "".join(f"{user}:{field}:{1000 + i}:100::/:/bin/sh\n" for i, (user, field) in enumerate(fields.items()))
        found = self.boot(
            PROBE_LOGINS="".join(f"{user}\n{password}\n" for user, password, _ in logins),
            NSS_WRAPPER_PASSWD=str(self.write("passwd", passwd)),
            NSS_WRAPPER_GROUP=str(self.write("group", "users:x:100:\n")),
            NSS_WRAPPER_SHADOW=str(self.write("shadow", f"shadowed:{hashed}:19000:0:99999:7:::\n")),
            LD_PRELOAD="libnss_wrapper.so",
            # The sanitizers otherwise insist on being loaded first, and refuse a deep binding.
            NSS_WRAPPER_DISABLE_DEEPBIND="1",
            ASAN_OPTIONS=os.environ["ASAN_OPTIONS"] + ":verify_asan_link_order=0")
        self.assertEqual([(user, password, found[f"{user}:{password}"]) for user, password, _ in logins], logins)
