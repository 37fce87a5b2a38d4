"""What the compiler refuses, and in which words."""

import time

from compiler_testing import CLASS, CompilerTest, method

VARIABLES = ("int i; int64 l; uint32 u; uint16 h; float f; double d; fixed x; string s; set e; array a; assoc t; "
             "oid o; any y; const int K = 1; ")
PROTOTYPES = f"extern int one(string text), int three(int, int, int), int nine({'any, ' * 8}any), int many(...); "


def mismatch(word, rest):
    return f"expression type mismatch for {word} operator: {rest}."


def undeclared(kind, name):
    return f'{kind} "{name}" IS not declared.'


class DiagnosticsTest(CompilerTest):
    def assert_refused(self, source, *messages):
        with self.subTest(source):
            lines = self.compile(source, status=len(messages))
            self.assertEqual([line.split("\t")[1] for line in lines if "\t" in line], list(messages))

    def test_accepted_types(self):
        statements = ("argc = 1; argv[0] = 1; thisMethod = s; threadContext = t; fromObject = o; threadErrorCode = 0; "
                      "i = l; i = u; l = u; f = d; o = nil; s = y; y = s; i + l; d + f; x + x; x * i; i * d; i & u; "
                      "l % i; s + y; s < s; y < s; e | s; e & e; e - 1; s == i; t[s]; t[i]; a[h]; y[s]; !s; -y; "
                      "one(y); one(a[0]); many(); many(1, s, e);")
        self.assertEqual(self.compile(PROTOTYPES + method(VARIABLES + statements)), [])

    def test_refused_types(self):
        for statement, *messages in [
            ("d = 1", mismatch("assignment", "double = int32")),
            ("u = 5", mismatch("assignment", "uint32 = int32")),
            ("i = v", mismatch("assignment", "int32 = int32")),
            ("s < i", mismatch("comparison", "string < int32")),
            ("i * s", mismatch("mathematical", "int32 * string")),
            ("e /= 2", mismatch("mathematical", "set /= int32")),
            ("-s", mismatch("mathematical", "nil - string")),
            ("u & i", mismatch("logical", "uint32 & int32")),
            ("e ^ e", mismatch("logical", "set ^ set")),
            ("l + d", mismatch("addition", "int64 + double")),
            ("x + 1", mismatch("addition", "fixed + int32")),
            ('"a" - "b"', mismatch("addition", "string + string")),
            ("1.5 | 2", mismatch("addition", "double + int32")),
            ("a[s]", mismatch("[]", "array a string")),
            ("i[0]", mismatch("write subscript", "int32 [] int32"), mismatch("[]", "int32 i int32")),
            ("one[0]", mismatch("func[]", "any one int32")),
            ("K = 2", mismatch("constant", "int32 K int32")),
            ("emptyArray[0] = 1", mismatch("constant", "pointer emptyArray int32")),
            ("for K in e do ", mismatch("constant", "int32 K any")),
            ("const int N = i + 1", mismatch("constant", "int32 N int32")),
            # The registers that say who the thread is and whom it acts for are read-only too.
            ("ObjectCreator = nil", mismatch("constant", "oid ObjectCreator nil")),
            ('threadUserInfo = "someoneElse"', mismatch("constant", "string threadUserInfo string")),
            ('threadUserInfo += "x"', mismatch("constant", "string threadUserInfo string")),
            ("thisObject = nil", mismatch("constant", "oid thisObject nil")),
            ("thisThread = o", mismatch("constant", "oid thisThread oid")),
            ("for thisObject in e do ", mismatch("constant", "oid thisObject any")),
            ('threadUserInfo = send "m" to "service"', mismatch("constant", "string threadUserInfo any")),
        ]:
            self.assert_refused(PROTOTYPES + method(VARIABLES + statement + ";", "volatile int v"), *messages)

    def test_refused_statements(self):
        for body, *messages in [
            ("nothing + 1 == 0;", undeclared("variable/named constant", "nothing"), mismatch("addition", "nil + int32")),
            ("return (one);", undeclared("variable/named constant", "one")),
            ("return (m);", undeclared("variable/named constant", "m")),
            ("member();", undeclared("function", "member")),
            ("three(1);", 'too few arguments passed to "three" (2 vs. 1).'),
            ('one("", 2, 3);', 'too many arguments passed to "one" (1 vs. 3).'),
            ("nine(1, 2, 3, 4, 5, 6, 7, 8, 9);", 'too many arguments passed to "nine" (8 vs. 9).'),
            ("break;", "break outside a loop or switch"),
            ("switch (1) { case 1: continue; }", "continue outside a loop"),
            ("switch (1) { default: ; default: ; }", "more than one default in a switch"),
            ("1 < 2 < 3;", "syntax error"),
            ("member = member-1;", "syntax error"),
            ("uint8 small;", undeclared("variable/named constant", "uint8"), "syntax error"),
            ("18446744073709551616; -9223372036854775809; 0x10000000000000000;", *["number out of range"] * 3),
            ('"broken\n;', "newline in middle of string"),
        ]:
            self.assert_refused(PROTOTYPES + method(body), *messages)

    def test_refused_blocks(self):
        def redefined(name):
            return f'scope "{name}" redefined; original definition at main.qal2:1.'

        for source, *messages in [
            ("class Other.C {} inherits from Object;", redefined("C")),
            ("C:m() {} C:m(int n) {}", redefined("m")),
            ("global { int a; } global { int b; }", redefined("")),
            ("global G { int a; } class G {} inherits from C; G:G() { a; }", redefined("G"), redefined("G")),
            ("int f() {} int f() {}", redefined("f")),
            ("C:member() { return (member); } C:m() { member = 1; }", redefined("member")),
            ("D:m() {}", undeclared("class", "D")),
            ("C:m() alias for member", undeclared("method", "member")),
            ("C:m() alias for m", undeclared("method scope", "m")),
            ("class D {} inherits from C; D:m() { member; }", undeclared("variable/named constant", "member")),
            ("int f(int n) { return (n); } C:m() { f(1); }", undeclared("external function", "f")),
            ('int f() { any x = send "m" to "s"; call "m"(); }', "send outside a method", "call outside a method"),
            ("/* open", "unterminated comment"),
            ("/*! open */", "unterminated documentation block"),
            ('extern "C\\', "unterminated string", "syntax error"),
        ]:
            self.assert_refused(CLASS.strip() + source, *messages)

    def test_parsing_goes_on_after_an_error_in_a_statement(self):
        source = method("1 + ;\n struct S { int a b; \n first;") + "C:n() { second; }\n; ; C:o() { third; }"
        self.assertEqual(self.compile(source, status=5), [
            "main.qal2:2:\tsyntax error", "skip to end of statement",
            "main.qal2:3:\tsyntax error", "skip to end of statement",
            "main.qal2:4:\t" + undeclared("variable/named constant", "first"),
            "main.qal2:5:\t" + undeclared("variable/named constant", "second"),
            "main.qal2:6:\tsyntax error",
            "qal2c:  5 fatal errors, 0 warnings, 0 informational messages."])

    def test_warnings_and_notes_keep_the_output(self):
        source = "extern int f(int, string);" + method("int twice;\nint twice; f(1, 2);")
        redefined = 'variable "twice" redefined; original definition at main.qal2:2.'
        parameter = "type mismatch for parameter param1 of function f; declared as string but expression is int32."
        self.assertEqual(self.compile(source), [f"main.qal2:3:\t{redefined}", f"main.qal2:3:\t{parameter}",
                                                "qal2c:  2 warnings, 0 informational messages."])
        self.assertEqual(self.compile(source, "+info", "-color")[1:], [
            f"main.qal2:3:\t\033[36;49m{parameter}\033[0m",
            'main.qal2:2:\t\033[37;49mnote that variable "twice" was never referenced.\033[0m',
            "qal2c:  2 warnings, 1 informational messages.",
            'main.qal2:1:\t\033[37;49mnote that variable "member" was never referenced.\033[0m'])
        self.assertEqual(self.compile("}", "-color", status=1)[0], "main.qal2:1:\t\033[31;49msyntax error\033[0m")

    def test_a_compiled_object_holds_65536_constants_and_cells_of_a_frame(self):
        # Six constants are predefined. What passes a limit is refused at its own line and only once, and the
        # compilation ends there: the rest is not read, so it is neither reported nor paid for.
        named = "".join(f"const int K{n} = {n};\n" for n in range(1, 65_531))
        cells = "".join(f"int v{n};\n" for n in range(65_536))
        refused = "qal2c:  1 fatal errors, 0 warnings, 0 informational messages."
        for head, passing, line, what in [
                (f"{CLASS}global {{\n{named}const int L = 1;\n", "const int M = 65531;\n", 65534, "constants"),
                (f"{CLASS}C:m() {{\n{cells}", "int last;\n", 65539, "local variables and temporaries")]:
            with self.subTest(what):
                self.assertEqual(self.compile(head + "}\n"), [])
                times = []
                for rest in 1, 500_000:
                    start = time.perf_counter()
                    self.assertEqual(self.compile(head + passing + "x y;\n" * rest + "}\nC:n() { z; }\n", status=1),
                                     [f"main.qal2:{line}:\ttoo many {what}", refused])
                    times.append(time.perf_counter() - start)
                self.assertLess(times[1], 3 * times[0] + 1)
                self.write("main.qal2", head + passing + "}\n")
                self.assertEqual(self.qal2c("main.qal2"), [])
