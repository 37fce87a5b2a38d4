"""Sends, idle objects and kernel threads."""

import subprocess
from pathlib import Path

import harness
from measure import Goal, peak_memory

PROGRAM = harness.BUILD_DIR / "bench" / "scheduler_bench"
IDLE_OBJECTS = 200_000


def command(scenario, kernel_threads=1, idle_objects=0):
    return [PROGRAM, scenario, str(kernel_threads), str(idle_objects)]


def figure(words):
    return float(subprocess.run(words, check=True, capture_output=True, text=True).stdout)


def goals(_scratch):
    send = figure(command("send"))
    erlang = figure(["escript", Path(__file__).with_name("round_trip.escript")])
    yield Goal("awaited send and reply", send, "Erlang's round trip", erlang, 1.3)
    yield Goal("awaited send, 8 kernel threads", figure(command("send", 8)), "1 kernel thread", send, 2)
    yield Goal("awaited send in 64 pairs, 8 kernel threads", figure(command("pairs", 8)),
               "1 kernel thread", figure(command("pairs")), 2)
    yield Goal("awaited send among 200,000 idle objects", figure(command("send", 1, IDLE_OBJECTS)),
               "without them", send, 1.25)

    memory = peak_memory(command("idle", 1, IDLE_OBJECTS)) - peak_memory(command("idle"))
    yield Goal("idle object of two variables, with its OID", memory / IDLE_OBJECTS, "1 KiB", 1024, 1, "B")
    yield Goal("64 computing objects, 4 kernel threads", figure(command("compute", 4)),
               "1 kernel thread", figure(command("compute")), 1 / 3)
    yield Goal("64 objects that only call, 4 kernel threads", figure(command("recurse", 4)),
               "1 kernel thread", figure(command("recurse")), 1 / 3)
    yield Goal("processor time of an idle second, 8 kernel threads", figure(command("idle", 8)),
               "the second", 1, 0.002)
