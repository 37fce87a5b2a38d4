"""Containers and strings. Constant time shows as the same cost per element at any length."""

from measure import Goal, microbenchmarks


def goals(_scratch):
    seconds = microbenchmarks("values")
    yield Goal("assoc: insert and find 200,000 clustered keys", seconds["assoc"],
               "std::map<std::string, int>", seconds["map"], 2)
    yield Goal("array: append and read 200,000 elements", seconds["array/200000"],
               "1,000 arrays of 200", seconds["array/200"], 2)
    yield Goal("string: 200,000 appends", seconds["string/200000"],
               "1,000 strings of 200", seconds["string/200"], 2)
