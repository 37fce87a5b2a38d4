"""Interpreted QAL2 beside Lua. Each pair must print the same result."""

import harness
import qal2
from measure import Goal, side_by_side, timed

CASES = [
    ("interpreted loop of integer arithmetic", 1.5, """
        Main:create() {
          int32 i, sum;
          for (i = 0; i < 30000000; i += 1) sum = (sum + i * 3) % 1000003;
          print(sum);
        }""", """
        local sum = 0
        for i = 0, 30000000 - 1 do sum = (sum + i * 3) % 1000003 end
        print(sum)"""),
    # QAL2 cannot turn a number into text, so both sides spell the keys from digits.
    ("interpreted assoc of 200,000 keys", 2, """
        Main:create() {
          array digit, keys;
          assoc table;
          int32 i, sum;
          any text;
          for text in {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9"} do { digit[i] = text; i += 1; }
          for (i = 0; i < 200000; i += 1) {
            if (i < 10) keys[i] = "key" + digit[i]; else keys[i] = keys[i / 10] + digit[i % 10];
            table[keys[i]] = i % 7;
          }
          for (i = 0; i < 200000; i += 1) sum += table[keys[i]];
          print(sum);
        }""", """
        local digit, keys, table, sum = {[0] = "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"}, {}, {}, 0
        for i = 0, 200000 - 1 do
          if i < 10 then keys[i] = "key" .. digit[i] else keys[i] = keys[i // 10] .. digit[i % 10] end
          table[keys[i]] = i % 7
        end
        for i = 0, 200000 - 1 do sum = sum + table[keys[i]] end
        print(sum)"""),
    ("interpreted Fibonacci by call", 3.5, """
        Main:fibonacci(int32 n) {
          if (n < 2) return (n);
          return (call "fibonacci"(n - 1) + call "fibonacci"(n - 2));
        }
        Main:create() { print(call "fibonacci"(30)); }""", """
        local function fibonacci(n)
          if n < 2 then return n end
          return fibonacci(n - 1) + fibonacci(n - 2)
        end
        print(fibonacci(30))"""),
]


# The same 200,000 appends to a text written both ways, which must cost the same.
APPENDS = """
        Main:create() {
          string text;
          string piece = "piece";
          int32 i;
          for (i = 0; i < 200000; i += 1) APPEND;
          print(text == piece);
        }"""


def appends(scratch, name, append):
    source, rc = scratch / f"{name}.qal2", scratch / f"{name}.rc"
    source.write_text("%include <standin.q2h>\nclass Main { } inherits from Object;\n" +
                      APPENDS.replace("APPEND", append))
    rc.write_text(f"{qal2.compile_object(source, scratch / f'{name}.q2o', '-O')}\nMain\n")
    return timed([harness.STANDIN, rc])


def goals(scratch):
    plus, compound = side_by_side(appends(scratch, "plus", "text = text + piece"),
                                  appends(scratch, "compound", "text += piece"))
    yield Goal("interpreted `s = s + piece`, 200,000 appends", plus, "`s += piece`", compound, 2)
    source, script, rc = scratch / "main.qal2", scratch / "main.lua", scratch / "rc"
    for name, limit, methods, lua in CASES:
        source.write_text("%include <standin.q2h>\nclass Main { } inherits from Object;\n" + methods)
        script.write_text(lua)
        rc_lines = [qal2.compile_object(source, scratch / "main.q2o", "-O"), "Main"]
        rc.write_text("\n".join(rc_lines))
        assert qal2.run(*rc_lines).printed == harness.run("lua5.4", script).stdout.split(), name
        ours, lua = side_by_side(timed([harness.STANDIN, rc]), timed(["lua5.4", script]))
        yield Goal(name, ours, "Lua 5.4", lua, limit)
