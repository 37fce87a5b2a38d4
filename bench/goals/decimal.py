"""Long products must grow far more slowly than the square of their length."""

from measure import Goal, microbenchmarks


def goals(scratch):
    times = microbenchmarks("decimal")
    yield Goal("product of two 100,000-digit numbers", times["multiply/100000"],
               "of two 10,000-digit numbers", times["multiply/10000"], limit=20)
