"""Prints every speed goal beside its yardstick: `run.py [AREA ...]`.

Each goals/AREA.py has a function goals(scratch), which is given an empty directory and yields
measure.Goal records. Configure with -DORBEL_BENCHMARKS=ON first, as `make bench` does.
"""

import importlib
import sys
import tempfile
from pathlib import Path

HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE.parent / "tests" / "support"))

SCALES = {
    "s": [(1, "s"), (1e-3, "ms"), (1e-6, "us"), (1e-9, "ns")],
    "B": [(1 << 20, "MiB"), (1 << 10, "KiB"), (1, "B")],
}
ROW = "{:<52} {:>10}  {:<34} {:>10} {:>7} {:>6}  {}"


def scaled(value, unit):
    scale, name = next((s for s in SCALES[unit] if value >= s[0]), SCALES[unit][-1])
    return f"{value / scale:.3g} {name}"


def main(areas):
    print(ROW.format("goal", "ours", "yardstick", "", "ratio", "limit", ""))
    for area in areas or sorted(path.stem for path in (HERE / "goals").glob("*.py")):
        with tempfile.TemporaryDirectory() as scratch:
            for goal in importlib.import_module(f"goals.{area}").goals(Path(scratch)):
                ratio = goal.ours / goal.theirs
                print(ROW.format(goal.name, scaled(goal.ours, goal.unit), goal.yardstick,
                                 scaled(goal.theirs, goal.unit), f"{ratio:.2f}", f"{goal.limit:.3g}",
                                 "met" if ratio <= goal.limit else "MISSED"), flush=True)


if __name__ == "__main__":
    main(sys.argv[1:])
