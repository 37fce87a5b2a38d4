"""Runs the examples of the documents.

In docs/language.md, each `qal2` block states what it prints in `// expect: LINE` comments, and is either
the body of a create method or, when it defines `Main:create`, a whole file after the includes. A block
marked `qal2 native` runs only as a C++ module; one marked `qal2 refused` holds lines that the compiler
must each refuse alone, or a whole file that it must refuse; one marked `qal2 busy` never ends, and
outlives a first SIGTERM, while one marked `qal2 yielding` ends at it. The QAL2 that the other documents show in unmarked blocks is compiled, the
performCall example of docs/programs.md is driven with performCall, and its wrapgen script is run."""

import contextlib
import os
import re
import signal
import time

import harness
import qal2
import services
from test_language import BACK_ENDS, HERE

GUIDE = harness.SOURCE_DIR / "docs" / "language.md"
PROGRAMS = harness.SOURCE_DIR / "docs" / "programs.md"
# Documents that show classes in unmarked blocks, which state no output.
PIECES = [harness.SOURCE_DIR / "README.md", GUIDE, PROGRAMS]

BODY = """%include <prelude.q2h>
class Main {{}} inherits from Probe;
Main:create() {{
{body}
}}
Main:count() {{ return (argc); }}
"""


def examples(mark=""):
    """The bodies of the guide's blocks with that mark, as whole files."""
    blocks = re.findall(r"^( *)```qal2(?: (\w+))?\n(.*?)^\1```", GUIDE.read_text(), re.S | re.M)
    bodies = [re.sub(rf"^{indent}", "", block, flags=re.M) for indent, found, block in blocks if found == mark]
    return [whole_file(body) for body in bodies]


def whole_file(body):
    return "%include <prelude.q2h>\n" + body if "Main:create" in body else BODY.format(body=body)


def pieces(document):
    """The unmarked blocks that show classes. Fences pair in order, so a block's closing fence opens nothing."""
    blocks = re.findall(r"^( *)```([\w ]*)\n(.*?)^\1```", document.read_text(), re.S | re.M)
    return [block for _, mark, block in blocks if not mark and "inherits from" in block]


