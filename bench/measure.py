"""What the files in goals/ measure with."""

import json
import statistics
import subprocess
import time
from dataclasses import dataclass

import harness

SECONDS_PER_UNIT = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}


@dataclass
class Goal:
    """Met when ours / theirs is at most limit. The unit is "s" or "B"."""

    name: str
    ours: float
    yardstick: str
    theirs: float
    limit: float
    unit: str = "s"


def microbenchmarks(name):
    """Runs NAME_bench; gives the median wall-clock seconds per iteration of each benchmark, by name, and the
    median of each of its counters as "NAME:COUNTER".

    The repetitions of all benchmarks take turns in a random order, so that two figures of one run saw the
    machine at the same moments rather than one after the other."""
    results = harness.BUILD_DIR / "bench" / f"{name}.json"
    program = harness.BUILD_DIR / "bench" / f"{name}_bench"
    options = [f"--benchmark_out={results}", "--benchmark_repetitions=5", "--benchmark_min_time=0.2",
               "--benchmark_enable_random_interleaving=true"]
    subprocess.run([program, *options], check=True, capture_output=True)
    samples = {}
    for run in json.loads(results.read_text())["benchmarks"]:
        if run["run_type"] == "iteration":
            key = run["run_name"].removesuffix("/real_time")
            samples.setdefault(key, []).append(run["real_time"] * SECONDS_PER_UNIT[run["time_unit"]])
            for counter in set(run) - RUN_FIELDS:
                samples.setdefault(f"{key}:{counter}", []).append(run[counter])
    return {key: statistics.median(values) for key, values in samples.items()}


# The fields of a benchmark's run that are not its own counters.
RUN_FIELDS = {"name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
              "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit"}


def run_time(command, **options):
    """The wall-clock seconds of one run of a command that must succeed."""
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL, **options)
    return time.perf_counter() - start


def side_by_side(*measures, rounds=5):
    """Gives the median of each measure, a function of no arguments that gives a figure.

    The measures take turns, round after round, so that each sees the machine at the same moments as the
    others: two figures measured one after the other can differ by what the machine did in between."""
    samples = [[] for _ in measures]
    for _ in range(rounds):
        for sample, measure in zip(samples, measures):
            sample.append(measure())
    return [statistics.median(sample) for sample in samples]


def timed(command, **options):
    """A measure for side_by_side: one run of a command that must succeed, in wall-clock seconds."""
    return lambda: run_time(command, **options)


def peak_memory(command, **options):
    """The largest resident size of a command that must succeed, in bytes."""
    # A child forked from Python would start with Python's own peak, so time(1) forks it.
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *command], check=True, text=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **options)
    return int(result.stderr.split()[-1]) * 1024
