"""Loading a table of a million rows takes about as long as Python takes to read it, and little memory."""

import subprocess
import sys

import harness
from measure import Goal, peak_memory, side_by_side, timed

ROWS = 1_000_000


def write_table(path):
    with path.open("w") as table:
        table.write("id,name,price,delta,?2note,code\n")
        for n in range(ROWS):
            note = f"note {n % 97}" if n % 3 else ""
            table.write(f'{n},"name {n % 1000}, jr",{n % 5000}.{n % 100:02},{(n % 201) - 100},{note},C{n % 37}\n')


def goals(scratch):
    table = scratch / "table.csv"
    write_table(table)
    ours = [harness.program("tabload"), "-o", scratch / "table.metadata", table]
    theirs = [sys.executable, "-c", "import csv, sys; rows = list(csv.reader(open(sys.argv[1], newline='')))", table]
    loading, reading = side_by_side(timed(ours, stderr=subprocess.DEVNULL), timed(theirs), rounds=3)
    yield Goal("tabload: a million rows", loading, "Python's csv.reader into a list", reading, limit=1)
    yield Goal("tabload: peak memory for a million rows", peak_memory(ours), "the table's size",
               table.stat().st_size, limit=4, unit="B")

