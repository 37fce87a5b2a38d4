"""Reads compiled objects with an independent decoder."""

from compiler_testing import CLASS, CompilerTest, method
from value_reader import Reader

OBJ_MODIFIED, INIT, STORE, FUNCTION_CALL, FUNCTION_CALL_WITH_SET, SEND, SEND_AND_WAIT, CALL_METHOD = 1, 2, 4, 12, 13, 14, 15, 16
ELEMENT_REF, ELEMENT_REF_FOR_WRITE, RETURN, EXIT, LINE, FILE, TYPE_CHECK = 17, 18, 21, 22, 23, 24, 25
JUMP, JUMP_ZERO, ADD, LESS_THAN, PLUS_EQUALS, OR_EQUALS = 31, 32, 65, 82, 90, 96
NIL, INT32, INT64, DOUBLE, STRING, ARRAY, SET, POINTER, ANY = 0, 1, 2, 4, 6, 7, 10, 13, 14
MEMBER, LOCAL, ARGUMENT, CONSTANT, GLOBAL = 0x1000000, 0x2000000, 0x3020000, 0x4000000, 0x5000000
THIS_OBJECT, REPLY_RESULT, THIS_THREAD = 0x3060000, 0x3080000, 0x30A0000


def plain(value):
    """Strings as str, integers as int, and arrays without gaps as lists."""
    if isinstance(value, dict):
        entries = {plain(key): plain(element) for key, element in value.items()}
        return list(entries.values()) if list(entries) == list(range(len(entries))) else entries
    if isinstance(value, tuple):
        return value[1].decode() if isinstance(value[1], bytes) else value[1]
    return value


