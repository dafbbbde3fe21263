#!/usr/bin/env python3
"""End-to-end tests of kestrave-monitor: the real program against fake NTP servers
and a local chronyd, scraped by a real Prometheus server, all on loopback inside
a sealed network namespace (the tests skip themselves anywhere else). The
monitor runs without DISPLAY, at its shortest interval (16 s)."""

import argparse
import csv
import glob
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.parse
import urllib.request

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from chronyd_peer import Chronyd, free_port  # noqa: E402
from fake_ntp import FakeNtpServer  # noqa: E402

SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests
PROGRAM = ""
INTERVAL = 16  # the shortest the monitor allows
# Sockets the loopback peers may need to answer and the monitor to apply: far
# under a second, given generously for slow (sanitizer) builds.
SETTLE = 3.0


def in_sealed_network():
    """True when loopback is the only interface of this network namespace."""
    try:
        with open("/proc/net/dev") as f:
            names = [line.split(":", 1)[0].strip() for line in f.readlines()[2:]]
    except OSError:
        return False
    return names == ["lo"]


def wait_until(predicate, timeout, step=0.1):
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(step)


def http_get(url, timeout=5):
    with urllib.request.urlopen(url, timeout=timeout) as response:
        return response.status, response.read().decode()


def scrape_or_none(port):
    try:
        return http_get(f"http://127.0.0.1:{port}/metrics")[1]
    except OSError:
        return None


def environment_without_display():
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    return env


class Monitor(unittest.TestCase):
    def setUp(self):
        if not in_sealed_network():
            self.skipTest("not in a sealed network namespace (run through make test)")
        self.tmp = tempfile.mkdtemp(prefix="kestrave-monitor-e2e-")
        self.closers = []

    def tearDown(self):
        for close in reversed(self.closers):
            close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def write_settings(self, lines, name="settings.txt"):
        path = os.path.join(self.tmp, name)
        with open(path, "w") as f:
            f.write("".join(line + "\n" for line in lines))
        return path

    def start_monitor(self, *args):
        """The monitor with `args`, its standard error in a file: (process, stderr path)."""
        err_path = os.path.join(self.tmp, f"monitor-{len(self.closers)}.err")
        err = open(err_path, "w")
        process = subprocess.Popen([PROGRAM, *args], cwd=self.tmp, stdin=subprocess.DEVNULL,
                                   stdout=subprocess.DEVNULL, stderr=err,
                                   env=environment_without_display())

        def close():
            if process.poll() is None:
                process.kill()
                process.wait()
            err.close()
        self.closers.append(close)
        return process, err_path

    def run_monitor(self, *args, timeout=10):
        return subprocess.run([PROGRAM, *args], cwd=self.tmp, capture_output=True, text=True,
                              timeout=timeout, env=environment_without_display())

    def fake(self, **kwargs):
        server = FakeNtpServer(**kwargs)
        self.closers.append(server.close)
        return server


