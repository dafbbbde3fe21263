"""A fake NTP server on 127.0.0.1 for the end-to-end tests: well-formed stratum 2
replies by default, or the faults and behaviours a test asks for."""

import random
import socket
import struct
import threading
import time

NTP_UNIX_OFFSET = 2208988800
# Linux's socket option for the kernel's receive time stamps, as a timespec.
SO_TIMESTAMPNS = getattr(socket, "SO_TIMESTAMPNS", 35)


def ntp_timestamp(t):
    """Unix seconds as a 64-bit NTP time stamp."""
    seconds = int(t)
    return ((seconds + NTP_UNIX_OFFSET) << 32) | int((t - seconds) * 2**32)


def short_format(seconds):
    """Seconds as NTP's unsigned 16.16 short format (root delay and dispersion)."""
    return min(max(round(seconds * 2**16), 0), 2**32 - 1)


class FakeNtpServer:
    """Answers NTP requests on its own loopback port (`port`) and notes when each
    request arrived (`arrivals`, monotonic seconds).

    offset: seconds the server's clock is ahead; noise: uniform noise of up to
    that many seconds either way on every reply's offset; answer=False: silent;
    kiss: a four-byte Kiss-o'-Death code to answer with (stratum 0); hold: every
    second reply is held back that many seconds as if the network were slow (the
    server's receive and transmit times are both taken when it sends, so the
    delay zig-zags and the offset seems half of it behind).

    What the replies say of the server's own clock: leap (indicator 0-3),
    stratum, root_delay and root_dispersion (seconds), reference_id (four
    bytes) and reference_age (seconds the reference time lies before the
    receive time; negative puts it after the transmit time; None sends a
    reference timestamp of 0).

    extra_delay: seconds added to every reply's measured round trip, half on
    each way (the receive time stamped that much later, the transmit time that
    much earlier), so the offset stays true; later: attributes to change once
    the first reply is sent, as a server that answers differently from then on;
    rate: how much faster the server's clock runs than this computer's (200e-6
    gains 200 µs a second from the server's start), so that `true_offset(t)` is
    its offset at Unix time t."""

    def __init__(self, offset=0.0, noise=0.0, answer=True, kiss=None, hold=0.0,
                 leap=0, stratum=2, root_delay=0.0, root_dispersion=0.0,
                 reference_id=b"GPS\0", reference_age=10.0, extra_delay=0.0, later=None,
                 rate=0.0):
        self.offset = offset
        self.noise = noise
        self.answer = answer
        self.kiss = kiss
        self.hold = hold
        self.leap = leap
        self.stratum = stratum
        self.root_delay = root_delay
        self.root_dispersion = root_dispersion
        self.reference_id = reference_id
        self.reference_age = reference_age
        self.extra_delay = extra_delay
        self.later = later
        self.rate = rate
        self.started = time.time()
        self.random = random.Random(5)
        self.sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        # The kernel stamps each request's arrival: a busy machine that wakes
        # this thread late then delays the reply, as a network would, instead of
        # putting the receive time late and the offset off by half the wait.
        self.sock.setsockopt(socket.SOL_SOCKET, SO_TIMESTAMPNS, 1)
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
                data, ancillary, _, peer = self.sock.recvmsg(512, socket.CMSG_SPACE(16))
            except socket.timeout:
                continue
            self.arrivals.append(time.monotonic())
            arrived = time.time()
            for level, kind, stamp in ancillary:
                if level == socket.SOL_SOCKET and kind == SO_TIMESTAMPNS and len(stamp) >= 16:
                    seconds, nanoseconds = struct.unpack("qq", stamp[:16])
                    arrived = seconds + nanoseconds / 1e9
            offset = (self.true_offset(arrived) +
                      self.random.uniform(-self.noise, self.noise))
            if self.hold and len(self.arrivals) % 2 == 0:
                time.sleep(self.hold)
                arrived = time.time()
            received = arrived + offset
            if len(data) < 48 or not self.answer:
                continue
            reply = struct.pack("!BBbbII4s", (self.leap << 6) | (4 << 3) | 4,
                                0 if self.kiss else self.stratum, 6, -20,
                                short_format(self.root_delay),
                                short_format(self.root_dispersion),
                                self.kiss or self.reference_id)
            reference = (0 if self.reference_age is None
                         else ntp_timestamp(received - self.reference_age))
            reply += struct.pack("!Q", reference)
            reply += data[40:48]  # originate: the client's transmit time
            reply += struct.pack("!QQ", ntp_timestamp(received + self.extra_delay / 2),
                                 ntp_timestamp(time.time() + offset - self.extra_delay / 2))
            self.sock.sendto(reply, peer)
            if self.later:
                for name, value in self.later.items():
                    setattr(self, name, value)
                self.later = None

    def true_offset(self, t):
        """How far ahead of this computer's clock the server's is at Unix time t."""
        return self.offset + self.rate * (t - self.started)

    def close(self):
        self.stopping = True
        self.thread.join()
        self.sock.close()
