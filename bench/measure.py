"""What the files in goals/ measure with."""

import json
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
    """Runs NAME_bench; gives the best wall-clock seconds per iteration of each benchmark, by name."""
    results = harness.BUILD_DIR / "bench" / f"{name}.json"
    program = harness.BUILD_DIR / "bench" / f"{name}_bench"
    options = [f"--benchmark_out={results}", "--benchmark_repetitions=3", "--benchmark_min_time=0.2"]
    subprocess.run([program, *options], check=True, capture_output=True)
    best = {}
    for run in json.loads(results.read_text())["benchmarks"]:
        if run["run_type"] == "iteration":
            key = run["run_name"].removesuffix("/real_time")
            seconds = run["real_time"] * SECONDS_PER_UNIT[run["time_unit"]]
            best[key] = min(seconds, best.get(key, seconds))
    return best


def best_time(command, repeats=3, **options):
    """The shortest wall-clock time of a command that must succeed."""
    times = []
    for _ in range(repeats):
        start = time.perf_counter()
        subprocess.run(command, check=True, stdout=subprocess.DEVNULL, **options)
        times.append(time.perf_counter() - start)
    return min(times)


def peak_memory(command, **options):
    """The largest resident size of a command that must succeed, in bytes."""
    # A child forked from Python would start with Python's own peak, so time(1) forks it.
    result = subprocess.run(["/usr/bin/time", "-f", "%M", *command], check=True, text=True,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, **options)
    return int(result.stderr.split()[-1]) * 1024
