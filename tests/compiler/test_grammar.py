import re

import harness


class GrammarTest(harness.TestCase):
    def test_the_automaton_has_379_states_and_no_conflict(self):
        grammar = harness.SOURCE_DIR / "src" / "compiler" / "syntax" / "grammar.y"
        self.execute("bison", "-Werror", "--report=state", "-o", "grammar.cpp", grammar)
        self.assertEqual(len(re.findall(r"^\S+ \d+$", (self.dir / "grammar.output").read_text(), re.MULTILINE)), 379)
