"""Compiles QAL2 programs and runs them in the stand-in environment."""

import re

import harness

QAL2C = harness.program("qal2c")
INCLUDE_OPTIONS = [f"-I{harness.SOURCE_DIR / folder}" for folder in ("qal2Include", "tests/standin")]

# What the runtime itself writes on standard output.
RUNTIME_LINE = re.compile(
    r"result already returned!$|ldLoad|doing call of function |\d{4}/\d\d/\d\d \d\d:\d\d:\d\d\.\d+ ")


def compile_object(source, output, *options):
    """Compiles a source file that must be correct; gives the rc line that loads the result."""
    result = harness.run(QAL2C, "-qal2", *INCLUDE_OPTIONS, *options, "-o", output, source)
    assert result.returncode == 0, result.stderr
    return f'LoadObjectFile "{output}"'


def module_flags():
    """What g++ needs to build a class module against the build tree, as a user gets it from pkg-config."""
    result = harness.run("pkg-config", "--cflags", "orbel", env={"PKG_CONFIG_PATH": str(harness.BUILD_DIR)})
    assert result.returncode == 0, result.stderr
    sanitizers = ["-fsanitize=undefined", "-fno-sanitize-recover=all"] if harness.SANITIZER_FLAGS else []
    # Generated code compiles without warnings, as the project's own does.
    warnings = ["-Wall", "-Wextra", "-Werror"]
    return ["-std=c++20", "-O2", "-shared", "-fPIC", "-I.", *result.stdout.split(), *warnings, *sanitizers]


def compile_module(source, folder, *options, name="main"):
    """Compiles a source file that must be correct to C++ in the folder and builds it with the C++ compiler;
    gives the rc line that loads the module."""
    result = harness.run(QAL2C, *INCLUDE_OPTIONS, *options, "-o", f"{name}.cpp", source, cwd=folder)
    assert result.returncode == 0, result.stderr
    result = harness.run(harness.CXX, *module_flags(), f"{name}.cpp", "-o", f"{name}.so", cwd=folder)
    assert result.returncode == 0, result.stderr
    return f"LoadModule {folder / name}.so"


def printed_lines(stdout):
    """The lines of print() in what an environment wrote on standard output: without the runtime's own lines,
    nor the dumps of the threads that a delete ends, which run from "Thread Dump:" to their "\tSP:" line."""
    printed = []
    in_dump = False
    for line in stdout.splitlines():
        if in_dump:
            in_dump = not line.startswith("\tSP:")
        elif line == "Thread Dump:":
            in_dump = True
        elif not RUNTIME_LINE.match(line):
            printed.append(line)
    return printed


def run(*rc_lines, options=(), **run_options):
    """Runs an environment until no work is left. Its result's `printed` holds the lines of print()."""
    result = harness.run(harness.STANDIN, *options, "-", input="\n".join(rc_lines) + "\n", **run_options)
    result.printed = printed_lines(result.stdout)
    return result
