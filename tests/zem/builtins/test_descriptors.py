import concurrent.futures
import errno
import os
import socket
import subprocess

import harness
import qal2
from program_case import ProgramCase

ECHO_SERVER = """
Main:create() {
  any listener = openDescriptor("tcp:127.0.0.1:0,l");
  print(getLocalAddress(listener));
  int32 clients;
  for (clients = 0; clients < 4; clients += 1) {
    waitForRead(listener, 1);
    send "serve"(acceptConnection(listener)) to thisObject;
  }
  closeIO(listener, 0, 3);
}
Main:serve(any id) {
  array pieces;
  any written, done;
  while (waitForRead(id, 1) == 0 && (pieces[1] = readBytes(id, 100000, 0)) != nil) {
    pieces[2] = "";
    done = 0;
    // A full socket gives uint64 0, and the end of the vector int32 0, which alone can go negative.
    do {
      waitForWrite(id, 0);
      written = writeVectorOfBytes(id, done, pieces);
      done += written;
    } while (!(written - 1 < 0));
  }
  closeIO(id, 0, 3);
}
"""

# A connected pair, near and far.
PAIR = """
  any listener = openDescriptor("tcp:127.0.0.1:0,l");
  any near = openDescriptor(getLocalAddress(listener) + ",c");
  waitForRead(listener, 0);
  any far = acceptConnection(listener);
"""


class Descriptors(ProgramCase):
    def test_echo_server_with_several_clients_and_partial_writes(self):
        self.write("rc", self.load(ECHO_SERVER) + "\nMain\n")
        server = self.enterContext(subprocess.Popen([harness.STANDIN, "rc"], cwd=self.dir, stdout=subprocess.PIPE, text=True))
        self.addCleanup(server.kill)
        harness.kill_when_late(self, server, "the echo server to end")
        port = int(next(line for line in server.stdout if line.startswith("tcp4:")).split(":")[-1])
        pool = self.enterContext(concurrent.futures.ThreadPoolExecutor(9))
        pool.submit(server.stdout.read)

        def converse(data):
            with socket.create_connection(("127.0.0.1", port), harness.PATIENCE_SECONDS) as client:
                pool.submit(client.sendall, data)
                with client.makefile("rb") as answer:
                    return answer.read(len(data)) == data

        self.assertEqual(list(pool.map(converse, [os.urandom(300_000) for _ in range(4)])), [True] * 4)
        self.assertEqual(server.wait(harness.PATIENCE_SECONDS), 0)

    def test_streams(self):
        result = self.check_values([
            ("near", 2), ("far", 3), ("getPeerAddress(far) == getLocalAddress(near)", 1), ("getPeerAddress(listener)", ""),
            ("getPendingError(near)", 0), ("seekToOffset(near, 0)", -1), ("getIOhandle(near) > 2", 1),
            ("acceptConnection(listener)", -1), ("threadErrorCode", errno.EAGAIN), ("readBytes(far, nil, 0)", ""),
            ("writeVectorOfBytes(near, 1, vector)", 4), ("writeVectorOfBytes(near, 5, vector)", 0),
            ("waitForRead(far, 0)", 0), ("readBytes(far, 3, 4096)", "bcd"), ("readBytes(far, -1, 0)", "e"),
            ('getSystemInfoAttribute("IOtruncReadBuffer")', 4093),
            ("readBytes(far, -2, 0)", -1), ("readBytes(far, 1, -1)", -1), ("readBytes(far, 1L, 0)", -1),
            ("(vector[2] = 7) && writeVectorOfBytes(near, 0, vector) == -1", 1), ("writeBytes(near, 7)", -1),
            ("closeIO(near, 0, 2)", 0), ("waitForRead(far, 0)", 0), ("readBytes(far, nil, 0)", "nil"),
            ("closeIO(near, 0, 1)", 0), ("closeIO(near, 0, 1)", -1), ("readBytes(near, nil, 0)", -1),
            ('openDescriptor("nonsense:1")', -1), ("threadErrorCode", -1),
        ], PAIR + 'array vector; vector[0] = "not sent"; vector[1] = "abc"; vector[2] = ""; vector[3] = "de";')
        for warning in ("::readBytes WOULD BLOCK", "Bad data for writeVectorOfBytes, param 2 val=",
                        "::readBytes, ioDescriptor not defined "):
            self.assertIn(warning, result.stderr)

    def test_datagrams(self):
        self.check_values([
            ("receiveDatagram(inbox, 512)", -1), ('sendDatagram(outbox, "hello", getLocalAddress(inbox))', 5),
            ("waitForRead(inbox, 0)", 0), ("receiveDatagram(inbox, -1)", -1),
            ("(got = receiveDatagram(inbox, 512)) != -1 && got[1] == getLocalAddress(outbox)", 1), ("got[0]", "hello"),
            ('getSystemInfoAttribute("IOtruncReadDatagramBuffer")', 507),
        ], 'any inbox = openDescriptor("udp:127.0.0.1:0"); any outbox = openDescriptor("udp:127.0.0.1:0"); any got;')

    def test_closing_ends_a_waiter_whatever_the_flags_say(self):
        load = self.load(f"""
            Main:create() {{ {PAIR} send "close"(far) to thisObject; waitForRead(far, 1); print("resumed"); }}
            Main:close(any id) {{ print(closeIO(id, 0, 3)); }}""")
        result = qal2.run(load, "Main")
        self.assertEqual((result.returncode, result.printed), (0, ["0"]))

    def test_only_a_privileged_thread_opens(self):
        load = self.load("""Main:create() { becomePseudoUser(0); print(openDescriptor("tcp:127.0.0.1:0,l")); }
                            Main:handleException(string name) { print(name); }""")
        self.assertEqual(qal2.run(load, "Main").printed, ["-1", "notAuthorized"])
        self.assertEqual(qal2.run(load, "Main", options=["--noACL"]).printed, ["1"])
