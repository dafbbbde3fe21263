"""chronyd as a real NTP peer for the end-to-end tests: serving the system
clock on a loopback port of its own, with its files in the test's folder."""

import os
import socket
import struct
import subprocess
import time


def free_port(kind):
    """A port of `kind` (socket.SOCK_DGRAM or SOCK_STREAM) that was free on both
    loopback addresses and, for UDP, both wildcards (chronyd binds those with
    SO_REUSEPORT and would silently share a taken port)."""
    v4_address = "0.0.0.0" if kind == socket.SOCK_DGRAM else "127.0.0.1"
    v6_address = "::" if kind == socket.SOCK_DGRAM else "::1"
    for _ in range(50):
        with socket.socket(socket.AF_INET, kind) as v4:
            v4.bind((v4_address, 0))
            port = v4.getsockname()[1]
            with socket.socket(socket.AF_INET6, kind) as v6:
                v6.setsockopt(socket.IPPROTO_IPV6, socket.IPV6_V6ONLY, 1)
                try:
                    v6.bind((v6_address, port))
                except OSError:
                    continue
            return port
    raise RuntimeError("no free port found")


def synchronised_reply(port):
    """True when a server on 127.0.0.1:`port` answers a client request with a
    reply whose leap indicator is not 3 (not synchronised)."""
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
        s.settimeout(0.5)
        try:
            s.sendto(b"\x23" + b"\0" * 47, ("127.0.0.1", port))
            data = s.recv(512)
        except OSError:
            return False
    return len(data) >= 48 and struct.unpack("!B", data[:1])[0] >> 6 != 3


class Chronyd:
    """chronyd in the foreground (-d) as root (-u root), never steering the
    system clock (-x), serving it at stratum 8 on `ntp_port`, with `extra`
    configuration lines. Stopped by its PID on close()."""

    def __init__(self, folder, extra=(), ready=None):
        os.makedirs(folder)
        self.folder = folder
        self.ntp_port = free_port(socket.SOCK_DGRAM)
        config = os.path.join(folder, "chrony.conf")
        with open(config, "w") as f:
            f.write("\n".join([
                f"port {self.ntp_port}", "local stratum 8", "allow 127.0.0.1", "allow ::1",
                "cmdport 0", "bindcmdaddress /", f"pidfile {folder}/chronyd.pid",
                f"logdir {folder}", *extra, ""]))
        self.log_path = os.path.join(folder, "chronyd.log")
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(["chronyd", "-x", "-d", "-u", "root", "-f", config],
                                            stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT)
        ready = ready or (lambda: synchronised_reply(self.ntp_port))
        deadline = time.monotonic() + 15
        while not ready():
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError("chronyd did not start serving: " + self.log())
            time.sleep(0.05)

    @property
    def host(self):
        """The host as a settings line names it."""
        return f"127.0.0.1:{self.ntp_port}"

    def log(self):
        with open(self.log_path) as f:
            return f.read()

    def close(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
