"""The command line, the output's name and fate, includes and the limits of size."""

import os
import resource
import signal
import subprocess
import time

import harness
import qal2
from compiler_testing import CLASS, CompilerTest, method

USAGE = "usage:  qal2c [-f asIfFromFileName] [-u] [-qal2] [-doc] [-o outputFile] [-docpath rootDir] srcFile"


class CommandLineTest(CompilerTest):
    def test_usage_when_no_source_is_left(self):
        for arguments in [], ["-u"], ["--help", "a.qal2"], ["-docpath", "a.qal2"], ["-O3", "-o"]:
            with self.subTest(arguments):
                self.assertEqual(self.qal2c(*arguments, status=1)[1:], [USAGE])

    def test_output_names(self):
        for arguments, output in [
            (["--qal2", "dir.old/a.b.qal2"], "dir.old/a.b.q2o"),
            (["-qal2", "-o", "out", "a.qal2"], "out"),
            (["-qal2", "/Foout.x", "a.qal2"], "out.x"),
            (["-qal2", "-o", "a.qal2"], "a.q2o"),
            (["-qal2", "-unknown", "-o", "ignored", "a.qal2"], "a.q2o"),
            (["-qal2", "/cygdrive/d/src/x.qal2"], "d:/src/x.q2o"),
        ]:
            with self.subTest(arguments):
                source = self.write(arguments[-1].replace("/cygdrive/d", "d:"), CLASS)
                self.assertEqual(self.qal2c(*arguments), [])
                source.unlink()
                self.assertEqual(self.files(), [output])
                (self.dir / output).unlink()

    def test_sources_from_which_no_name_follows(self):
        long_name = "x" * 1020 + ".qq"
        for source, message in [("a.q2", "source file name too short"),
                                ("dir.old/file", "no filename suffix to replace in dir.old/file"),
                                (long_name, f"file name {long_name} too long.")]:
            self.assertEqual(self.qal2c(source, status=1), [message])
        self.assertEqual(self.files(), [])

    def test_no_output_replaces_the_source(self):
        for name in "a.cpp", "a.qxh":
            self.write(name, CLASS)
        os.link(self.dir / "a.cpp", self.dir / "link")
        for arguments, refused in [(["a.cpp"], "a.cpp"), (["a.qxh"], "a.qxh"), (["-qal2", "-o", "link", "a.cpp"], "link")]:
            self.assertEqual(self.qal2c(*arguments, status=1), [f'qal2c:0:\toutput file "{refused}" could not be created.'])
            self.assertEqual((self.dir / arguments[-1]).read_text(), CLASS)

    def test_an_output_that_cannot_be_written(self):
        self.write("a.qal2", CLASS)
        for output in "missing/a.q2o", "/dev/full":
            self.assertEqual(self.qal2c("-qal2", "-o", output, "a.qal2", status=1),
                             [f'qal2c:0:\toutput file "{output}" could not be created.'])

        def fill_the_disk():
            signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
            resource.setrlimit(resource.RLIMIT_FSIZE, (100, 100))

        self.qal2c("-qal2", "a.qal2", status=1, preexec_fn=fill_the_disk)
        self.assertEqual(self.files(), ["a.qal2"])

    def test_only_a_regular_output_is_removed(self):
        self.write("a.qal2", "?;")
        os.mkfifo(self.dir / "pipe")
        self.addCleanup(os.close, os.open(self.dir / "pipe", os.O_RDONLY | os.O_NONBLOCK))
        self.qal2c("-qal2", "-o", "pipe", "a.qal2", status=1)
        self.assertTrue((self.dir / "pipe").exists())

    def test_no_output_replaces_a_file_that_is_read(self):
        include = "extern int helper(int);\n"
        source = '%include "INCLUDED"\n' + CLASS + "C:m() { helper(1); }\n"
        for included, arguments, refused in [
            ("inc.q2h", ["-qal2", "-o", "inc.q2h"], "inc.q2h"),
            ("inc.q2h", ["-qal2", "-o", "link"], "link"),
            ("inc.cpp", ["-o", "inc.cpp"], "inc.cpp"),
            ("out.qxh", ["-o", "out.cpp"], "out.qxh"),
        ]:
            with self.subTest(arguments):
                self.write(included, include)
                if refused == "link":
                    os.link(self.dir / included, self.dir / "link")
                self.write("main.qal2", source.replace("INCLUDED", included))
                self.assertEqual(self.qal2c(*arguments, "main.qal2", status=1), [
                    f'qal2c:0:\toutput file "{refused}" could not be created.',
                    "qal2c:  1 fatal errors, 0 warnings, 0 informational messages."])
                self.assertEqual((self.dir / included).read_text(), include)
                self.assertEqual(self.files(), sorted({included, "main.qal2", refused}))
                for path in self.dir.iterdir():
                    path.unlink()

    def test_no_output_replaces_an_include_found_on_the_path_or_the_catalog(self):
        self.write("inc/outer.q2h", "extern int helper(int);\n%include <inner.q2h>\n")
        self.write("inc/inner.q2h", "extern int other(int);\n")
        self.write("main.qal2", "%include <outer.q2h>\n" + CLASS + "C:m() { helper(1); other(2); int unused; }\n")
        self.write("qal2-C.nlmcat", 'msgid "variableNotUsed"\nmsgstr "$1:$2:\\tunused $3$5"\n')
        os.symlink("main.qal2", self.dir / "source.q2o")
        os.symlink("qal2-C.nlmcat", self.dir / "catalog.qxh")
        inputs = {name: (self.dir / name).read_bytes() for name in self.files()}
        for output, refused in [("inc/../inc/inner.q2h", None), ("source.q2o", None), ("qal2-C.nlmcat", None),
                                ("catalog.cpp", "catalog.qxh")]:
            with self.subTest(output):
                arguments = ["-qal2"] if output.endswith((".q2h", ".q2o", ".nlmcat")) else []
                lines = self.qal2c(*arguments, "+info", "-Iinc", "-o", output, "main.qal2", status=1,
                                   env={"LC_ALL": "C"})
                self.assertIn(f'qal2c:0:\toutput file "{refused or output}" could not be created.', lines)
                self.assertEqual({name: (self.dir / name).read_bytes() for name in self.files()}, inputs)

    def test_a_failed_run_leaves_an_existing_output_as_it_was(self):
        self.write("good.qal2", CLASS)
        self.write("bad.qal2", CLASS + "C:m() { unknown; }\n")
        for arguments, outputs in [(["-qal2", "-o", "out.q2o"], ["out.q2o"]),
                                   (["-o", "out.cpp"], ["out.cpp", "out.qxh"])]:
            with self.subTest(arguments):
                for output in outputs:
                    self.write(output, "earlier")
                    os.chmod(self.dir / output, 0o640)
                self.qal2c(*arguments, "bad.qal2", status=1)
                for output in outputs:
                    self.assertEqual((self.dir / output).read_text(), "earlier")
                self.qal2c(*arguments, "good.qal2")
                for output in outputs:
                    self.assertNotEqual((self.dir / output).read_bytes(), b"earlier")
                    self.assertEqual(os.stat(self.dir / output).st_mode & 0o777, 0o640)
        self.assertEqual(self.files(), ["bad.qal2", "good.qal2", "out.cpp", "out.q2o", "out.qxh"])

    def test_outputs_through_links_and_devices(self):
        self.write("a.qal2", CLASS)
        # The file that a link names is replaced, and the link stays.
        self.write("real.q2o", "earlier")
        os.symlink("real.q2o", self.dir / "link.q2o")
        self.qal2c("-qal2", "-o", "link.q2o", "a.qal2")
        self.assertTrue((self.dir / "link.q2o").is_symlink())
        self.assertEqual((self.dir / "real.q2o").read_bytes()[:4], b"q2o\x01")

        result = self.execute(qal2.QAL2C, "-qal2", "-o", "/dev/stdout", "a.qal2", text=False)
        self.assertEqual(result.stdout, (self.dir / "real.q2o").read_bytes())
        self.assertEqual(self.files(), ["a.qal2", "link.q2o", "real.q2o"])

        # A link to nothing gets its file only from a run that succeeds, the header's link too.
        self.write("bad.qal2", CLASS + "C:m() { unknown; }\n")
        for name in "new.q2o", "new.cpp", "new.qxh":
            os.symlink(f"made/{name}", self.dir / name)
        (self.dir / "made").mkdir()
        for arguments in ["-qal2", "-o", "new.q2o"], ["-o", "new.cpp"]:
            self.qal2c(*arguments, "bad.qal2", status=1)
            self.assertEqual(list((self.dir / "made").iterdir()), [])
        for arguments in ["-qal2", "-o", "new.q2o"], ["-o", "new.cpp"]:
            self.qal2c(*arguments, "a.qal2")
        self.assertEqual(sorted(path.name for path in (self.dir / "made").iterdir()), ["new.cpp", "new.q2o", "new.qxh"])

    def test_a_stopped_run_leaves_no_temporary_file(self):
        self.write("big.qal2", CLASS + "".join(f"C:m{i}() {{ int x = {i}; x += 1; }}\n" for i in range(20000)))
        for arguments in ["-qal2"], []:
            for number in signal.SIGHUP, signal.SIGINT, signal.SIGTERM:
                with self.subTest(arguments, signal=number.name):
                    compiler = subprocess.Popen([qal2.QAL2C, *arguments, "big.qal2"], cwd=self.dir,
                                                stderr=subprocess.DEVNULL)
                    while compiler.poll() is None and not any(name.startswith(".") for name in self.files()):
                        time.sleep(0.01)
                    compiler.send_signal(number)
                    self.assertEqual(compiler.wait(harness.PATIENCE_SECONDS), -number)
                    self.assertEqual(self.files(), ["big.qal2"])
        # A signal that the compiler was started to ignore does not stop it.
        compiler = subprocess.Popen([qal2.QAL2C, "-qal2", "big.qal2"], cwd=self.dir,
                                    preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
        while compiler.poll() is None and not any(name.startswith(".") for name in self.files()):
            time.sleep(0.01)
        compiler.send_signal(signal.SIGHUP)
        self.assertEqual(compiler.wait(harness.RUN_SECONDS), 0)
        self.assertEqual(self.files(), ["big.q2o", "big.qal2"])

    def test_a_closed_error_pipe_ends_no_run_early(self):
        self.write("good.qal2", CLASS)
        self.write("bad.qal2", CLASS + "C:m() { unknown; other; }\n")
        reader, writer = os.pipe()
        os.close(reader)
        self.addCleanup(os.close, writer)
        for arguments, outputs in [(["-qal2"], ["bad.q2o"]), ([], ["bad.cpp", "bad.qxh"])]:
            with self.subTest(arguments):
                self.execute(qal2.QAL2C, *arguments, "bad.qal2", status=2, stderr=writer)
                self.assertEqual(self.files(), ["bad.qal2", "good.qal2"])
                self.write(outputs[0], "earlier")
                self.execute(qal2.QAL2C, *arguments, "bad.qal2", status=2, stderr=writer)
                self.assertEqual((self.dir / outputs[0]).read_text(), "earlier")
                (self.dir / outputs[0]).unlink()
        self.execute(qal2.QAL2C, "+info", "good.qal2", stderr=writer)
        self.assertEqual(self.files(), ["bad.qal2", "good.cpp", "good.qal2", "good.qxh"])

    def test_the_status_counts_the_errors_up_to_255(self):
        for errors, status in (3, 3), (256, 255):
            lines = self.compile(method("unknown;" * errors), status=status)
            self.assertEqual(lines[-1], f"qal2c:  {errors} fatal errors, 0 warnings, 0 informational messages.")

    def test_the_parser_traces_its_work(self):
        trace = self.compile("global { int x; }", "-yydebug")
        self.assertEqual(trace[:2], ["Starting parse", "Entering state 0"])
        self.assertIn("Shifting token GLOBAL ()", trace)
        self.assertIn("Reading a token: Next token is token GLOBAL ()", trace)
        self.assertIn("Reading a token: Now at end of input.", trace)


class IncludeTest(CompilerTest):
    def test_the_order_of_the_directories(self):
        self.write("main.qal2", "%include <h.q2h>\n")
        folders = ["option", "first", "second", ".", "root/qal2Include"]
        for number, folder in enumerate(folders):
            self.write(f"{folder}/h.q2h", f"global {{ const int k = name{number}; }}")
        environment = {"QAL2_INCLUDE_PATH": "first;second", "ORBEL_ROOT": "root"}
        for number, folder in enumerate(folders):
            lines = self.qal2c("-qal2", "-Ioption", "main.qal2", env=environment, status=1)
            self.assertEqual(lines[0], f'h.q2h:1:\tvariable/named constant "name{number}" IS not declared.')
            (self.dir / folder / "h.q2h").unlink()
        self.assertEqual(self.qal2c("-qal2", "-Ioption", "main.qal2", env=environment),
                         ['cannot locate file "h.q2h" in the folders "option", "first", "second", ".", '
                          '"root/qal2Include"'])

    def test_places_follow_includes_and_line_markers(self):
        self.write("sub/inner", "\n\na;")
        source = (f'#!/bin/orbel\n{CLASS}C:m() {{\n%include "sub/inner" ignored\nb;\n%include sub/inner\n'
                  '/* two\nlines */ "one\\\nmore"; /*! \n !*/ c;\r\n# 40 "dir/x.q" 2\nd;\n#line 7 "y.q"\ne;\n'
                  '# 0 "y.q"\n# 0 "<built-in>"\n\nf; }')
        places = [line.split("\t")[0] for line in self.compile(source, "-f", "some/shown.q", status=7)[:-1]]
        self.assertEqual(places, ["inner:3:", "shown.q:5:", "inner:3:", "shown.q:10:", "x.q:40:", "y.q:7:", "y.q:1:"])

    def test_files_that_cannot_be_read(self):
        (self.dir / "folder.qal2").mkdir()
        for source in "folder.qal2", "missing.qal2":
            self.assertEqual(self.qal2c("-qal2", source, status=1)[0], f'qal2c:0:\tinput file "{source}" could not be opened.')
        self.assertEqual(self.files(), [])
        self.assertEqual(self.compile('\n%include "gone"\n', status=1)[0], 'main.qal2:2:\tinput file "gone" could not be opened.')

    def test_includes_nest_30_deep(self):
        for level in range(1, 31):
            self.write(f"h{level}", f"%include h{level + 1}\n" if level < 30 else CLASS)
        self.compile("%include h1\n")
        self.write("h0", "%include h1\n")
        self.assertEqual(self.compile("%include h0\n", status=1)[0], "h29:1:\tincludes nested too deeply")
        self.compile("%include main.qal2\n" * 2, status=1)


class SizeTest(CompilerTest):
    def test_long_lists_and_chains(self):
        for name, body in {
            "statements": "member += 1;\n" * 100_000,
            "operands": "member = " + " + ".join(["member"] * 30_000) + ";",
            "constant operands": "member = " + " + ".join(["1"] * 30_000) + ";",
            "subscripts": "any a; a" + "[0]" * 20_000 + " = a" + "[1]" * 20_000 + ";",
            "arguments": 'call "m"(' + ", ".join(["1"] * 20_000) + ");",
            "cases": "switch (member) {" + "".join(f"case {n}: break;" for n in range(20_000)) + "}",
        }.items():
            with self.subTest(name):
                self.compile(method(body), "-O")

    def test_nesting_is_limited_by_the_parser_alone(self):
        for opening, core, closing, depth in [("{", ";", "}", 9900), ("while (1) ", "break;", "", 2400),
                                              ("if (1) ; else ", ";", "", 1600)]:
            self.compile(method(opening * depth + core + closing * depth))
        for opening, closing, depth in [("{", "}", 9900), ("member = ", "", 4900), ('call "m"(', ")", 3300),
                                        ("f(", ")", 4900), ("argv[", "]", 4900), ("argv[", "] = 1", 4900),
                                        ("member + (", ")", 3300)]:
            self.compile("extern any f(any);" + method("return (" + opening * depth + "1" + closing * depth + ");"))
        self.assertEqual(self.compile(method("(" * 10_000), status=1)[0], "main.qal2:2:\tmemory exhausted")

    def test_an_index_must_fit_an_operand_word(self):
        for body, what in [("member + 1;" * 65_537, "local variables and temporaries"),
                           ("".join(f"member = {n};" for n in range(65_537)), "constants")]:
            self.assertEqual(self.compile(method(body), status=1)[0], f"main.qal2:2:\ttoo many {what}")
