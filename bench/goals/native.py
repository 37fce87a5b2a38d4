"""Native class modules beside C++ written by hand and beside Lua, and their compilation beside that of a plain
file."""

import harness
import qal2
from measure import Goal, side_by_side, timed

LOOP = 100_000_000

MODULE = f"""%include <standin.q2h>
class Main {{ }} inherits from Object;
Main:create() {{
  int32 i, sum;
  for (i = 0; i < {LOOP}; i += 1) sum = (sum + i * 3) % 1000003;
  print(sum);
}}
"""

# The same loop, with the same wrapping arithmetic.
BY_HAND = f"""#include <cstdint>
#include <cstdio>
int main() {{
  int32_t sum = 0;
  for (int32_t i = 0; i < {LOOP}; i += 1)
    sum = static_cast<int32_t>(static_cast<uint32_t>(sum) + static_cast<uint32_t>(i) * 3U) % 1000003;
  std::printf("%d\\n", sum);
}}
"""

FIBONACCI = """%include <standin.q2h>
class Main { } inherits from Object;
Main:fibonacci(int32 n) {
  if (n < 2) return (n);
  return (call "fibonacci"(n - 1) + call "fibonacci"(n - 2));
}
Main:create() { print(call "fibonacci"(30)); }
"""

FIBONACCI_LUA = """local function fibonacci(n)
  if n < 2 then return n end
  return fibonacci(n - 1) + fibonacci(n - 2)
end
print(fibonacci(30))
"""

PLAIN = "#include <iostream>\n#include <string>\nstd::string greeting() { return \"hello\"; }\n"


def goals(scratch):
    (scratch / "main.qal2").write_text(MODULE)
    (scratch / "hand.cpp").write_text(BY_HAND)
    (scratch / "plain.cpp").write_text(PLAIN)
    rc = scratch / "rc"
    rc.write_text(qal2.compile_module(scratch / "main.qal2", scratch) + "\nMain\n")
    harness.run(harness.CXX, "-std=c++20", "-O2", "hand.cpp", "-o", "hand", cwd=scratch)
    assert qal2.run(rc.read_text()).printed == harness.run(scratch / "hand").stdout.split()
    ours, hand = side_by_side(timed([harness.STANDIN, rc]), timed([scratch / "hand"]))
    yield Goal("native loop of integer arithmetic", ours, "the loop in C++", hand, 1.5)

    (scratch / "fibonacci.qal2").write_text(FIBONACCI)
    (scratch / "fibonacci.lua").write_text(FIBONACCI_LUA)
    calls = scratch / "calls.rc"
    calls.write_text(qal2.compile_module(scratch / "fibonacci.qal2", scratch, name="fibonacci") + "\nMain\n")
    assert qal2.run(calls.read_text()).printed == harness.run("lua5.4", scratch / "fibonacci.lua").stdout.split()
    ours, lua = side_by_side(timed([harness.STANDIN, calls]), timed(["lua5.4", scratch / "fibonacci.lua"]))
    yield Goal("native Fibonacci by call", ours, "Lua 5.4", lua, 1)

    flags = qal2.module_flags()
    module, plain = side_by_side(timed([harness.CXX, *flags, "main.cpp", "-o", "main.so"], cwd=scratch),
                                 timed([harness.CXX, *flags, "plain.cpp", "-o", "plain.so"], cwd=scratch),
                                 rounds=3)
    yield Goal("compiling a small module", module, "a file with <iostream>, <string>", plain, 3)
