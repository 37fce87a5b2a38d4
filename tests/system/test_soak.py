"""A bounded soak on loopback: the Notes service of examples/ runs in an environment of 8 kernel threads, with
vaultd and spawnhost, and serves 6 clients while clients, vaultd and spawnhost are killed at random moments
and started again. The clients mix requests of the wrong kinds and replies that nobody asked for into their
stream.

    ORBEL_SOAK_REQUESTS=100000 python3 -m unittest test_soak

runs it at full length; by default it takes 2,000 requests. ORBEL_SOAK_SEED repeats the random choices of
an earlier run, which a failure names. The figures are printed at the end.
"""

import collections
import functools
import json
import os
import random
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import harness
import qal2
import services
import wire

REQUESTS = int(os.environ.get("ORBEL_SOAK_REQUESTS", "2000"))
SEED = int(os.environ.get("ORBEL_SOAK_SEED", str(random.randrange(1 << 31))))
CLIENTS = 6
KERNEL_THREADS = 8
EVENTS = max(6, REQUESTS // 1000)  # kills, spread over the middle of the run
SAMPLES = 40  # readings of the environment's memory and descriptors, evenly spaced by replies
STALL_SECONDS = 60  # the longest that the soak may go without a single reply
CLIENT = Path(__file__).resolve().with_name("soak_client.py")
DATABASE = "notes.zdb"

# What may grow between the first half of the run and the second without counting as a leak: the
# resident set wanders by a few pages, and a count holds four streams open while it runs. Under a
# sanitizer the resident set holds freed memory too, so that only the descriptors are compared.
MEMORY_SLACK_KB = 1024
DESCRIPTOR_SLACK = 4


class Failure(Exception):
    pass


class Notes:
    """What each note may hold: its last acknowledged text, or a text of a later save that got no reply."""

    def __init__(self):
        self.acknowledged = {}
        self.unsettled = collections.defaultdict(set)

    def texts(self, name):
        return {self.acknowledged.get(name), *self.unsettled[name]}


class Slot(threading.Thread):
    """Runs one client after another until they have had their share of replies."""

    def __init__(self, soak, number, requests):
        super().__init__(name=f"slot {number}", daemon=True)
        self.soak, self.number, self.remaining = soak, number, requests
        self.notes = Notes()
        self.choices = random.Random(f"{SEED} {number}")
        self.lock = threading.Lock()
        self.process, self.killed, self.lives = None, False, 0
        self.log = soak.dir / f"client-{number}.log"

    def run(self):
        try:
            while self.remaining > 0 and not self.soak.over:
                self.live()
        except Exception as failure:  # a wrong answer, or a client that did not end
            self.soak.give_up(f"client {self.number}: {failure}")

    def live(self):
        with self.lock:
            self.killed = False
            with open(self.log, "ab") as log:
                self.process = subprocess.Popen(
                    [sys.executable, CLIENT, self.soak.environment.address, str(self.number), str(self.remaining),
                     str(self.choices.randrange(1 << 31))], stdout=subprocess.PIPE, stderr=log, text=True)
            self.lives += 1
        with self.process.stdout as journal:
            for line in journal:
                if line.endswith("\n"):
                    self.take(*json.loads(line))
        status = self.process.wait(harness.PATIENCE_SECONDS)
        if status != 0 and not (self.killed and status == -signal.SIGKILL):
            raise Failure(f"ended with status {status}:\n{self.log.read_text(errors='replace')}")

    def kill(self):
        with self.lock:
            if self.process and self.process.poll() is None:
                self.killed = True
                self.process.kill()

    def take(self, step, name, value, status=None):
        """Checks one entry of the client's journal against what the note may hold."""
        notes = self.notes
        if step == "save":
            notes.unsettled[name].add(value)
            return
        if step == "saved":
            if status == 0:
                notes.acknowledged[name] = value
                notes.unsettled[name].clear()
        elif step == "read" and value is not None and value not in notes.texts(name):
            raise Failure(f"{name} read {value!r}, but it may hold only {notes.texts(name)}")
        elif step == "count" and value is not None and str(value).strip() != "3":
            raise Failure(f"{name} has three words, but the count gave {value!r}")
        elif step == "bad" and value is not None:
            raise Failure(f"a {name} of the wrong kinds was answered {value!r}, not nil")
        self.remaining -= 1
        self.soak.replied()


class Soak(harness.TestCase):
    def setUp(self):
        super().setUp()
        self.over, self.failures, self.replies = False, [], 0
        self.progress = threading.Condition()
        self.samples = []
        load = qal2.compile_object(harness.SOURCE_DIR / "examples/notes.qal2", self.dir / "notes.q2o")
        self.environment = self.enterContext(
            services.Environment(self.dir, load, "Notes", options=["--cpus", str(KERNEL_THREADS)]))
        self.environment.await_output("notes are open")
        self.vaultd = self.environment.start_vaultd(DATABASE)
        self.spawnhost = self.environment.start_spawnhost()

    def replied(self):
        with self.progress:
            self.replies += 1
            self.last_reply = time.monotonic()
            self.progress.notify_all()

    def give_up(self, message):
        with self.progress:
            self.failures.append(message)
            self.over = True
            self.progress.notify_all()

    def await_replies(self, count):
        """False when the soak is over first."""
        with self.progress:
            self.progress.wait_for(lambda: self.replies >= count or self.over)
            return not self.over

    def sample(self):
        lines = Path(f"/proc/{self.environment.pid}/status").read_text().splitlines()
        status = dict(line.split(":", 1) for line in lines)
        self.samples.append((self.replies, time.monotonic() - self.started, int(status["VmRSS"].split()[0]),
                             self.environment.descriptor_count(), int(status["Threads"])))

    def watch(self):
        for reading in range(SAMPLES + 1):
            if not self.await_replies(REQUESTS * reading // SAMPLES):
                return
            self.sample()

    def strike(self):
        """Kills a client, vaultd or spawnhost at moments spread over the middle of the run, and starts
        vaultd and spawnhost again at once."""
        choices = random.Random(SEED)
        moments = sorted(choices.sample(range(REQUESTS // 20, REQUESTS * 9 // 10), EVENTS))
        victims = (["client", "vaultd", "spawnhost"] * EVENTS)[:EVENTS]
        choices.shuffle(victims)
        for moment, victim in zip(moments, victims):
            if not self.await_replies(moment):
                return
            if victim == "client":
                choices.choice(self.slots).kill()
            elif victim == "vaultd":
                self.vaultd.stop(signal.SIGKILL)
                self.vaultd = self.environment.start_vaultd(DATABASE)
            else:
                self.spawnhost.stop(signal.SIGKILL)
                self.spawnhost = self.environment.start_spawnhost()
            self.kills[victim] += 1

    def run_in_background(self, work):
        def guarded():
            try:
                work()
            except Exception as failure:  # a service that did not come back, say
                self.give_up(f"{getattr(work, '__name__', 'reading back')}: {failure!r}")

        thread = threading.Thread(target=guarded, daemon=True)
        thread.start()
        return thread

    def await_end(self, threads):
        """Fails when the replies stall, and stops every client then."""
        last, since = -1, time.monotonic()
        while any(thread.is_alive() for thread in threads) and not self.over:
            with self.progress:
                self.progress.wait(1)
                if self.replies != last:
                    last, since = self.replies, time.monotonic()
            if time.monotonic() - since > STALL_SECONDS:
                self.give_up(f"no reply for {STALL_SECONDS} seconds after {last} replies")
        if self.over:
            for slot in self.slots:
                slot.kill()
        for thread in threads:
            thread.join(harness.PATIENCE_SECONDS)

    def test_acknowledged_saves_outlast_killed_clients_and_services(self):
        self.kills = collections.Counter()
        self.started = time.monotonic()
        self.slots = [Slot(self, number, REQUESTS // CLIENTS + (number < REQUESTS % CLIENTS))
                      for number in range(CLIENTS)]
        background = [self.run_in_background(self.watch), self.run_in_background(self.strike)]
        for slot in self.slots:
            slot.start()
        self.await_end([*self.slots, *background])
        seconds = self.last_reply - self.started
        self.assertEqual(self.failures, [], f"seed {SEED}\n{self.environment.output()[-3000:]}")
        self.assertEqual(self.replies, REQUESTS)

        checked = self.read_back()
        self.assert_level()
        self.report(seconds, checked)
        self.assertEqual(self.environment.stop(), 0, self.environment.output()[-3000:])

    def read_back(self):
        """Reads every note after the soak, a connection for each slot: a note that was acknowledged holds
        its text, and one that was not holds it or nothing. Gives the number of acknowledged notes."""
        wrong = []

        def check(slot):
            with wire.Peer(wire.connect(self.environment.address)) as reader:
                for name in {*slot.notes.acknowledged, *slot.notes.unsettled}:
                    text = reader.call("/Notes", "read", name)[0]
                    text = text.decode() if isinstance(text, bytes) else text
                    if text not in slot.notes.texts(name):
                        wrong.append(f"{name} holds {text!r}, not one of {slot.notes.texts(name)}")

        readers = [self.run_in_background(functools.partial(check, slot)) for slot in self.slots]
        for reader in readers:
            reader.join(harness.PATIENCE_SECONDS)
        self.assertEqual((self.failures, wrong[:10]), ([], []), f"seed {SEED}")
        return sum(len(slot.notes.acknowledged) for slot in self.slots)

    def assert_level(self):
        """The environment's memory and descriptors grow no further in the second half of the run."""
        middle = len(self.samples) // 2
        first, second = self.samples[1:middle + 1], self.samples[middle + 1:]
        figures = [(3, DESCRIPTOR_SLACK, "descriptors")]
        if not harness.SANITIZER_FLAGS:
            figures.append((2, MEMORY_SLACK_KB, "resident kB"))
        for column, slack, what in figures:
            before, after = max(s[column] for s in first), max(s[column] for s in second)
            self.assertLessEqual(after, before + slack, f"{what} kept growing: {[s[column] for s in self.samples]}")

    def report(self, seconds, checked):
        lives = sum(slot.lives for slot in self.slots)
        print(f"\nsoak: {self.replies} requests in {seconds:.1f} s from {CLIENTS} clients ({lives} started), "
              f"{checked} acknowledged saves read back; killed: "
              f"{dict(self.kills)}; seed {SEED}", file=sys.stderr)
        for label, (replies, at, memory, descriptors, threads) in zip(
                ("start", "middle", "end"), (self.samples[1], self.samples[len(self.samples) // 2], self.samples[-1])):
            print(f"soak: {label}: after {replies} requests, {at:.1f} s: resident {memory} kB, "
                  f"{descriptors} descriptors, {threads} threads", file=sys.stderr)
