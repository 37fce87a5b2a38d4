"""vaultd's requests, each with its encrypted round trip."""

import contextlib

from measure import Goal, microbenchmarks


def goals(scratch):
    # Each request takes turns with what it is set beside, in one process, so a disk whose sync latency swings
    # weighs on both alike.
    with contextlib.chdir(scratch):
        times = microbenchmarks("vaultd")
    small, large = (lambda figure, size=size: times[f"{size}Object:{figure}"] for size in ("small", "large"))
    yield Goal("vaultd: save 1 KiB", small("save"), "LMDB commit + TCP round trip",
               small("bareCommit") + small("bareRoundTrip"), 1.3)
    yield Goal("vaultd: restore 1 KiB", small("restore"), "bare TCP round trip", small("bareRoundTrip"), 2.5)
    yield Goal("vaultd: restore 64 MiB", large("restore"), "its save", large("save"), 1.5)
