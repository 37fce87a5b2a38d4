"""Runs the examples of docs/language.md: each `qal2` block is the body of a create method, and states
what it prints in `// expect: LINE` comments. Compiles the QAL2 that the other documents show."""

import re

import harness
import qal2
from test_language import BACK_ENDS, HERE

GUIDE = harness.SOURCE_DIR / "docs" / "language.md"
# Documents that show classes in unmarked blocks, which state no output.
PIECES = [harness.SOURCE_DIR / "README.md", harness.SOURCE_DIR / "docs" / "programs.md"]

PROGRAM = """%include <prelude.q2h>
class Main {{}} inherits from Probe;
Main:create() {{
{body}
}}
Main:count() {{ return (argc); }}
"""


def examples():
    blocks = re.findall(r"^( *)```qal2\n(.*?)^\1```", GUIDE.read_text(), re.S | re.M)
    return [re.sub(rf"^{indent}", "", block, flags=re.M) for indent, block in blocks]


class GuideTest(harness.TestCase):
    def test_every_example_prints_what_it_states(self):
        self.assertGreater(len(examples()), 5)
        for number, body in enumerate(examples()):
            expected = re.findall(r"// expect: ?(.*)", body)
            self.assertTrue(expected, body)
            source = self.dir / f"example{number}.qal2"
            source.write_text(PROGRAM.format(body=body))
            for name in ("interpreted", "native") if "native" in BACK_ENDS else ("interpreted",):
                with self.subTest(example=number, back_end=name):
                    folder = self.dir / f"{name}{number}"
                    folder.mkdir()
                    result = qal2.run(BACK_ENDS[name](source, folder), "Main", cwd=folder)
                    self.assertEqual(result.printed, expected, result.stderr)
                    self.assertEqual(result.returncode, 0, result.stderr)

    def test_the_pieces_in_other_documents_compile(self):
        for document in PIECES:
            blocks = re.findall(r"^```\n(.*?)^```", document.read_text(), re.S | re.M)
            pieces = [block for block in blocks if "inherits from" in block]
            self.assertTrue(pieces, document.name)
            for number, piece in enumerate(pieces):
                with self.subTest(document=document.name, piece=number):
                    if "%include" not in piece:
                        piece = "%include <ZEMcore.q2h>\n%include <standin.q2h>\n" + piece
                    source = self.dir / f"{document.stem}{number}.qal2"
                    source.write_text(piece)
                    qal2.compile_object(source, self.dir / f"{document.stem}{number}.q2o")
