"""Compiling and loading must take time in proportion to the source."""

import subprocess
import time

import harness
import qal2
from measure import Goal, side_by_side, timed

CLASS = "class C { int total; array table; } inherits from Standard.Object;\n"


def many_methods(lines):
    """Ten lines each, with two constants of their own."""
    return CLASS + "".join(f"""C:m{n}(int limit) {{
  int i;
  string text = "text {n}";
  for (i = 0; i < limit; i += 1) {{
    if (i % 3 == 0 && total < {n}) continue;
    table[i] = text + call "m0"(i);
    total += i * 2;
  }}
  return (total);
}}
""" for n in range(lines // 10))


def one_body(lines):
    return CLASS + "C:m() {\nint a, b;\n" + "".join(f"a = {n}; b = a;\ntotal += b;\n" for n in range(lines // 2)) + "}\n"


def one_line_methods(lines):
    return CLASS + "".join(f"C:m{n}() {{ return ({n}); }}\n" for n in range(lines))


def one_method_classes(classes):
    return "".join(f"class C{n} {{ int v; }} inherits from Standard.Object;\nC{n}:m() {{ return (v); }}\n"
                   for n in range(classes))


def refusal(command):
    """A measure for side_by_side: one run of a command that must fail with one fatal error, in wall-clock
    seconds."""
    def seconds():
        start = time.perf_counter()
        status = subprocess.run(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode
        assert status == 1, status
        return time.perf_counter() - start
    return seconds


def goals(scratch):
    for shape, source in ("methods", many_methods), ("one body", one_body):
        for lines in 10_000, 100_000:
            (scratch / f"source{lines}.qal2").write_text(source(lines))
        large, small = side_by_side(*(timed([qal2.QAL2C, "-qal2", "-O", scratch / f"source{lines}.qal2"])
                                      for lines in (100_000, 10_000)))
        yield Goal(f"compiling 100,000 lines, {shape}", large, "10,000 lines", small, limit=12)
    for lines in 10_000, 100_000:
        (scratch / f"methods{lines}.qal2").write_text(one_line_methods(lines))
    large, small = side_by_side(*(timed([qal2.QAL2C, "-o", scratch / f"methods{lines}.cpp",
                                         scratch / f"methods{lines}.qal2"]) for lines in (100_000, 10_000)))
    # Each method writes some 2 KB of C++, so the larger output also misses the caches more.
    yield Goal("C++ of one class of 100,000 one-line methods", large, "10,000 methods", small, limit=15)
    # Beyond 65,536 constants a compiled object is refused where the limit is passed, and the compiler reads
    # no further: the rest of the body costs nothing.
    for constants in 66_000, 140_000:
        (scratch / f"constants{constants}.qal2").write_text(one_body(2 * constants))
    refusals = (refusal([qal2.QAL2C, "-qal2", "-o", scratch / f"constants{constants}.q2o",
                         scratch / f"constants{constants}.qal2"]) for constants in (140_000, 66_000))
    large, small = side_by_side(*refusals)
    yield Goal("refusing a body of 140,000 constants", large, "one of 66,000", small, limit=1.25)
    # Loading costs time in proportion to the methods and classes loaded; a larger load misses the caches more.
    for shape, source_of, small, large, yardstick in (
            ("one class of 20,000 one-line methods", one_line_methods, 2_000, 20_000, "2,000 methods"),
            ("10,000 classes of one method", one_method_classes, 1_000, 10_000, "1,000 classes")):
        loads = {}
        for count in small, large:
            source = scratch / f"load{count}.qal2"
            source.write_text(source_of(count))
            loads[count] = timed([harness.STANDIN, "-"],
                                 input=(qal2.compile_object(source, source.with_suffix(".q2o")) + "\n").encode())
        large_time, small_time = side_by_side(loads[large], loads[small])
        yield Goal(f"loading {shape}", large_time, yardstick, small_time, limit=15)
