"""What the compiler's tests share."""

import harness
import qal2

CLASS = "class C { int member; } inherits from Standard.Object;\n"


def method(body, arguments=""):
    """A source whose second line is a method with this body."""
    return f"{CLASS}C:m({arguments}) {{ {body} }}\n"


class CompilerTest(harness.TestCase):
    def qal2c(self, *arguments, status=0, **options):
        """Runs the compiler and gives the lines of its standard error, with its name for its path."""
        result = self.execute(qal2.QAL2C, *arguments, status=status, **options)
        return result.stderr.replace(str(qal2.QAL2C), "qal2c").splitlines()

    def compile(self, source, *options, status=0):
        """Compiles main.qal2 to main.q2o, which must exist afterwards exactly if that succeeds. A failed run
        leaves an earlier output as it was, so none is left from before."""
        self.write("main.qal2", source)
        (self.dir / "main.q2o").unlink(missing_ok=True)
        lines = self.qal2c("-qal2", *options, "main.qal2", status=status)
        self.assertEqual((self.dir / "main.q2o").exists(), status == 0)
        return lines

    def files(self):
        return sorted(str(path.relative_to(self.dir)) for path in self.dir.rglob("*") if path.is_file())