class GuideTest(harness.TestCase):
    def build(self, name, number, source):
        folder = self.dir / f"{name}{number}"
        folder.mkdir()
        path = folder / "example.qal2"
        path.write_text(source)
        return BACK_ENDS[name](path, folder), folder

    def check_examples(self, sources, back_ends):
        for number, source in enumerate(sources):
            expected = re.findall(r"// expect: ?(.*)", source)
            self.assertTrue(expected, source)
            for name in back_ends:
                with self.subTest(example=number, back_end=name):
                    load, folder = self.build(name, number, source)
                    result = qal2.run(load, "Main", cwd=folder)
                    self.assertEqual(result.printed, expected, result.stderr)
                    self.assertEqual(result.returncode, 0, result.stderr)

    def test_every_example_prints_what_it_states(self):
        self.assertGreater(len(examples()), 10)
        self.check_examples(examples(), ("interpreted", "optimised", "native"))

    def test_native_examples(self):
        self.assertTrue(examples("native"))
        self.check_examples(examples("native"), ("native",))
        # They call function blocks, which a compiled object cannot.
        for number, source in enumerate(examples("native")):
            path = self.write(f"function{number}.qal2", source)
            result = harness.run(qal2.QAL2C, "-qal2", *qal2.INCLUDE_OPTIONS, f"-I{HERE}",
                                 "-o", self.dir / f"function{number}.q2o", path)
            self.assertRegex(result.stderr, r'external function "\w+" IS not declared')
            self.assertNotEqual(result.returncode, 0)

    def test_refused_examples_do_not_compile(self):
        sources = []
        for body in re.findall(r"^```qal2 refused\n(.*?)^```", GUIDE.read_text(), re.S | re.M):
            if "inherits from" in body:
                sources.append("%include <prelude.q2h>\n" + body)
            else:
                sources += [BODY.format(body=line) for line in body.splitlines() if line.strip()]
        self.assertGreater(len(sources), 5)
        for number, source in enumerate(sources):
            with self.subTest(source=source):
                path = self.dir / f"refused{number}.qal2"
                path.write_text(source)
                result = harness.run(qal2.QAL2C, "-qal2", *qal2.INCLUDE_OPTIONS, f"-I{HERE}",
                                     "-o", self.dir / f"refused{number}.q2o", path)
                self.assertNotEqual(result.returncode, 0, result.stdout)
                self.assertRegex(result.stderr, r"\d+ fatal errors")

    @contextlib.contextmanager
    def stopped_loop(self, mark):
        """Runs the example with that mark until it prints, then sends it one SIGTERM."""
        [source] = examples(mark)
        [line] = re.findall(r"// expect: ?(.*)", source)
        load, folder = self.build("interpreted", mark, source)
        rc = folder / "loop.rc"
        rc.write_text(f"{load}\nMain\n")
        with services.Process(folder, harness.STANDIN, rc) as process:
            process.await_output(line)
            process.popen.send_signal(signal.SIGTERM)
            yield process

    def test_a_busy_loop_outlives_the_first_sigterm(self):
        with self.stopped_loop("busy") as process:
            time.sleep(2)
            self.assertIsNone(process.popen.poll(), process.output())
            self.assertEqual(process.stop(signal.SIGTERM), -signal.SIGTERM)

    def test_a_loop_that_yields_ends_at_the_first_sigterm(self):
        with self.stopped_loop("yielding") as process:
            harness.wait_until(lambda: process.popen.poll() is not None, "the environment to end")
            self.assertEqual(process.popen.returncode, 0, process.output())

    def test_the_pieces_in_other_documents_compile(self):
        for document in PIECES:
            self.assertTrue(pieces(document), document.name)
            for number, piece in enumerate(pieces(document)):
                with self.subTest(document=document.name, piece=number):
                    if "%include" not in piece:
                        piece = "%include <ZEMcore.q2h>\n%include <standin.q2h>\n" + piece
                    source = self.dir / f"{document.stem}{number}.qal2"
                    source.write_text(piece)
                    qal2.compile_object(source, self.dir / f"{document.stem}{number}.q2o")

    def test_performcall_drives_the_counter_of_the_programs(self):
        [piece] = [piece for piece in pieces(PROGRAMS) if '"/Counter"' in piece]
        load = qal2.compile_object(self.write("counter.qal2", piece), self.dir / "counter.q2o")
        with services.Environment(self.dir, load, "Counter") as environment:
            # The first call that gets through counts the first tea, and prints nothing.
            calls = []
            harness.wait_until(lambda: calls.append(environment.perform_call("/Counter", "add", "tea"))
                               or calls[-1].returncode == 0, "an answer from /Counter")
            self.assertEqual(calls[-1].stdout, "")
            for word, count in (("tea", 2), ("cake", 1)):
                result = environment.perform_call("/Counter", "add", word, options=["+d", "methods"])
                self.assertEqual(result.returncode, 0, result.stderr)
                reply = result.stdout.split("message result=")[1]
                self.assertRegex(reply, rf'string "reply"\s+\[2\] = array {{\s+\[0\] = int32 {count}\s')

    def test_the_wrapgen_script_of_the_programs_runs(self):
        scripts = re.findall(r"^( +)(#!/usr/bin/env wrapgen\n(?:\1.*\n)+)", PROGRAMS.read_text(), re.M)
        [(indent, script)] = scripts
        path = self.write("mkdirs", re.sub(rf"^{indent}", "", script, flags=re.M))
        path.chmod(0o755)
        folders = [self.dir / "one", self.dir / "two words"]
        search = os.pathsep.join([str(harness.BUILD_DIR / "bin"), str(harness.STANDIN.parent), os.environ["PATH"]])
        self.execute(path, *folders, env={"PATH": search, "ORBEL_ROOT": str(harness.SOURCE_DIR)})
        self.assertTrue(all(folder.is_dir() for folder in folders))
