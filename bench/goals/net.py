from measure import Goal, microbenchmarks


def goals(_scratch):
    times = microbenchmarks("net")
    bare = times["bareRoundTrip"]
    yield Goal("encrypted request and reply, 200 bytes", times["encryptedRoundTrip"], "bare TCP round trip", bare, 2)
    yield Goal("key negotiation", times["negotiation"], "bare TCP round trip", bare, 500)
    yield Goal("16 MiB there and back, encrypted", times["encryptedLargeRoundTrip"],
               "bare TCP, 16 MiB there and back", times["bareLargeRoundTrip"], 15)
