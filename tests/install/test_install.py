"""The installation on its own: a copy of examples/embedding, outside the tree, builds and boots with it."""

import os
import shutil
from pathlib import Path

import harness

EXAMPLE = harness.SOURCE_DIR / "examples" / "embedding"
PROGRAMS = ["qal2c", "vaultd", "spawnhost", "performCall", "tabload", "pairscan", "recview", "layoutls",
            "varpeek", "wrapgen", "modroll"]
FILES = ["lib/liborbel.a", "lib/pkgconfig/orbel.pc", "include/orbel/ZEMruntime.h",
         "include/orbel/zem/boot/boot.h", "include/orbel/zem/boot/module_list.h",
         "share/orbel/qal2Include/ZEMcore.q2h"]

# What the build of the example may see of this machine besides the installation: the system's programs
# and the sanitizers' settings.
BASE_ENVIRONMENT = {"PATH": "/usr/bin:/bin", **{key: value for key, value in os.environ.items()
                                                 if key.endswith("SAN_OPTIONS") or key == "TMPDIR"}}


class Install(harness.TestCase):
    def install(self, prefix, destdir=None):
        """Installs the build tree and checks what it wrote; gives the folder that holds the installation."""
        env = {"DESTDIR": str(destdir)} if destdir else {}
        self.execute(shutil.which("cmake"), "--install", harness.BUILD_DIR, "--prefix", prefix, env=env)
        root = destdir / prefix.relative_to("/") if destdir else prefix
        for name in PROGRAMS:
            self.assertTrue(os.access(root / "bin" / name, os.X_OK), name)
        for name in FILES:
            self.assertTrue((root / name).is_file(), name)
        package = (root / "lib" / "pkgconfig" / "orbel.pc").read_text()
        for tree in filter(None, (harness.SOURCE_DIR, harness.BUILD_DIR, destdir)):
            self.assertNotIn(str(tree), package)
        return root

    def run_clean(self, *command, env):
        """Runs a command with only BASE_ENVIRONMENT and env as its environment."""
        assignments = [f"{key}={value}" for key, value in {**BASE_ENVIRONMENT, **env}.items()]
        return self.execute("/usr/bin/env", "-i", *assignments, *command)

    def build_example(self, prefix):
        """Builds a copy of the example with the installation at prefix; gives the program."""
        work = self.dir / "example"
        shutil.copytree(EXAMPLE, work)
        flags = " ".join(harness.SANITIZER_FLAGS)
        self.run_clean(work / "build.sh", env={"PREFIX": prefix, "CXX": harness.CXX, "CXXFLAGS": flags})
        found = self.run_clean("pkg-config", "--cflags", "--libs", "orbel",
                               env={"PKG_CONFIG_PATH": prefix / "lib" / "pkgconfig"}).stdout
        for tree in (harness.SOURCE_DIR, harness.BUILD_DIR):
            self.assertNotIn(str(tree), found)
        return work / "host"

    def check_host(self, host):
        cases = [([], "Hello, world!\n"), (["--cpus", "2", "Ada"], "Hello, Ada!\n")]
        for words, printed in cases:
            with self.subTest(words):
                result = self.execute(host, *words)
                self.assertEqual((result.stdout, result.stderr), (printed, ""))
        result = self.execute(host, "--help")
        self.assertEqual(result.stdout, "")
        self.assertIn("usage: ", result.stderr)

    def test_example_builds_against_a_prefix(self):
        self.assertFalse(self.dir.is_relative_to(harness.SOURCE_DIR))
        self.check_host(self.build_example(self.install(self.dir / "prefix")))

    def test_the_readme_finds_the_include_directory(self):
        prefix = self.install(self.dir / "prefix")
        lines = [line.strip() for line in (harness.SOURCE_DIR / "README.md").read_text().splitlines()
                 if line.startswith("    ") and "pkg-config --variable=" in line]
        self.assertEqual(len(lines), 2)
        self.write("service.qal2", "%include <ZEMcore.q2h>\nclass S { } inherits from Standard.Object;\n"
                   "S:create() { registerService(\"/S\", thisObject, 0); }\n")
        settings = {"PATH": f"{prefix / 'bin'}:/usr/bin:/bin", "PKG_CONFIG_PATH": prefix / "lib" / "pkgconfig"}
        for line in lines:
            with self.subTest(line):
                self.run_clean("/bin/bash", "-c", line, env=settings)
                self.assertTrue((self.dir / "service.q2o").is_file())
                (self.dir / "service.q2o").unlink()

    def test_staged_installation_works_where_it_is_unpacked(self):
        staged = self.install(Path("/opt/orbel"), destdir=self.dir / "stage")
        unpacked = self.dir / "unpacked"
        shutil.move(staged, unpacked)
        self.check_host(self.build_example(unpacked))
