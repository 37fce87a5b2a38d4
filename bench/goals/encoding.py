"""The value encoding beside MessagePack."""

from measure import Goal, microbenchmarks


def goals(_scratch):
    times = microbenchmarks("encoding")
    yield Goal("encode and decode 20 arrays of 10 integers", times["valueRoundTrip"],
               "MessagePack, the same std::map", times["messagePackRoundTrip"], 3)
