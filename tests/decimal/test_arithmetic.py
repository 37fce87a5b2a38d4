"""Compares the decimal arithmetic with Python's, and the constants with bc's."""

import decimal
import random
from decimal import ROUND_DOWN, ROUND_HALF_UP, Decimal

import harness

CALCULATOR = harness.BUILD_DIR / "tests" / "decimal" / "decimal_calculator"
TRANSFORM_DIGITS = 2 * 262144


def context(digits, rounding=ROUND_HALF_UP):
    return decimal.Context(prec=digits, rounding=rounding, Emax=decimal.MAX_EMAX, Emin=decimal.MIN_EMIN)


def canonical(number):
    """The text of a number in normal form, so that stray zeros count as a difference."""
    return f"{number.normalize():E}" if number else "0.0E+0"


def long_quotient(a, b, places):
    first_pair = int(abs(b).scaleb(1 - b.adjusted()))
    factor = 100 // (first_pair + 1) if first_pair < 50 else 1
    digits = places + 1 + max(0, (a * factor).adjusted() - (b * factor).adjusted())
    whole_pairs = context(digits + digits % 2, ROUND_DOWN).divide(a, b)
    return whole_pairs if whole_pairs * b == a else context(digits, ROUND_DOWN).divide(a, b)


class ArithmeticTest(harness.TestCase):
    def setUp(self):
        super().setUp()
        self.enterContext(decimal.localcontext(context(decimal.MAX_PREC)))
        self.random = random.Random(1)

    def digits(self, count, alphabet="0123456789"):
        return self.random.choice("123456789") + "".join(self.random.choices(alphabet, k=count - 1))

    def number(self, longest=30):
        """Runs of nines and zeros are frequent, since they make carries and borrows travel."""
        alphabet = self.random.choice(["0123456789", "09", "9", "0005", "49"])
        digits = self.digits(self.random.randint(1, longest), alphabet)
        return Decimal(f"{self.random.choice('+-')}0.{digits}e{self.random.randint(-22, 22)}")

    def pairs(self, count, longest=30):
        return [(self.number(longest), self.number(longest)) for _ in range(count)]

    def check(self, cases):
        """Each case is (operation, places, a, b, expected)."""
        questions = [" ".join(map(str, case[:4])) for case in cases]
        result = self.execute(CALCULATOR, input="\n".join(questions))
        self.assertEqual(result.stderr, "")
        for question, case, answer in zip(questions, cases, result.stdout.split(), strict=True):
            expected = canonical(case[4])
            self.assertTrue(answer == expected, f"{question:.200}: {answer:.200} is not {expected:.200}")

    def test_exact_operations(self):
        zero = Decimal(0)
        pairs = self.pairs(3000) + self.pairs(300, 400) + [(zero, zero)]
        for a, _ in self.pairs(30):
            pairs += [(a, a), (a, -a), (a, zero), (zero, a), (a, a + a.scaleb(-40))]
        self.check([(name, 0, a, b, result) for a, b in pairs for name, result in
                    [("add", a + b), ("subtract", a - b), ("multiply", a * b), ("compare", a.compare(b))]])

    def test_products_on_both_sides_of_each_change_of_method(self):
        pairs = [(Decimal("9" * length),) * 2
                 for length in (94, 95, 128, 129, 257, TRANSFORM_DIGITS, TRANSFORM_DIGITS + 1)]
        pairs += [(Decimal(self.digits(a)), Decimal(self.digits(b)))
                  for a, b in [(95, 5000), (94, 5000), (2 * TRANSFORM_DIGITS + 1, 4 * TRANSFORM_DIGITS)]]
        self.check([("multiply", 0, a, b, a * b) for a, b in pairs])

    def test_long_division_truncates(self):
        pairs = self.pairs(2000) + self.pairs(1000, 3) + [(a * b, b) for a, b in self.pairs(1000, 20)]
        self.check([("divide", places, a, b, long_quotient(a, b, places))
                    for a, b in pairs for places in (15, self.random.randint(0, 249))])

    def test_integer_division(self):
        pairs = self.pairs(1000)
        self.check([("quotient", 0, a, b, a // b) for a, b in pairs] +
                   [("remainder", 0, a, b, a % b) for a, b in pairs])

    def test_reciprocals_and_long_quotients_are_rounded(self):
        cases = []
        for a, b in self.pairs(60):
            places = self.random.randint(250, 2000)
            digits = places + 1 + max(0, a.adjusted() - b.adjusted())
            cases += [("divide", places, a, b, context(digits).divide(a, b)),
                      ("reciprocal", places, b, 0, context(places + 1).divide(1, b))]
        self.check(cases)

    def test_halves_round_away_from_zero(self):
        cases = []
        for a, _ in self.pairs(2000):
            places = self.random.randint(0, 12)
            cases += [("round", places, a, 0, context(places + 1).plus(a)),
                      ("round_fixpt", places, a, 0, a.quantize(Decimal(1).scaleb(-places))),
                      ("long", 0, a, 0, Decimal(max(-2**63, min(2**63 - 1, a.to_integral_value()))))]
        self.check(cases)

    def test_constants(self):
        plain = "0 1 2 3 4 5 10 0.5 0.85 0.008 0.015625 0.00390625 8 16 20".split()
        formulas = [("l(2)", 132), ("l(3)", 131), ("l(10)", 131), ("1/l(10)", 132), ("e(1)", 132),
                    ("4*a(1)", 131)]
        script = "scale=150\n" + "".join(f"{formula}\n" for formula, _ in formulas)
        computed = self.execute("bc", "-l", input=script, env={"BC_LINE_LENGTH": "0"}).stdout.split()
        values = [Decimal(text) for text in plain]
        values += [Decimal(text).quantize(Decimal(1).scaleb(-places))
                   for text, (_, places) in zip(computed, formulas)]
        values += [values[-1] * Decimal("0.5"), values[-1] * 2]
        self.check([("constant", index, 0, 0, value) for index, value in enumerate(values)])
