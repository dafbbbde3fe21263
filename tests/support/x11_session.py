"""An X server of its own for a test: Xvfb on a free display plus openbox."""

import os
import re
import select
import shlex
import subprocess
import time


def wait_until(predicate, timeout, step=0.05):
    """Polls predicate until it returns something true; returns it, or None."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(step)


class X11Session:
    """Xvfb plus openbox, each its own process, ended by pid when done."""

    def __init__(self, workdir, dpi=None):
        self.procs = []
        self.home = os.path.join(workdir, "home")
        os.makedirs(self.home)
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "2400x1600x24",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(xvfb)
        os.close(write_fd)
        number = b""
        deadline = time.monotonic() + 15
        while not number.endswith(b"\n") and time.monotonic() < deadline:
            ready, _, _ = select.select([read_fd], [], [], 0.5)
            if ready:
                chunk = os.read(read_fd, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_fd)
        if not number.strip():
            self.close()
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number.decode().strip()
        self.env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": self.home,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
            "DISPLAY": self.display,
            "LANG": "C.UTF-8",
            "TZ": os.environ.get("TZ", "UTC"),
        }
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                self.env[key] = os.environ[key]
        if dpi is not None:
            subprocess.run(["xrdb", "-merge"], input=f"Xft.dpi: {dpi}\n".encode(),
                           env=self.env, check=True)
        # openbox names itself the window manager before it is ready to manage windows: a
        # window mapped in between stays unmapped for good. Its start-up command runs once
        # it is ready.
        ready = os.path.join(workdir, "openbox-ready")
        wm = subprocess.Popen(["openbox", "--sm-disable", "--startup", "touch " + shlex.quote(ready)],
                              env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.procs.append(wm)
        if not wait_until(lambda: os.path.exists(ready), 15):
            self.close()
            raise RuntimeError("openbox did not start")

    def run(self, *args, check=True):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True,
                              check=check, timeout=30)

    def xprop_root(self, prop):
        return self.run("xprop", "-root", prop, check=False).stdout

    def xprop(self, window, *props):
        return self.run("xprop", "-id", window, *props, check=False).stdout

    def size(self, window):
        out = self.run("xwininfo", "-id", window).stdout
        width = int(re.search(r"Width: (\d+)", out).group(1))
        height = int(re.search(r"Height: (\d+)", out).group(1))
        return width, height

    def position(self, window):
        """Where the window's own area (inside the frame) is on the screen."""
        out = self.run("xwininfo", "-id", window).stdout
        return (int(re.search(r"Absolute upper-left X: +(-?\d+)", out).group(1)),
                int(re.search(r"Absolute upper-left Y: +(-?\d+)", out).group(1)))

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.run("import", "-window", "root", path)
        return path

    def close(self):
        for proc in reversed(self.procs):
            if proc.poll() is None:
                proc.terminate()
                try:
                    proc.wait(5)
                except subprocess.TimeoutExpired:
                    proc.kill()
                    proc.wait()
        self.procs = []