class MonitorAtWork(Monitor):
    def start_prometheus(self, target_port):
        folder = os.path.join(self.tmp, "prometheus")
        os.makedirs(folder)
        config = os.path.join(folder, "prometheus.yml")
        with open(config, "w") as f:
            f.write("global:\n  scrape_interval: 1s\n  evaluation_interval: 1s\n"
                    "scrape_configs:\n  - job_name: kestrave\n    static_configs:\n"
                    f"      - targets: ['127.0.0.1:{target_port}']\n")
        port = free_port(socket.SOCK_STREAM)
        log = open(os.path.join(folder, "prometheus.log"), "w")
        process = subprocess.Popen(
            ["prometheus", f"--config.file={config}", f"--storage.tsdb.path={folder}/data",
             f"--web.listen-address=127.0.0.1:{port}"],
            stdin=subprocess.DEVNULL, stdout=log, stderr=subprocess.STDOUT, cwd=folder)

        def close():
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            log.close()
        self.closers.append(close)

        def ready():
            try:
                return http_get(f"http://127.0.0.1:{port}/-/ready", timeout=1)[0] == 200
            except OSError:
                return False
        self.assertTrue(wait_until(ready, 30), "prometheus did not become ready")
        return port

    def query(self, prometheus_port, expression):
        """The instant vector of `expression`: {label of the series: value}."""
        url = (f"http://127.0.0.1:{prometheus_port}/api/v1/query?" +
               urllib.parse.urlencode({"query": expression}))
        _, body = http_get(url)
        data = json.loads(body)
        self.assertEqual(data["status"], "success", body)
        return {r["metric"].get("label", ""): float(r["value"][1]) for r in data["data"]["result"]}

    def test_scraped_by_prometheus_then_ended_by_sigterm(self):
        agree_a = self.fake(offset=0.0, stratum=2)
        agree_b = self.fake(offset=0.0, stratum=2, reference_id=bytes([192, 0, 2, 7]))
        off = self.fake(offset=0.3, stratum=1, reference_id=b"PPS\0")
        silent = self.fake(answer=False)
        rate = self.fake(kiss=b"RATE")
        chronyd = Chronyd(os.path.join(self.tmp, "chronyd"))
        self.closers.append(chronyd.close)
        settings = self.write_settings([
            "# the monitor's servers", "0.system:system", f"chrony:{chronyd.host}",
            f"agree-a:127.0.0.1:{agree_a.port}", f"agree-b:127.0.0.1:{agree_b.port}",
            f"off:127.0.0.1:{off.port}", f"silent:127.0.0.1:{silent.port}",
            f"rate:127.0.0.1:{rate.port}"])
        port = free_port(socket.SOCK_STREAM)
        logs = os.path.join(self.tmp, "logs")
        os.makedirs(logs)
        started = time.monotonic()
        monitor, err_path = self.start_monitor("--settings", settings, "--listen",
                                               f"127.0.0.1:{port}", "--interval", str(INTERVAL),
                                               "--csv", logs)
        self.assertIsNotNone(wait_until(lambda: scrape_or_none(port), 10), "no metrics served")
        prometheus = self.start_prometheus(port)

        # The first cycle: every server asked once (the silent one times out).
        def first_cycle_seen():
            return self.query(prometheus, "kestrave_server_queries_total").keys() >= {
                "chrony", "agree-a", "agree-b", "off", "silent", "rate"}
        self.assertTrue(wait_until(first_cycle_seen, 15), "the first cycle never showed")
        offsets = self.query(prometheus, "kestrave_server_offset_seconds")
        delays = self.query(prometheus, "kestrave_server_delay_seconds")
        self.assertEqual(set(offsets), {"chrony", "agree-a", "agree-b", "off"}, offsets)
        self.assertEqual(set(delays), set(offsets))
        # Loopback exchanges give the servers' offsets to a small part of a
        # millisecond: a sample's error is at most half its round trip (the
        # server's stamps lie between the request's arrival and the reply's
        # departure), and a microsecond for the stamps' rounding.
        for label, truth in (("off", 0.3), ("agree-a", 0), ("agree-b", 0), ("chrony", 0)):
            self.assertLessEqual(abs(offsets[label] - truth), delays[label] / 2 + 1e-6,
                                 (label, offsets, delays))
            self.assertLess(delays[label], 0.05, delays)
        verdicts = self.query(prometheus, "kestrave_server_info")
        info = json.loads(http_get(
            f"http://127.0.0.1:{prometheus}/api/v1/query?" +
            urllib.parse.urlencode({"query": "kestrave_server_info"}))[1])["data"]["result"]
        by_label = {r["metric"]["label"]: r["metric"] for r in info}
        self.assertEqual(by_label["off"]["verdict"], "falseticker", info)
        self.assertEqual(by_label["off"]["reference_id"], "PPS", info)
        self.assertEqual(by_label["agree-b"]["reference_id"], "192.0.2.7", info)
        for label in ("agree-a", "agree-b", "chrony"):
            self.assertEqual(by_label[label]["verdict"], "trusted", info)
        self.assertEqual(by_label["silent"]["verdict"], "lost", info)
        self.assertEqual(set(verdicts), set(by_label))
        reachable = self.query(prometheus, "kestrave_server_reachable")
        self.assertEqual(reachable, {"chrony": 1, "agree-a": 1, "agree-b": 1, "off": 1,
                                     "silent": 0, "rate": 0})
        self.assertEqual(self.query(prometheus, "kestrave_consensus_agreeing_servers"), {"": 3})
        consensus = self.query(prometheus, "kestrave_consensus_offset_seconds")
        self.assertLess(abs(consensus[""]), 0.001, consensus)
        failures = self.query(prometheus, "kestrave_server_failures_total > 0")
        self.assertEqual(set(failures), {"silent", "rate"}, failures)
        self.assertEqual(self.query(prometheus, 'kestrave_server_failures_total{reason="kiss_code"} > 0'),
                         {"rate": 1})
        self.assertEqual(self.query(prometheus, 'kestrave_server_failures_total{reason="timeout"} > 0'),
                         {"silent": 1})

        # The exposition passes promtool's checks.
        text = scrape_or_none(port)
        check = subprocess.run(["promtool", "check", "metrics"], input=text, text=True,
                               capture_output=True, timeout=30)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr + text)
        self.assertIn('kestrave_build_info{version="', text)

        # The second cycle asks every server again but the one that asked, by
        # RATE, to be asked less often.
        wait = started + INTERVAL + SETTLE - time.monotonic()
        if wait > 0:
            time.sleep(wait)
        queries = self.query(prometheus, "kestrave_server_queries_total")
        self.assertEqual(queries, {"chrony": 2, "agree-a": 2, "agree-b": 2, "off": 2,
                                   "silent": 2, "rate": 1})
        self.assertEqual((agree_a.requests, off.requests, silent.requests, rate.requests),
                         (2, 2, 2, 1))
        # A scrape sends no query.
        before = agree_a.requests
        for _ in range(5):
            scrape_or_none(port)
        self.assertEqual(agree_a.requests, before)

        # SIGTERM: exit 0 within a second, the log complete.
        rows_expected = 2 * 5 + 1
        asked = time.monotonic()
        monitor.terminate()
        code = monitor.wait(5)
        took = time.monotonic() - asked
        self.assertEqual(code, 0)
        self.assertLess(took, 1.0)
        with open(err_path) as f:
            self.assertEqual(f.read(), "")
        files = glob.glob(os.path.join(logs, "*.csv"))
        self.assertEqual(len(files), 1, files)
        self.assertRegex(os.path.basename(files[0]), r"^kestrave-\d{4}-\d{2}-\d{2}\.csv$")
        with open(files[0], newline="") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0][:7], ["time", "label", "host", "status", "offset_ms", "delay_ms",
                                       "stratum"])
        self.assertEqual(len(rows) - 1, rows_expected, rows)
        self.assertEqual(sum(1 for r in rows[1:] if r[1] == "rate"), 1)


