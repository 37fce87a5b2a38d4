"""vaultd's requests, each with its encrypted round trip."""

import contextlib

from measure import Goal, microbenchmarks


def goals(scratch):
    round_trip = microbenchmarks("net")["bareRoundTrip"]
    with contextlib.chdir(scratch):
        times = microbenchmarks("vaultd")
    yield Goal("vaultd: save 1 KiB", times["save/1024"], "LMDB commit + TCP round trip",
               times["bareCommit"] + round_trip, 1.3)
    yield Goal("vaultd: restore 1 KiB", times["restore/1024"], "bare TCP round trip", round_trip, 2.5)
    large = f"/{64 << 20}"
    yield Goal("vaultd: restore 64 MiB", times["restore" + large], "its save", times["save" + large], 1.5)
