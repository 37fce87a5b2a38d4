"""Compiles QAL2 programs and runs them in the stand-in environment."""

import re

import harness

QAL2C = harness.program("qal2c")
INCLUDE_OPTIONS = [f"-I{harness.SOURCE_DIR / folder}" for folder in ("qal2Include", "tests/standin")]

# What the runtime itself writes on standard output.
RUNTIME_LINE = re.compile(r"result already returned!$|ldLoad|\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d+ ")


def compile_object(source, output, *options):
    """Compiles a source file that must be correct; gives the rc line that loads the result."""
    result = harness.run(QAL2C, "-qal2", *INCLUDE_OPTIONS, *options, "-o", output, source)
    assert result.returncode == 0, result.stderr
    return f'LoadObjectFile "{output}"'


def run(*rc_lines, options=(), **run_options):
    """Runs an environment until no work is left. Its result's `printed` holds the lines of print()."""
    result = harness.run(harness.STANDIN, *options, "-", input="\n".join(rc_lines) + "\n", **run_options)
    result.printed = [line for line in result.stdout.splitlines() if not RUNTIME_LINE.match(line)]
    return result
