"""The HTML pages of documented classes, read back with Python's HTML parser."""

import html.parser
import os

from compiler_testing import CompilerTest

SOURCE = """class Geo.Point(2) { /*! Point
A point, <b>bold</b>: see class=Geo.Shape, class=Other, method=draw and method="Shape:area", the
class=Local.Plain class and method=Geo.Shape:area.
!*/
  int x; fixed amount; string label; const int K = 2 + 3;
} inherits from Base, Geo.Shape(3), NOTHING;
class Plain { /*! !*/ } inherits from NOTHING;
class Undocumented { int y; } inherits from NOTHING;
Geo.Point:draw(int a, optional string b, any) { /*!
Draws it.
!*/ return (a); }
Geo.Point:hidden() { return (1); }
Geo.Point:area() { /*!
!*/ exit; }
Undocumented:m() { /*!
Not listed, since its class has no page.
!*/ exit; }
"""

POINT = "classDoc/Geo/qal2Point-2.html"
PLAIN = "classDoc/Local/qal2Plain-0.html"


class Page(html.parser.HTMLParser):
    """The links, anchors, comments and text of a page."""

    def __init__(self, text):
        super().__init__(convert_charrefs=True)
        self.links, self.anchors, self.comments, self.text = [], [], [], []
        self.feed(text)
        self.close()

    def handle_starttag(self, tag, attributes):
        attributes = dict(attributes)
        if tag == "a" and "href" in attributes:
            self.links.append(attributes["href"])
        if tag == "a" and "name" in attributes:
            self.anchors.append(attributes["name"])
        if tag == "link":
            self.links.append(attributes["href"])

    def handle_comment(self, data):
        self.comments.append(data.strip())

    def handle_data(self, data):
        self.text.append(data)


