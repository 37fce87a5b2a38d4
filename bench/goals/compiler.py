"""Compiling must take time in proportion to the source."""

import qal2
from measure import Goal, best_time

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


def goals(scratch):
    for shape, source in ("methods", many_methods), ("one body", one_body):
        times = {}
        for lines in 10_000, 100_000:
            (scratch / "source.qal2").write_text(source(lines))
            times[lines] = best_time([qal2.QAL2C, "-qal2", "-O", scratch / "source.qal2"])
        yield Goal(f"compiling 100,000 lines, {shape}", times[100_000], "10,000 lines", times[10_000], limit=12)
