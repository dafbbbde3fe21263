"""A fake NTP server on 127.0.0.1 for the end-to-end tests: well-formed stratum 2
replies by default, or the faults and behaviours a test asks for."""

import random
import socket
import struct
import threading
import time

NTP_UNIX_OFFSET = 2208988800


def ntp_timestamp(t):
    """Unix seconds as a 64-bit NTP time stamp."""
    seconds = int(t)
    return ((seconds + NTP_UNIX_OFFSET) << 32) | int((t - seconds) * 2**32)


class FakeNtpServer:
    """Answers NTP requests on its own loopback port (`port`) and notes when each
    request arrived (`arrivals`, monotonic seconds).

    offset: seconds the server's clock is ahead; noise: uniform noise of up to
    that many seconds either way on every reply's offset; answer=False: silent;
    kiss: a four-byte Kiss-o'-Death code to answer with (stratum 0); hold: every
    second reply is held back that many seconds as if the network were slow (the
    server's receive and transmit times are both taken when it sends, so the
    delay zig-zags and the offset seems half of it behind)."""

    def __init__(self, offset=0.0, noise=0.0, answer=True, kiss=None, hold=0.0):
        self.offset = offset
        self.noise = noise
        self.answer = answer
        self.kiss = kiss
        self.hold = hold
        self.random = random.Random(5)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.sock.bind(("127.0.0.1", 0))
        self.sock.settimeout(0.2)
        self.port = self.sock.getsockname()[1]
        self.arrivals = []
        self.stopping = False
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()

    @property
    def requests(self):
        return len(self.arrivals)

    def _serve(self):
        while not self.stopping:
            try:
                data, peer = self.sock.recvfrom(512)
            except socket.timeout:
                continue
            self.arrivals.append(time.monotonic())
            offset = self.offset + self.random.uniform(-self.noise, self.noise)
            if self.hold and len(self.arrivals) % 2 == 0:
                time.sleep(self.hold)
            received = time.time() + offset
            if len(data) < 48 or not self.answer:
                continue
            reply = struct.pack("!BBbb4s4s4s", (0 << 6) | (4 << 3) | 4,
                                0 if self.kiss else 2, 6, -20,
                                b"\0\0\0\0", b"\0\0\0\0", self.kiss or b"GPS\0")
            reply += struct.pack("!Q", ntp_timestamp(received - 10))  # reference
            reply += data[40:48]  # originate: the client's transmit time
            reply += struct.pack("!QQ", ntp_timestamp(received),
                                 ntp_timestamp(time.time() + offset))
            self.sock.sendto(reply, peer)

    def close(self):
        self.stopping = True
        self.thread.join()
        self.sock.close()
