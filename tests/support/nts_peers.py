"""Real NTS peers for the end-to-end tests: chronyd serving NTP and NTS-KE on
loopback ports with a self-signed certificate made in the test's folder, and a
way to run the program trusting only the certificates a test names (a bundle
bind-mounted over the system's in a mount namespace of the program's own), so
that the program needs no switch of its own for tests."""

import os
import socket
import subprocess
import time

SYSTEM_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


def make_certificate(folder, stem, name="localhost"):
    """A self-signed certificate and its key for `name` (for "localhost" also
    127.0.0.1 and ::1): the paths (certificate, key)."""
    certificate = os.path.join(folder, stem + ".crt")
    key = os.path.join(folder, stem + ".key")
    alt = "DNS:" + name + (",IP:127.0.0.1,IP:::1" if name == "localhost" else "")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt",
                    "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2", "-subj", "/CN=" + name,
                    "-addext", "subjectAltName=" + alt, "-keyout", key, "-out", certificate],
                   check=True, capture_output=True, timeout=60)
    return certificate, key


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


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


class ChronydNts:
    """chronyd in the foreground (-d) as root (-u root), never steering the
    system clock (-x), serving NTS at stratum 8 from its files in `folder`.
    Stopped by its PID on close()."""

    def __init__(self, folder, certificate, key):
        os.makedirs(folder)
        self.folder = folder
        self.ntp_port = free_port(socket.SOCK_DGRAM)
        self.ke_port = free_port(socket.SOCK_STREAM)
        config = os.path.join(folder, "chrony.conf")
        with open(config, "w") as f:
            f.write("\n".join([
                f"port {self.ntp_port}", f"ntsport {self.ke_port}", "local stratum 8",
                "allow 127.0.0.1", "allow ::1", "cmdport 0", "bindcmdaddress /",
                f"pidfile {folder}/chronyd.pid", f"logdir {folder}", f"ntsdumpdir {folder}",
                f"ntsserverkey {key}", f"ntsservercert {certificate}", ""]))
        self.log_path = os.path.join(folder, "chronyd.log")
        with open(self.log_path, "w") as log:
            self.process = subprocess.Popen(["chronyd", "-x", "-d", "-u", "root", "-f", config],
                                            stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 15
        while not accepts(self.ke_port):
            if self.process.poll() is not None or time.monotonic() > deadline:
                self.close()
                raise RuntimeError("chronyd did not start serving NTS: " + self.log())
            time.sleep(0.05)

    @property
    def host(self):
        """The host as a settings line names it."""
        return f"nts://localhost:{self.ke_port}"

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


def trusting_only(certificates, folder, command):
    """`command` run so that it trusts `certificates` and nothing else: a bundle
    of them bind-mounted over the system bundle in a private mount namespace."""
    bundle = os.path.join(folder, "trusted-bundle.crt")
    with open(bundle, "w") as out:
        for path in certificates:
            with open(path) as f:
                out.write(f.read())
    return ["unshare", "--mount", "--propagation", "private", "sh", "-c",
            'mount --bind "$1" "$2" && shift 2 && exec "$@"', "sh", bundle,
            os.path.realpath(SYSTEM_BUNDLE)] + list(command)
