"""A log call costs no more than spdlog's, and the rings cost no memory until they are used."""

import harness
from measure import Goal, microbenchmarks, peak_memory


def goals(scratch):
    times = microbenchmarks("logging")
    yield Goal("disabled log call", times["disabledCall"], "spdlog", times["disabledSpdlog"], limit=1)
    yield Goal("log line of three arguments, written at once", times["line"],
               "spdlog with a flush after each", times["lineSpdlog"], limit=1)
    yield Goal("resident size of a program that logs one line",
               peak_memory([harness.BUILD_DIR / "bench" / "one_log_line"]),
               "the two standard rings", 8 << 20, limit=1, unit="B")
