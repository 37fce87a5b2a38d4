import harness
import qal2

HEAD = "%include <ZEMcore.q2h>\n%include <standin.q2h>\nclass Main { } inherits from Object;\n"


class ProgramCase(harness.TestCase):
    def load(self, source):
        """The rc line that loads the methods of the class Main, and whatever else the source has."""
        return qal2.compile_object(self.write("main.qal2", HEAD + source), self.dir / "main.q2o")

    def run_body(self, body, **options):
        """Runs statements as the body of a method."""
        result = qal2.run(self.load(f"Main:create() {{ {body} }}"), "Main", cwd=self.dir, **options)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result

    def check_values(self, cases, prelude="", **options):
        """Each case is an expression and what printing it gives; they are evaluated in order."""
        result = self.run_body(prelude + "".join(f"print({text});\n" for text, _ in cases), **options)
        self.assertEqual(list(zip((text for text, _ in cases), result.printed)),
                         [(text, str(value)) for text, value in cases], result.stderr)
        return result
