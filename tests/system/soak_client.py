"""One client of the soak: a connection to the Notes service that saves, reads and counts notes.

    python3 soak_client.py ADDRESS SLOT REQUESTS SEED

Each save writes a note of a new name, so that every acknowledged save can be read back at the end; reads
and counts ask for notes that this client saved. It writes one JSON line on standard output for each step, so
that whoever started it knows what was acknowledged even when it is killed in the middle of a request:
["save", name, text] before a save is sent, then ["saved", name, text, status]; ["read", name, text or
null]; ["count", name, words or null]; ["bad", method, answer] for a request of the wrong kinds, which comes
after a reply that nobody asked for. It ends with status 0 after REQUESTS replies, and with status 3
when a reply does not come within PATIENCE seconds.
"""

import json
import random
import socket
import sys

import wire

ABSENT = 0.05  # the share of reads and counts that ask for a note that was never saved
PATIENCE = 30  # seconds that one request may take, far above any honest one
COUNTED = 0.02  # the share of requests that have spawnhost count a note's words
BAD = 0.05  # the share of requests whose arguments are of kinds that the method does not take
BAD_CALLS = [("save", [1, 2]), ("save", ["name"]), ("read", [12345]), ("read", [None]), ("count", [[1]])]


def note(slot, seed, sequence):
    """A text that no other save of the soak writes, of three words."""
    return f"{slot} {seed} {sequence}"


def journal(*entry):
    # vaultd gives stored texts back as binary strings.
    entry = [part.decode(errors="backslashreplace") if isinstance(part, bytes) else part for part in entry]
    sys.stdout.write(json.dumps(entry) + "\n")
    sys.stdout.flush()


def main():
    address, slot, requests, seed = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), int(sys.argv[4])
    choices = random.Random(seed)
    saved = []  # the notes that this client has saved, each under a name of its own
    with wire.Peer(wire.connect(address)) as peer:
        peer.socket.settimeout(PATIENCE)
        for sequence in range(requests):
            # Now and then a name that nobody saved.
            known = choices.choice(saved) if saved and choices.random() > ABSENT else f"s{slot}-{seed}-absent"
            roll = choices.random()
            try:
                if roll < COUNTED:
                    journal("count", known, peer.call("/Notes", "count", known)[0])
                elif roll < COUNTED + BAD:
                    method, arguments = choices.choice(BAD_CALLS)
                    peer.send(peer.remote_oid, "reply", [0])
                    peer.send("/Notes", method, arguments)
                    journal("bad", method, peer.reply()[0])
                elif roll < 0.5:
                    name, text = f"s{slot}-{seed}-{sequence}", note(slot, seed, sequence)
                    journal("save", name, text)
                    journal("saved", name, text, peer.call("/Notes", "save", name, text)[0])
                    saved.append(name)
                else:
                    journal("read", known, peer.call("/Notes", "read", known)[0])
            except socket.timeout:
                print(f"no reply within {PATIENCE} seconds", file=sys.stderr)
                return 3
    return 0


if __name__ == "__main__":
    sys.exit(main())
