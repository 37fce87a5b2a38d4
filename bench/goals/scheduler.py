"""Sends, idle objects and kernel threads."""

import subprocess
from pathlib import Path

import os

import harness
import qal2
from measure import Goal, peak_memory, side_by_side, timed

PROGRAM = harness.BUILD_DIR / "bench" / "scheduler_bench"
IDLE_OBJECTS = 200_000


# 64 objects that each add up 400,000 numbers in one slice, with no call or send, started one by one by one
# Main, as the Erlang yardstick beside it does with processes.
COMPUTING = """%include <ZEMcore.q2h>
%include <standin.q2h>
class Test.Adder(1) {} inherits from Standard.Object;
Adder:create() {}
Adder:work() { int32 i, sum; for (i = 0; i < 400000; i += 1) sum += i; return (sum); }
class Main {} inherits from Standard.Object;
Main:create() {
  array name, none;
  int32 k;
  name[0] = "Test"; name[1] = "Adder"; name[2] = 1;
  for (k = 0; k < 64; k += 1) {
    oid adder = QALcreateObject(name, makePermitEveryoneACL(), none, nil, nil);
    send "work"() to adder from thisObject;
  }
}
Main:reply(any sum) {}
"""


def erlang(script, schedulers):
    words = ["escript", Path(__file__).with_name(script)]
    env = {**os.environ, "ERL_FLAGS": f"+S {schedulers}"}
    return float(subprocess.run(words, check=True, capture_output=True, text=True, env=env).stdout)


def computing_goals(scratch):
    source = scratch / "computing.qal2"
    source.write_text(COMPUTING)
    rc = f"{qal2.compile_object(source, scratch / 'computing.q2o', '-O')}\nMain\n"
    alone, four, eight = side_by_side(*(timed([harness.STANDIN, "--cpus", str(n), "-"], input=rc, text=True)
                                        for n in (1, 4, 8)))
    yield Goal("64 objects computing one by one, 4 kernel threads", four, "1 kernel thread", alone,
               0.4)
    yield Goal("64 objects computing one by one, 8 kernel threads", eight, "1 kernel thread", alone,
               0.2)
    erlang_four, erlang_alone = side_by_side(lambda: erlang("computing.escript", 4),
                                             lambda: erlang("computing.escript", 1))
    yield Goal("Erlang's 64 computing processes, +S 4", erlang_four, "+S 1", erlang_alone, 0.4)


# A ring of N objects that each send M messages at once to the next, without waiting, as the Erlang
# yardstick beside it does with processes. The messages wait for their objects, which are busy sending.
BURST = """%include <ZEMcore.q2h>
%include <standin.q2h>
class Test.Node(1) { oid next; int32 got; } inherits from Standard.Object;
Node:create() {}
Node:link(oid n) { next = n; }
Node:burst(int32 m) { int32 i; for (i = 0; i < m; i += 1) send "msg"() to next; }
Node:msg() { got += 1; }
class Main {} inherits from Standard.Object;
Main:create() {
  array name, none, nodes;
  int32 k;
  name[0] = "Test"; name[1] = "Node"; name[2] = 1;
  for (k = 0; k < NODES; k += 1) nodes[k] = QALcreateObject(name, makePermitEveryoneACL(), none, nil, nil);
  for (k = 0; k < NODES; k += 1) send "link"(nodes[(k + 1) % NODES]) to nodes[k];
  for (k = 0; k < NODES; k += 1) send "burst"(MESSAGES) to nodes[k];
}
"""


def burst_goals(scratch):
    def ring(nodes, messages, kernel_threads=1):
        source = scratch / f"burst_{nodes}_{messages}.qal2"
        source.write_text(BURST.replace("NODES", str(nodes)).replace("MESSAGES", str(messages)))
        rc = f"{qal2.compile_object(source, source.with_suffix('.q2o'), '-O')}\nMain\n"
        return [harness.STANDIN, "--cpus", str(kernel_threads), "-"], rc

    def erlang_ring(nodes, messages):
        return ["escript", Path(__file__).with_name("burst.escript"), str(nodes), str(messages)]

    def erlang_time(nodes, messages):
        env = {**os.environ, "ERL_FLAGS": "+S 1"}
        words = erlang_ring(nodes, messages)
        return float(subprocess.run(words, check=True, capture_output=True, text=True, env=env).stdout)

    def burst(nodes, messages, kernel_threads=1):
        words, rc = ring(nodes, messages, kernel_threads)
        return timed(words, input=rc, text=True)

    alone, four, erlang = side_by_side(burst(1000, 1000), burst(1000, 1000, 4), lambda: erlang_time(1000, 1000))
    yield Goal("burst of 1,000 messages from each of 1,000 objects", alone, "Erlang +S 1", erlang, 3)
    alone_few, erlang_few = side_by_side(burst(10, 100_000), lambda: erlang_time(10, 100_000))
    yield Goal("burst of 100,000 messages from each of 10 objects", alone_few, "Erlang +S 1", erlang_few, 3)
    yield Goal("burst of 1,000 messages from each of 1,000 objects, 4 kernel threads", four,
               "1 kernel thread", alone, 0.8)
    words, rc = ring(10, 100_000)
    burst = peak_memory(words, input=rc)
    erlang = peak_memory(erlang_ring(10, 100_000), env={**os.environ, "ERL_FLAGS": "+S 1"})
    yield Goal("memory of 1,000,000 waiting messages", burst, "Erlang +S 1", erlang, 1, "B")
    words, rc = ring(10, 1)
    yield Goal("waiting message without arguments", (burst - peak_memory(words, input=rc)) / 1e6, "256 B", 256,
               1, "B")


def command(scenario, kernel_threads=1, idle_objects=0):
    return [PROGRAM, scenario, str(kernel_threads), str(idle_objects)]


def figure(words):
    return float(subprocess.run(words, check=True, capture_output=True, text=True).stdout)


def figures(*commands):
    """The median figure of each command, run in turns."""
    return side_by_side(*(lambda words=words: figure(words) for words in commands))


def goals(scratch):
    send, erlang, send_eight, send_idle = figures(
        command("send"), ["escript", Path(__file__).with_name("round_trip.escript")], command("send", 8),
        command("send", 1, IDLE_OBJECTS))
    yield Goal("awaited send and reply", send, "Erlang's round trip", erlang, 1.3)
    yield Goal("awaited send, 8 kernel threads", send_eight, "1 kernel thread", send, 2)
    pairs_eight, pairs = figures(command("pairs", 8), command("pairs"))
    yield Goal("awaited send in 64 pairs, 8 kernel threads", pairs_eight, "1 kernel thread", pairs, 2)
    yield Goal("awaited send among 200,000 idle objects", send_idle, "without them", send, 1.25)

    memory = peak_memory(command("idle", 1, IDLE_OBJECTS)) - peak_memory(command("idle"))
    yield Goal("idle object of two variables, with its OID", memory / IDLE_OBJECTS, "1 KiB", 1024, 1, "B")
    compute_four, compute = figures(command("compute", 4), command("compute"))
    yield Goal("64 computing objects, 4 kernel threads", compute_four, "1 kernel thread", compute, 1 / 3)
    recurse_four, recurse = figures(command("recurse", 4), command("recurse"))
    yield Goal("64 objects that only call, 4 kernel threads", recurse_four, "1 kernel thread", recurse, 1 / 3)
    yield from computing_goals(scratch)
    yield from burst_goals(scratch)
    yield Goal("processor time of an idle second, 8 kernel threads", figure(command("idle", 8)),
               "the second", 1, 0.002)
