"""Real NTS peers for the end-to-end tests: chronyd serving NTP and NTS-KE on
loopback ports with a self-signed certificate made in the test's folder, and a
way to run the program trusting only the certificates a test names (a bundle
bind-mounted over the system's in a mount namespace of the program's own), so
that the program needs no switch of its own for tests."""

import os
import socket
import subprocess

from chronyd_peer import Chronyd, free_port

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


def accepts(port):
    try:
        with socket.create_connection(("127.0.0.1", port), timeout=1):
            return True
    except OSError:
        return False


class ChronydNts(Chronyd):
    """chronyd serving NTS too, with `certificate` and `key`, its key exchange on
    `ke_port`."""

    def __init__(self, folder, certificate, key):
        self.ke_port = free_port(socket.SOCK_STREAM)
        super().__init__(folder, [f"ntsport {self.ke_port}", f"ntsdumpdir {folder}",
                                  f"ntsserverkey {key}", f"ntsservercert {certificate}"],
                         ready=lambda: accepts(self.ke_port))

    @property
    def host(self):
        """The host as a settings line names it."""
        return f"nts://localhost:{self.ke_port}"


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