class ObjectFileTest(CompilerTest):
    def records(self, source, *options):
        self.compile(source, *options)
        data = (self.dir / "main.q2o").read_bytes()
        self.assertEqual(data[:4], b"q2o\1")
        reader, records = Reader(data[4:]), []
        while reader.tell() < len(data) - 4:
            self.assertEqual(data[4 + reader.tell():][:4], b"\0\0\0\2")
            records.append(plain(reader.record()))
        return records

    def method_record(self, source, *options):
        records = self.records(source, *options)
        return next(r for r in records if r["recordType"] == "method"), records[-1]["constants"]

    def test_every_kind_of_record(self):
        records = self.records("""
            global { int unused; string second; }
            global Named { double first; }
            int helper(int n) { return (n); }
            unique class Space.C(3) { int small; string large; const int K = 2 + 5; } inherits from A, Other.B(2);
            C:m(any a, uint32 b) unique { struct S { int field; } s; first = 0.5; second = ""; }
            C:n(string) alias for m;""")
        owner = {"nameSpace": "Space", "className": "C", "versionID": 3}
        del records[1]["codeBody"]
        self.assertEqual(records, [
            {"recordType": "class", **owner, "unique": 1, "inheritsFrom": [["Other", "B", 2, 0], ["", "A", 0, 0]],
             "variables": [["large", STRING, ANY], ["K", INT32, ANY], ["small", INT32, ANY], ["__QAL2temp1", INT32, ANY]],
             "variableCount": 4},
            {"recordType": "method", **owner, "methodName": "m", "signature": 0xE1FFFFFF, "anyMask": 0x0F000000,
             "codeType": "qal2_anf", "variables": [["s", ARRAY, ANY]], "variableCount": 1},
            {"recordType": "alias", **owner, "methodName": "n", "signature": 0x6FFFFFFF, "anyMask": 0,
             "codeType": "qal2_anf", "aliasName": "m"},
            {"recordType": "globals", "nameSpace": "__fileScope__", "globals": [], "globalCount": 0},
            {"recordType": "globals", "nameSpace": "", "globals": {1: ""}, "globalCount": 1},
            {"recordType": "globals", "nameSpace": "Named", "globals": ["0"], "globalCount": 1},
            {"recordType": "globals", "nameSpace": "S", "globals": [], "globalCount": 0},
            {"recordType": "constants", "constantCount": 12,
             "constants": [None, [], [], [], 0, 1, "main.qal2", 2, 5, 7, "0.5", ""]},
        ])

    def test_the_words_of_a_loop(self):
        record, constants = self.method_record(CLASS + """C:m(int64 limit) {
            array a;
            while (member < limit)
                member = a[member];
            return (a);
        }""")
        a, element, wide, less, narrow = range(LOCAL, LOCAL + 5)
        self.assertEqual(record["codeBody"], [
            FILE, CONSTANT + constants.index("main.qal2"),
            INIT, a, ARRAY, INIT, element, NIL, INIT, wide, INT64, INIT, less, INT32, INIT, narrow, INT32,
            LINE, 6,
            LINE, 4, TYPE_CHECK, ARGUMENT, INT64, INIT, wide, INT64, PLUS_EQUALS, wide, ARGUMENT,  # at 19
            LESS_THAN, less, MEMBER, wide, JUMP_ZERO, less, 62,
            LINE, 5, ELEMENT_REF, element, a, MEMBER,  # each statement's first instruction has its line
            LINE, 5, TYPE_CHECK, element, INT32, INIT, narrow, INT32, PLUS_EQUALS, narrow, element,
            OBJ_MODIFIED, STORE, MEMBER, narrow,
            LINE, 5, JUMP, 19,
            LINE, 5, LINE, 6, RETURN, a,  # at 62
            EXIT])

    def test_the_words_of_calls_and_sends(self):
        record, constants = self.method_record("extern any f(any), any g(...);" + method(
            'f(member); g(); call "x"(); send "x" to thisObject; any r = send "x" to thisObject;'))
        file, f, g, x, five = (CONSTANT + constants.index(value) for value in ("main.qal2", "f", "g", "x", 5))
        argument, f_result, g_set, g_result, call_set, call_result, send_set, r, wait_set = range(LOCAL, LOCAL + 9)
        self.assertEqual(record["codeBody"][2 + 3 * 9:], [
            LINE, 2,
            LINE, 2, STORE, argument, MEMBER, FUNCTION_CALL, f | 1 << 16, f_result, argument, LINE, 2, INIT, argument, NIL,
            INIT, g_set, SET, FUNCTION_CALL_WITH_SET, g | 1 << 16, g_result, g_set, LINE, 2,
            INIT, call_set, SET, CALL_METHOD, x, call_set, STORE, call_result, REPLY_RESULT, LINE, 2, FILE, file,
            INIT, send_set, SET, SEND, x, send_set, THIS_OBJECT, THIS_OBJECT, five,
            INIT, wait_set, SET, SEND_AND_WAIT, x, wait_set, THIS_OBJECT, THIS_THREAD, five, LINE, 2, STORE, r, REPLY_RESULT,
            EXIT])

    def test_optimising_reads_the_originals_of_copies(self):
        source = method("int x, y, z; x = y; z = 9; return (x + z);")
        x, y, z, total = range(LOCAL, LOCAL + 4)
        record, constants = self.method_record(source)
        self.assertEqual(record["codeBody"][-7:-3], [ADD, total, x, z])
        record, constants = self.method_record(source, "-O")
        self.assertEqual(record["codeBody"][-7:-3], [ADD, total, y, CONSTANT + constants.index(9)])

    def test_optimising_shares_the_cells_of_temporaries_that_never_meet(self):
        # The four sets (two calls' arguments, the literal, the argument of the call in the loop) each start
        # their cell anew and end within a straight run, and so do the two int32 copies of n: one cell for
        # the sets and one for the copies. The loop's own iterator comes back to its cell, and keeps it.
        source = CLASS + """C:m(int32 n) {
            any k;
            call "x"(n - 1); call "x"(n - 2);
            for k in {1, 2} do call "x"(k);
        }"""
        record, _ = self.method_record(source)
        optimised, _ = self.method_record(source, "-O")
        self.assertEqual(len(optimised["variables"]), len(record["variables"]) - 4)
        self.assertEqual([kind for _, kind, _ in record["variables"]].count(SET), 4)
        self.assertEqual([kind for _, kind, _ in optimised["variables"]].count(SET), 1)
        self.assertEqual(optimised["variableCount"], len(optimised["variables"]))