class MonitorRefuses(Monitor):
    def test_bad_settings_files_end_it_with_the_message_and_exit_1(self):
        os.mkfifo(os.path.join(self.tmp, "fifo.txt"))
        self.write_settings([], "empty.txt")
        with open(os.path.join(self.tmp, "big.txt"), "w") as f:
            f.write("1.A:127.0.0.1:1\n" * 70000)
        cases = [
            (["--settings", "absent.txt"], "kestrave-monitor: absent.txt を開けません: "),
            ([], "kestrave-monitor: settings.txt を開けません: "),
            (["--settings", "empty.txt"], "kestrave-monitor: 設定ファイルが空です\n"),
            (["--settings", "big.txt"], "kestrave-monitor: big.txt is too large\n"),
            (["--settings", "fifo.txt"], "kestrave-monitor: fifo.txt is not a regular file\n"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                port = free_port(socket.SOCK_STREAM)
                done = self.run_monitor(*args, "--listen", f"127.0.0.1:{port}")
                self.assertEqual(done.returncode, 1, done.stderr)
                self.assertTrue(done.stderr.startswith(message), done.stderr)
        # Nothing was written: no default settings file, nothing else.
        self.assertEqual(sorted(os.listdir(self.tmp)), ["big.txt", "empty.txt", "fifo.txt"])

    def test_usage_errors_exit_2_and_reports_exit_0(self):
        done = self.run_monitor("--interval", "5")
        self.assertEqual(done.returncode, 2)
        self.assertIn("RFC 4330", done.stderr)
        self.assertIn("Usage: kestrave-monitor", done.stderr)
        done = self.run_monitor("--bogus")
        self.assertEqual(done.returncode, 2)
        self.assertIn("unknown option '--bogus'", done.stderr)
        done = self.run_monitor("--help")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertIn("127.0.0.1:7919", done.stdout)
        done = self.run_monitor("--version")
        self.assertEqual((done.returncode, done.stderr), (0, ""))
        self.assertRegex(done.stdout, r"^kestrave-monitor \d+\.\d+\.\d+\n$")

    def test_port_in_use_ends_it_with_a_clear_message(self):
        settings = self.write_settings(["1.A:127.0.0.1:1"])
        with socket.socket(socket.AF_INET, socket.SOCK_STREAM) as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            done = self.run_monitor("--settings", settings, "--listen", f"127.0.0.1:{port}")
        self.assertEqual(done.returncode, 1, done.stderr)
        self.assertIn(f"cannot serve metrics on 127.0.0.1:{port}", done.stderr)
        self.assertIn("Address already in use", done.stderr)

    def test_links_nothing_that_draws(self):
        needed = subprocess.run(["readelf", "-d", PROGRAM], capture_output=True, text=True,
                                check=True).stdout
        libraries = [line.split("[", 1)[1].rstrip("]") for line in needed.splitlines()
                     if "(NEEDED)" in line]
        self.assertIn("libprometheus-cpp-pull.so.1.0", libraries)
        for library in libraries:
            for drawing in ("libGL", "libEGL", "libglfw", "libX11", "libimgui", "libxcb",
                            "libfreetype", "libfontconfig"):
                self.assertFalse(library.startswith(drawing), libraries)
        # And all the way down, as the loader finds them.
        resolved = subprocess.run(["ldd", PROGRAM], capture_output=True, text=True,
                                  check=True).stdout
        for drawing in ("libGL", "libglfw", "libX11", "libimgui"):
            self.assertNotIn(drawing, resolved)


class MonitorUnderStrain(Monitor):
    def test_unwritable_log_and_bad_clients_leave_it_serving(self):
        servers = [self.fake(offset=0.0) for _ in range(3)]
        settings = self.write_settings([f"{i}.S:127.0.0.1:{s.port}" for i, s in enumerate(servers)])
        # A folder that cannot be, for any user: a file stands in its way.
        logs = os.path.join(self.tmp, "not-a-folder")
        with open(logs, "w"):
            pass
        port = free_port(socket.SOCK_STREAM)
        monitor, err_path = self.start_monitor("--settings", settings, "--listen",
                                               f"127.0.0.1:{port}", "--interval", str(INTERVAL),
                                               "--csv", logs)
        text = wait_until(lambda: (t := scrape_or_none(port)) and
                          t.count("kestrave_server_offset_seconds{") == 3 and t, 10)
        self.assertTrue(text, "no offsets served")
        # Three rows failed; the failure is told once, and the monitor goes on.
        with open(err_path) as f:
            told = f.read()
        self.assertEqual(told.count("kestrave-monitor: CSV log: "), 1, told)
        self.assertIn("Not a directory", told)

        # Clients that hold connections: one that sends nothing, one that sends a
        # request and never reads, one with a 1 MB request line. Others are served.
        idle = socket.create_connection(("127.0.0.1", port))
        self.closers.append(idle.close)
        unread = socket.create_connection(("127.0.0.1", port))
        self.closers.append(unread.close)
        unread.sendall(b"GET /metrics HTTP/1.1\r\nHost: x\r\n\r\n" * 50)
        huge = socket.create_connection(("127.0.0.1", port))
        self.closers.append(huge.close)
        huge.settimeout(10)
        try:
            huge.sendall(b"GET /" + b"a" * (1 << 20) + b" HTTP/1.1\r\n\r\n")
        except OSError:
            pass  # the monitor may close the connection before it is all sent
        for _ in range(5):
            status, body = http_get(f"http://127.0.0.1:{port}/metrics", timeout=5)
            self.assertEqual(status, 200)
            self.assertIn("kestrave_server_offset_seconds{", body)
        self.assertIsNone(monitor.poll())
        monitor.terminate()
        self.assertEqual(monitor.wait(5), 0)


def main():
    global PROGRAM
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    args, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(args.program)
    if not in_sealed_network():
        print("not in a sealed network namespace (run through make test): skipped")
        sys.exit(SKIP)
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