class DocumentationTest(CompilerTest):
    def setUp(self):
        super().setUp()
        for folder in "Geo", "Local":
            (self.dir / "root/classDoc" / folder).mkdir(parents=True)

    def page(self, name):
        data = (self.dir / "root" / name).read_bytes()
        self.assertNotIn(b"\n", data.replace(b"\r\n", b""))
        return Page(data.decode())

    def test_a_documented_class_page(self):
        self.assertEqual(self.compile(SOURCE, "-docpath", "root"), [])
        self.assertEqual(self.files(), ["main.q2o", "main.qal2", f"root/{POINT}", f"root/{PLAIN}"])

        page = self.page(POINT)
        self.assertEqual(page.comments[3], "QAL2IndexInfo ../../classDoc/Geo/qal2Point-2.html,Geo,Point,2")
        self.assertEqual(page.links, [
            "../../classDoc/qal2doc.css", "../../classDoc/index.html", "../../classDoc/index.html",
            # The bases, last written first.
            "../../classDoc/Geo/qal2Shape-3.html", "../../classDoc/Standard/qal2Base-0.html",
            # The references of the description.
            "../../classDoc/Geo/qal2Shape-0.html", "../../classDoc/Geo/qal2Other-0.html",
            "../../classDoc/Geo/qal2Point-2.html#Anchor-draw", "../../classDoc/Geo/qal2Shape-0.html#Anchor-area",
            "../../classDoc/Local/qal2Plain-0.html", "../../classDoc/Geo/qal2Shape-0.html#Anchor-area",
            "../../classDoc/index.html"])
        self.assertEqual(page.anchors, ["Anchor-draw", "Anchor-area"])

        text = "".join(page.text).replace("\xa0", " ")
        # The variables in name order, with the cell that a constant expression left behind, as in the
        # class's record.
        variables = ("class Geo . Point (2) {\r\n        int32   __QAL2temp1;\r\n        fixed   amount;\r\n"
                     "        string  label;\r\n        int32   x;\r\n} inherits from NOTHING, Geo.Shape(3), Base;")
        for shown in [variables,
                      "see Shape, Other, draw and Shape:area, the\r\nPlain class and area.",
                      "Geo.Point(2):draw", "Point:draw(int32 a, optional string b, any param2)\r\n",
                      "Draws it.", "Geo.Point(2):area"]:
            self.assertIn(shown, text)
        self.assertNotIn("hidden", text)
        self.assertIn(b"A point, <b>bold</b>: see", (self.dir / "root" / POINT).read_bytes())

        plain = self.page(PLAIN)
        self.assertEqual(plain.comments[3], "QAL2IndexInfo ../../classDoc/Local/qal2Plain-0.html,Local,Plain,0")
        self.assertIn("QAL2 Class Local.Plain", plain.text)

    def test_the_pages_change_no_output(self):
        self.compile(SOURCE)
        plain = (self.dir / "main.q2o").read_bytes()
        self.qal2c("-qal2", "-doc", "main.qal2", env={"QAL2_DOCUMENT_DIR": "root"})
        self.assertEqual((self.dir / "main.q2o").read_bytes(), plain)
        self.assertTrue((self.dir / "root" / POINT).exists())

    def test_a_page_that_cannot_be_written(self):
        (self.dir / "root/classDoc/Geo").rmdir()
        self.write("main.qal2", SOURCE)
        lines = self.qal2c("-qal2", "-docpath", "root\\", "main.qal2", status=1)
        self.assertEqual(lines, [f'qal2c: Could not open documentation file "root//{POINT}"'])
        self.assertEqual(self.files(), ["main.q2o", "main.qal2", f"root/{PLAIN}"])

        (self.dir / "root" / PLAIN).unlink()
        os.symlink("/dev/full", self.dir / "root" / PLAIN)
        (self.dir / "root/classDoc/Geo").mkdir()
        self.assertEqual(self.qal2c("-qal2", "-docpath", "root", "main.qal2", status=1),
                         [f'qal2c: Could not open documentation file "root/{PLAIN}"'])
        self.assertTrue((self.dir / "root" / POINT).exists())

    def test_a_page_never_replaces_a_file_that_is_read(self):
        self.write(f"root/{PLAIN}", "// shared\n")
        self.write("main.qal2", f'%include "root/{PLAIN}"\n' + SOURCE)
        self.assertEqual(self.qal2c("-qal2", "-docpath", "root", "main.qal2", status=1),
                         [f'qal2c: Could not open documentation file "root/{PLAIN}"'])
        self.assertEqual((self.dir / "root" / PLAIN).read_text(), "// shared\n")
        self.assertTrue((self.dir / "root" / POINT).exists())

    def test_long_paths_and_references(self):
        long_root = "/".join(["r" * 205] * 10)
        (self.dir / long_root / "classDoc/Local").mkdir(parents=True)
        self.write("main.qal2", "class Plain { /*!\nsee class=" + "x" * 1100 + "\n!*/ } inherits from NOTHING;")
        self.assertEqual(self.qal2c("-qal2", "-docpath", long_root, "main.qal2", status=1),
                         [f'qal2c: Could not open documentation file "{long_root}/{PLAIN}"'])
        self.qal2c("-qal2", "-docpath", "root", "main.qal2")
        page = self.page(PLAIN)
        self.assertIn(f"../../classDoc/Local/qal2{'x' * 1023}-0.html", page.links)
        # The reference shows its first characters, and the rest follows as text.
        self.assertIn("see " + "x" * 1100 + "\r\n", "".join(page.text))

    def test_empty_reference_parts_are_kept(self):
        # A part that a separator leaves empty stays empty rather than taking the page's.
        self.write("main.qal2",
                   "class Plain { /*!\nclass=.Shape class=:draw method= end\n!*/ } inherits from NOTHING;")
        self.qal2c("-qal2", "-docpath", "root", "main.qal2")
        self.assertEqual(self.page(PLAIN).links[3:6], [
            "../../classDoc//qal2Shape-0.html", "../../classDoc/Local/qal2-0.html#Anchor-draw",
            "../../classDoc/Local/qal2Plain-0.html#Anchor-"])

    def test_no_page_after_fatal_errors(self):
        self.compile(SOURCE + "Geo.Point:bad() { undefined; }\n", "-docpath", "root", status=1)
        self.assertEqual(self.files(), ["main.qal2"])
