#!/usr/bin/env python3
"""End-to-end tests of the real program on a real X server.

Each test starts its own Xvfb (a free display chosen by -displayfd) with openbox
as window manager, runs the program in a fresh temporary working directory,
drives it with xdotool, checks it with xprop/xwininfo and takes screenshots of
the whole screen (ImageMagick's import) into --screenshots for a person to look
at. The program would query NTP servers: the tests run only inside a sealed
network namespace (loopback only) and skip themselves anywhere else.
"""

import argparse
import csv
import glob
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from fake_ntp import FakeNtpServer  # noqa: E402
from screen_text import screen_text, screen_words  # noqa: E402
from x11_session import X11Session, wait_until  # noqa: E402

SKIP = 77  # ctest's SKIP_RETURN_CODE for these tests
PROGRAM = ""
SCREENSHOTS = ""
PRESENT_COUNTER = ""  # the preloaded library that counts presented frames


def in_sealed_network():
    """True when loopback is the only interface of this network namespace.

    /proc/net/dev follows the reader's namespace (/sys/class/net shows the
    namespace that mounted sysfs)."""
    try:
        with open("/proc/net/dev") as f:
            names = [line.split(":", 1)[0].strip() for line in f.readlines()[2:]]
    except OSError:
        return False
    return names == ["lo"]


class ProgramWindow(unittest.TestCase):
    def setUp(self):
        if not in_sealed_network():
            self.skipTest("not in a sealed network namespace (run through make test)")
        self.tmp = tempfile.mkdtemp(prefix="kestrave-e2e-")
        self.workdir = os.path.join(self.tmp, "work")
        os.makedirs(self.workdir)
        self.program = None
        self.stderr_file = None
        self.x = None

    def tearDown(self):
        if self.stderr_file is not None:
            self.stderr_file.close()
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait()
        if self.x is not None:
            self.x.close()
        shutil.rmtree(self.tmp, ignore_errors=True)

    def start_x(self, dpi=None):
        self.x = X11Session(self.tmp, dpi)

    def start_program(self, command=None, env=None):
        self.stderr_path = os.path.join(self.tmp, "stderr.txt")
        self.stderr_file = open(self.stderr_path, "w")
        self.program = subprocess.Popen(
            command or [PROGRAM], cwd=self.workdir, env=env or self.x.env,
            stdout=subprocess.DEVNULL, stderr=self.stderr_file)

    def stderr(self):
        with open(self.stderr_path) as f:
            return f.read()

    def find_window(self):
        """The program's main window, once it is mapped (viewable)."""

        def search():
            if self.program.poll() is not None:
                self.fail(f"the program ended early with {self.program.returncode}: "
                          f"{self.stderr()}")
            out = self.x.run("xdotool", "search", "--onlyvisible", "--classname",
                             "^kestrave$", check=False).stdout.split()
            return out[0] if out else None

        window = wait_until(search, 30)
        self.assertIsNotNone(window, "no window of class kestrave appeared")
        # The window manager has reparented it once it reports frame extents.
        wait_until(lambda: "=" in self.x.xprop(window, "_NET_FRAME_EXTENTS"), 10)
        return window

    def screenshot(self, name):
        return self.x.screenshot(os.path.join(SCREENSHOTS, name + ".png"))

    def settled_screenshot(self, name):
        time.sleep(0.5)  # let the window manager and the first frames finish
        return self.screenshot(name)

    def text_in(self, window, path, scale, box, enlarge=3.0):
        """The lines read off `box` (left, top, width, height in points of the
        window's inner area) in the screenshot at `path`, enlarged `enlarge`
        times at scale 1 (text 13 points high reads best three times enlarged)."""
        left, top = self.x.position(window)
        x, y, width, height = (int(v * scale) for v in box)
        return screen_text(path, left + x, top + y, width, height, enlarge / scale)

    def logged_rows(self):
        """The comparison's CSV log so far, by label (the header left out)."""
        rows = {}
        for path in glob.glob(os.path.join(self.workdir, "kestrave-*.csv")):
            with open(path, newline="", encoding="utf-8") as f:
                for row in list(csv.reader(f))[1:]:
                    if len(row) >= 7:
                        rows.setdefault(row[1], []).append(row)
        return rows

    def resize(self, window, width, height):
        """Gives the window's inner area `width` × `height` pixels."""
        self.x.run("xdotool", "windowsize", window, str(width), str(height))
        self.assertTrue(wait_until(lambda: self.x.size(window) == (width, height), 10),
                        self.x.size(window))

    def close_window(self, window):
        self.x.run("wmctrl", "-i", "-c", window)
        started = time.monotonic()
        try:
            code = self.program.wait(10)
        except subprocess.TimeoutExpired:
            self.fail("the program did not end within 10 s after its window was closed")
        return code, time.monotonic() - started

    # --- the tests ---------------------------------------------------------

    def test_start_writes_settings_then_opens_the_described_window(self):
        self.start_x()
        settings = os.path.join(self.workdir, "settings.txt")
        self.assertFalse(os.path.exists(settings))
        self.start_program()
        window = self.find_window()
        seen = time.time()
        # Written before the window opened: it is there, complete, and older.
        self.assertTrue(os.path.exists(settings))
        self.assertLessEqual(os.stat(settings).st_mtime, seen)
        with open(settings, "rb") as f:
            lines = f.read().decode("utf-8").split("\n")
        self.assertEqual(len(lines), 5, lines)  # four lines, each ended by LF
        self.assertEqual(lines[0], "performance:LOW")
        self.assertEqual(lines[1], "0.system:system")
        self.assertTrue(lines[2].startswith("1.Google:"))
        self.assertTrue(lines[3].startswith("2.Cloudflare:"))
        self.assertEqual(lines[4], "")

        props = self.x.xprop(window, "WM_NAME", "_NET_WM_NAME", "WM_CLASS")
        self.assertIn('WM_NAME(STRING) = "Kestrave"', props)
        self.assertIn('_NET_WM_NAME(UTF8_STRING) = "Kestrave"', props)
        self.assertIn('WM_CLASS(STRING) = "kestrave", "kestrave"', props)
        self.assertEqual(self.x.size(window), (1200, 800))
        # Title bar and border: the window manager gives it a frame.
        extents = self.x.xprop(window, "_NET_FRAME_EXTENTS")
        self.assertRegex(extents, r"= \d+, \d+, [1-9]\d*, \d+")

        # xprop counts -len in bytes of client-side longs (8 on 64-bit systems).
        icon = self.x.run("xprop", "-id", window, "-len", str(8 * (2 + 256 * 256 + 16)),
                          "-notype", "32c", "_NET_WM_ICON").stdout
        values = [int(v) for v in re.findall(r"\d+", icon.split("=", 1)[1])]
        self.assertEqual(values[:2], [256, 256])
        self.assertEqual(len(values), 2 + 256 * 256, "exactly one icon of 256 x 256")
        argb = values[2:]
        self.assertEqual(argb[0] >> 24, 0, "the logo's corner is transparent")
        self.assertEqual(argb[128 * 256 + 128] >> 24, 255, "the logo's centre is opaque")
        self.settled_screenshot("start")

    def test_ctrl_h_makes_a_bare_clock_on_top_and_escape_restores(self):
        self.start_x()
        self.start_program()
        window = self.find_window()
        self.x.run("xdotool", "windowactivate", "--sync", window)
        self.screenshot("keys-1-normal")
        state = lambda: self.x.xprop(window, "_NET_WM_STATE")
        motif = lambda: self.x.xprop(window, "_MOTIF_WM_HINTS")
        self.assertNotIn("_NET_WM_STATE_ABOVE", state())

        self.x.run("xdotool", "key", "--clearmodifiers", "h")  # H alone does nothing
        time.sleep(0.3)
        self.assertNotIn("_NET_WM_STATE_ABOVE", state())
        self.assertNotIn("0x2, 0x0, 0x0", motif())

        self.x.run("xdotool", "key", "--clearmodifiers", "ctrl+h")
        above = wait_until(lambda: "_NET_WM_STATE_ABOVE" in state(), 10)
        self.assertTrue(above, state())
        # MWM_HINTS_DECORATIONS set, decorations none; the frame goes away.
        self.assertTrue(wait_until(lambda: "= 0x2, 0x0, 0x0," in motif(), 10), motif())
        self.assertTrue(wait_until(
            lambda: "= 0, 0, 0, 0" in self.x.xprop(window, "_NET_FRAME_EXTENTS"), 10))
        self.settled_screenshot("keys-2-bare")

        self.x.run("xdotool", "key", "--clearmodifiers", "Escape")
        self.assertTrue(wait_until(lambda: "_NET_WM_STATE_ABOVE" not in state(), 10), state())
        self.assertTrue(wait_until(lambda: "= 0x2, 0x0, 0x1," in motif(), 10), motif())
        self.assertTrue(wait_until(
            lambda: re.search(r"= \d+, \d+, [1-9]\d*, \d+",
                              self.x.xprop(window, "_NET_FRAME_EXTENTS")), 10))
        self.assertEqual(self.x.size(window), (1200, 800))
        self.settled_screenshot("keys-3-restored")

        code, _ = self.close_window(window)
        self.assertEqual(code, 0)

    def test_escape_restores_a_maximized_window(self):
        self.start_x()
        self.start_program()
        window = self.find_window()
        self.x.run("wmctrl", "-i", "-r", window, "-b", "add,maximized_vert,maximized_horz")
        self.assertTrue(wait_until(lambda: self.x.size(window)[0] > 1200, 10),
                        self.x.size(window))
        self.x.run("xdotool", "windowactivate", "--sync", window)
        self.settled_screenshot("maximized")
        self.x.run("xdotool", "key", "--clearmodifiers", "Escape")
        self.assertTrue(wait_until(lambda: self.x.size(window) == (1200, 800), 10),
                        self.x.size(window))
        self.assertNotIn("_NET_WM_STATE_MAXIMIZED", self.x.xprop(window, "_NET_WM_STATE"))
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())

    def test_closing_the_window_ends_the_program_with_0(self):
        self.start_x()
        self.start_program()
        window = self.find_window()
        time.sleep(0.3)
        code, seconds = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())
        print(f"closed after {seconds:.3f} s")
        # About a second is usual; the bound tells a close that ends from one that
        # hangs, with room for a sanitizer build on a busy machine.
        self.assertLess(seconds, 10.0)
        self.assertEqual(self.stderr(), "")

    def test_opens_in_a_working_directory_where_nothing_can_be_written(self):
        self.start_x()
        if os.geteuid() == 0:
            # root writes anywhere: mount the directory read-only for the program alone.
            command = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                       'mount --bind -o ro "$1" "$1" && cd "$1" && exec "$2"', "sh",
                       self.workdir, PROGRAM]
        else:
            os.chmod(self.workdir, 0o555)
            command = [PROGRAM]
        self.start_program(command)
        window = self.find_window()
        self.assertEqual(self.x.size(window), (1200, 800))
        self.assertFalse(os.path.exists(os.path.join(self.workdir, "settings.txt")),
                         "the directory was meant to be read-only for the program")
        self.settled_screenshot("read-only-directory")
        # Without a settings file there is no comparison: its page says so.
        self.x.run("xdotool", "windowactivate", "--sync", window)
        self.click(window, 93, 25)  # "Veltrane"
        self.settled_screenshot("read-only-directory-veltrane")
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())

    def test_content_scale_1_5_gives_1800_by_1200_pixels(self):
        self.start_x(dpi=144)
        self.start_program()
        window = self.find_window()
        self.assertEqual(self.x.size(window), (1800, 1200))
        self.settled_screenshot("dpi-144")
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())

    def test_first_server_of_the_settings_gets_four_requests_2_s_apart(self):
        server = FakeNtpServer()
        self.addCleanup(server.close)
        with open(os.path.join(self.workdir, "settings.txt"), "w") as f:
            f.write(f"performance:LOW\n0.local:127.0.0.1:{server.port}\n1.system:system\n")
        self.start_x()
        self.start_program()
        window = self.find_window()
        # Four quick synchronisations 2 s apart, then none for the 600 s interval.
        # How late a busy machine wakes the worker is its own business: the bounds
        # only tell the quick spacing from the interval.
        self.assertTrue(wait_until(lambda: len(server.arrivals) >= 4, 30), server.arrivals)
        time.sleep(3.0)
        arrivals = list(server.arrivals)
        gaps = [b - a for a, b in zip(arrivals, arrivals[1:])]
        self.assertEqual(len(arrivals), 4, f"requests at gaps of {gaps}")
        for gap in gaps:
            # Each spacing counts from the end of the previous exchange.
            self.assertGreaterEqual(gap, 1.9, gaps)
            self.assertLess(gap, 60.0, gaps)
        self.settled_screenshot("clock-synchronised")
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())

    def narrow_clock_page(self, dpi, scale):
        """At 800 × 600 points, with a long label in the server box and a server
        that never answers, the controls go on to a second line and the status
        line says why the clock is not in step, whole."""
        silent = FakeNtpServer(answer=False)
        self.addCleanup(silent.close)
        with open(os.path.join(self.workdir, "settings.txt"), "w") as f:
            f.write("performance:LOW\n"
                    "1.大阪 サーバー 第二 GPS-disciplined stratum-1 reference at Osaka:"
                    f"127.0.0.1:{silent.port}\n0.system:system\n")
        self.start_x(dpi)
        self.start_program()
        window = self.find_window()
        self.resize(window, 800 * scale, 600 * scale)
        self.x.run("xdotool", "windowactivate", "--sync", window)
        self.assertTrue(wait_until(lambda: silent.arrivals, 15), "the clock asks its server")
        controls = (0, 20, 800, 80)  # below the menu bar, the two lines of controls

        def status_read():
            lines = self.text_in(window, self.screenshot(f"clock-800x600-{dpi}"), scale,
                                 controls)
            return lines if any("(no reply)" in line for line in lines) else None

        # The time-out takes three seconds; the first frames may take a while.
        lines = wait_until(status_read, 30, step=0.5)
        self.assertIsNotNone(lines, self.text_in(
            window, self.screenshot(f"clock-800x600-{dpi}"), scale, controls))
        self.assertTrue(any("Error: query failed (no reply)" in line for line in lines), lines)
        self.assertTrue(any("Interval(s)" in line for line in lines), lines)
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())

    def test_narrow_clock_page(self):
        self.narrow_clock_page(None, 1)

    def test_narrow_clock_page_at_scale_2(self):
        self.narrow_clock_page(192, 2)

    def words_in(self, window, path, scale, box):
        """The words read off `box` (points of the window's inner area) in the
        screenshot at `path`, as (text, x, y, w, h) in points of that area."""
        left, top = self.x.position(window)
        x, y, width, height = (int(v * scale) for v in box)
        return [(text, (wx - left) / scale, (wy - top) / scale, ww / scale, wh / scale)
                for text, wx, wy, ww, wh in screen_words(path, left + x, top + y, width, height,
                                                         3.0 / scale)]

    def narrow_comparison_page(self, dpi, scale):
        """At 800 × 600 points with six servers (two Japanese labels, a long one, a
        silent one and one answering RATE), every control of the bar is inside the
        window, the cards say "Not asked yet" before the run and LOST with the reason after
        it, the Stats table's servers read whole, and the time snapshot sits above
        the table and charts rather than over them."""
        # The silent server second, so that its card is among those in view.
        servers = [FakeNtpServer(0.012, noise=0.001), FakeNtpServer(answer=False),
                   FakeNtpServer(0.004), FakeNtpServer(0.001), FakeNtpServer(-0.030),
                   FakeNtpServer(kiss=b"RATE")]
        for server in servers:
            self.addCleanup(server.close)
        labels = ["1.Ahead", "5.Silent", "Primary GPS-disciplined stratum-1 reference at Frankfurt",
                  "大阪 サーバー 第二", "東京", "6.Rate"]
        with open(os.path.join(self.workdir, "settings.txt"), "w") as f:
            f.write("performance:LOW\n0.system:system\n")
            for label, server in zip(labels, servers):
                f.write(f"{label}:127.0.0.1:{server.port}\n")
        self.start_x(dpi)
        self.start_program()
        window = self.find_window()
        self.resize(window, 800 * scale, 600 * scale)
        self.x.run("xdotool", "windowactivate", "--sync", window)
        bar = (0, 40, 800, 60)  # the control bar, two lines of it when narrow

        def words_of_bar():
            return self.words_in(window, self.screenshot(f"comparison-800x600-bar-{dpi}"),
                                 scale, bar)

        def find(words, text):  # the first word with `text` in it, whatever its case
            return next((w for w in words if text.lower() in w[0].lower()), None)

        def bar_shows(*texts):
            words = words_of_bar()
            return words if all(find(words, t) for t in texts) else None

        self.assertTrue(wait_until(lambda: bar_shows("Comparison") or self.click(
            window, 93 * scale, 25 * scale), 30), "the comparison page shows")  # "Veltrane"
        words = wait_until(lambda: bar_shows("Stats", "Log", "CSV", "Update"), 15)
        self.assertIsNotNone(words, words_of_bar())
        # Whole inside the window: their right ends short of its edge.
        for text in ("Stats", "CSV", "Update"):
            _, x, y, w, h = find(words, text)
            self.assertLessEqual(x + w, 800, f"{text} at {x}..{x + w}")

        def click_word(text):
            _, x, y, w, h = find(words, text)
            self.click(window, int((x + w / 2) * scale), int((y + h / 2) * scale))

        def logging():
            return glob.glob(os.path.join(self.workdir, "kestrave-*.csv"))

        # Before anything was asked the cards wait; they do not say LOST.
        cards = (0, 120, 800, 200)  # the consensus line and the cards under the bar

        def cards_say(text, name):
            words = self.words_in(window, self.screenshot(name), scale, cards)
            joined = " ".join(w[0] for w in words)
            return joined if text in joined else None

        self.assertTrue(wait_until(lambda: cards_say("asked", f"comparison-800x600-waiting-{dpi}"),
                                   15), "the cards say Not asked yet before the first run")
        self.assertFalse(cards_say("LOST", f"comparison-800x600-waiting-{dpi}"))

        click_word("Stats")
        self.assertTrue(wait_until(lambda: logging() or click_word("CSV"), 20),
                        "\"Log CSV\" creates its file in the working directory")
        for _ in range(3):
            click_word("Update")  # "Manual NTP Update"
            if wait_until(lambda: servers[0].arrivals, 15):
                break
        # A snapshot comes 10 s after the start; four cycles 3 s apart.
        self.assertTrue(wait_until(lambda: len(servers[0].arrivals) >= 5, 40),
                        [len(s.arrivals) for s in servers])
        # The silent server's card says LOST with its short reason under it.
        lost = wait_until(lambda: cards_say("no reply", f"comparison-800x600-lost-{dpi}"), 15)
        self.assertTrue(lost and "LOST" in lost, lost)
        time.sleep(1.0)
        path = self.screenshot(f"comparison-800x600-{dpi}")
        page = self.words_in(window, path, scale, (0, 40, 800, 560))
        snapshot = find(page, "snapshot")
        header = next((w for w in page if w[0] == "Server"), None)  # the table's first header
        self.assertIsNotNone(snapshot, [w[0] for w in page])
        self.assertIsNotNone(header, [w[0] for w in page])
        # The table, and the charts below it, start below the snapshot's box.
        self.assertLess(snapshot[2], header[2])
        # The servers' column reads labels, not a letter each.
        table = self.text_in(window, path, scale, (0, header[2] - 4, 800, 140))
        # After any mark the reader takes the table's edge for.
        self.assertTrue(any(re.match(r"\W*1\.Ahead ", line) for line in table), table)
        self.assertTrue(any(re.match(r"\W*Primary GPS-disciplined", line) for line in table),
                        table)
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())

    def test_narrow_comparison_page(self):
        self.narrow_comparison_page(None, 1)

    def test_narrow_comparison_page_at_scale_2(self):
        self.narrow_comparison_page(192, 2)

    def click(self, window, x, y):
        """A left click at (x, y) of the window's inner area, in pixels."""
        self.x.run("xdotool", "mousemove", "--window", window, str(x), str(y))
        time.sleep(0.15)
        # Held across frames: a press and release that land in one frame (a slow
        # sanitizer build on a busy machine) would never be seen as a click.
        self.x.run("xdotool", "mousedown", "1")
        time.sleep(0.25)
        self.x.run("xdotool", "mouseup", "1")
        time.sleep(0.4)

    def open_comparison(self, window, scale):
        """Clicks "Veltrane" until the comparison page shows: a busy machine may
        miss a click or take a while to draw its first frames."""
        def page_shown():
            # The offset chart's dark blue plot where the dial is white, or in the
            # light style the page's own light fill in its margin.
            r, _, b = self.window_pixel(window, 100 * scale, 400 * scale)
            if b >= 50 and b - r >= 30:
                return True
            return self.window_pixel(window, 3 * scale, 400 * scale) == (244, 246, 249)

        self.assertTrue(wait_until(lambda: page_shown() or self.click(
            window, 93 * scale, 25 * scale), 30), "the comparison page shows")  # "Veltrane"

    def open_comparison_with_stats_and_log(self, window, scale, controls_screenshot=None):
        """Opens the comparison page and switches "Stats" and "Log CSV" on. A busy
        machine (sanitizer builds) may take a while to draw its first frames: each
        is clicked again only while what it brings is not there yet."""
        def table_shown():  # the tick in the "Stats" box, wherever the table lies
            return self.ticked(window, 724 * scale, 71 * scale, 12 * scale)

        def logging():
            return glob.glob(os.path.join(self.workdir, "kestrave-*.csv"))

        self.open_comparison(window, scale)
        if controls_screenshot:
            self.screenshot(controls_screenshot)
        self.assertTrue(wait_until(lambda: table_shown() or self.click(
            window, 724 * scale, 71 * scale), 30), "\"Stats\" shows the table")
        self.assertTrue(wait_until(lambda: logging() or self.click(
            window, 786 * scale, 71 * scale), 30),
            "\"Log CSV\" creates its file in the working directory")

    def start_run(self, window, scale, servers):
        """Clicks "Manual NTP Update" until the first request of the run arrives."""
        def started():
            return any(s.arrivals for s in servers)
        # A run's first requests go out at once; only a click that was never seen
        # waits this long, so a retry does not queue a second run behind the first.
        for _ in range(3):
            self.click(window, 468 * scale, 71 * scale)  # "Manual NTP Update"
            if wait_until(started, 15):
                return
        self.fail("the run never started")

    def test_menu_pages_options_and_about(self):
        self.start_x()
        self.start_program()
        window = self.find_window()
        self.x.run("xdotool", "windowactivate", "--sync", window)
        time.sleep(1.0)
        self.screenshot("menu-1-clock")

        self.click(window, 93, 25)  # "Veltrane"
        self.settled_screenshot("menu-2-comparison")

        self.click(window, 1055, 25)  # "License"
        # The options window opens over the main window's top-right corner.
        self.click(window, 1110, 25)  # "Options"
        options = wait_until(lambda: self.x.run(
            "xdotool", "search", "--onlyvisible", "--name", "^Options$",
            check=False).stdout.split(), 15)
        self.assertTrue(options, "no window titled Options appeared")
        self.assertEqual(self.x.size(options[0]), (420, 360))
        self.settled_screenshot("menu-3-options-and-about")

        # A dialog of the main window: transient for it, no task-bar entry, the
        # program's class and icon, and above it after a click in the main window.
        props = self.x.xprop(options[0], "WM_TRANSIENT_FOR", "WM_CLASS", "_NET_WM_STATE")
        owner = re.search(r"WM_TRANSIENT_FOR\(WINDOW\): window id # (0x[0-9a-f]+)", props)
        self.assertIsNotNone(owner, props)
        self.assertEqual(int(owner.group(1), 16), int(window))
        self.assertIn('WM_CLASS(STRING) = "kestrave", "kestrave"', props)
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", props)
        icon = self.x.run("xprop", "-id", options[0], "-notype", "32c", "_NET_WM_ICON").stdout
        self.assertRegex(icon, r"= 256, 256,", "the program's icon")
        self.x.run("xdotool", "windowactivate", "--sync", window)
        self.click(window, 600, 600)

        def stacking():
            out = self.x.xprop_root("_NET_CLIENT_LIST_STACKING")
            return [int(v, 16) for v in re.findall(r"0x[0-9a-f]+", out)]

        order = stacking()
        self.assertIn(int(options[0]), order)
        self.assertGreater(order.index(int(options[0])), order.index(int(window)),
                           f"options below the main window after a click there: {order}")

        self.x.run("xdotool", "windowactivate", "--sync", window)
        self.x.run("xdotool", "key", "--clearmodifiers", "ctrl+h")
        self.assertTrue(wait_until(lambda: not self.x.run(
            "xdotool", "search", "--onlyvisible", "--name", "^Options$",
            check=False).stdout.split(), 10), "Ctrl+H closes the options window")
        self.settled_screenshot("menu-4-bare")

        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())

    def ticked(self, window, x, y, size):
        """True when the checkbox around (x, y) of the window's inner area shows its
        tick: a pixel of the tick's blue within `size` pixels, where an empty box,
        hovered or not, is a dim grey-blue."""
        path = self.x.screenshot(os.path.join(self.tmp, "tick-probe.png"))
        left, top = self.x.position(window)
        box = f"{int(2 * size)}x{int(2 * size)}+{int(left + x - size)}+{int(top + y - size)}"
        out = self.x.run("convert", path, "-crop", box, "+repage", "-fx", "b-r", "-format",
                         "%[fx:maxima]", "info:").stdout
        return float(out.strip() or 0) > 0.55

    def window_pixel(self, window, x, y):
        """The (r, g, b) of one pixel of the window's inner area, as on the screen."""
        # In the test's own folder: tests running side by side each probe their own.
        path = self.x.screenshot(os.path.join(self.tmp, "pixel-probe.png"))
        left, top = self.x.position(window)
        out = self.x.run("convert", path, "-format",
                         f"%[fx:int(255*p{{{left + x},{top + y}}}.r)],"
                         f"%[fx:int(255*p{{{left + x},{top + y}}}.g)],"
                         f"%[fx:int(255*p{{{left + x},{top + y}}}.b)]", "info:").stdout
        return tuple(int(v) for v in out.strip().split(","))

    def about_close_with_the_menu_hidden(self, dpi, scale):
        self.start_x(dpi)
        self.start_program()
        window = self.find_window()
        self.x.run("xdotool", "windowactivate", "--sync", window)
        time.sleep(1.0)
        # About's dark body covers the white dial, with or without the menu. A busy
        # machine (sanitizer builds) may take a while to lay out its first frames:
        # wait for what a person would see, clicking "License" again until About
        # shows (a second click keeps it open).
        # A window not yet painted is dark there too: About counts as open only while
        # the white page shows beside it.
        body = (1100 * scale, 300 * scale)
        beside = (100 * scale, 600 * scale)

        def page_painted():
            return min(self.window_pixel(window, *beside)) > 200

        def about_open():
            return page_painted() and max(self.window_pixel(window, *body)) < 40

        self.assertTrue(wait_until(
            lambda: about_open() or (page_painted() and self.click(window, 1055 * scale, 25 * scale)),
            30), "About opens from \"License\"")
        self.x.run("xdotool", "key", "--clearmodifiers", "ctrl+h")
        self.assertTrue(wait_until(
            lambda: "= 0, 0, 0, 0" in self.x.xprop(window, "_NET_FRAME_EXTENTS"), 10))
        # Below the "☰" frame (12 + 4 + 19 + 4 points) by 16 points, About's title
        # bar has its close button 4 points in from the window's right edge, which
        # is 16 points in from the main window's.
        self.assertTrue(wait_until(about_open, 30), "About stays open over the dial")
        close = (int((1184 - 4 - 13 + 10.5) * scale), int((55 + 9.5) * scale))
        self.screenshot(f"about-menu-hidden-{dpi}")
        # Clicked again while About shows: a frame may not yet have moved it below
        # the "☰" when the first click arrives.
        self.assertTrue(wait_until(
            lambda: min(self.window_pixel(window, *body)) > 200 or self.click(window, *close),
            30), "the click reached About's close button: the dial shows")
        self.screenshot(f"about-closed-menu-hidden-{dpi}")
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())

    def test_about_closes_with_the_menu_hidden(self):
        self.about_close_with_the_menu_hidden(None, 1)

    def test_about_closes_with_the_menu_hidden_at_scale_2(self):
        self.about_close_with_the_menu_hidden(192, 2)

    def test_comparison_run_fills_cards_and_charts(self):
        servers = [FakeNtpServer(0.012), FakeNtpServer(-0.030), FakeNtpServer(answer=False)]
        for server in servers:
            self.addCleanup(server.close)
        ahead, behind, silent = servers
        with open(os.path.join(self.workdir, "settings.txt"), "w") as f:
            f.write("performance:LOW\n0.system:system\n"
                    f"1.Ahead:127.0.0.1:{ahead.port}\n"
                    f"2.Behind:127.0.0.1:{behind.port}\n"
                    f"3.Silent:127.0.0.1:{silent.port}\n")
        self.start_x()
        self.start_program()
        window = self.find_window()
        self.x.run("xdotool", "windowactivate", "--sync", window)
        self.open_comparison(window, 1)
        time.sleep(2.0)
        self.assertEqual([len(s.arrivals) for s in servers], [0, 0, 0],
                         "nothing is queried before a run is started")
        self.start_run(window, 1, servers)
        # Cycles 3 s apart, every server once per cycle.
        self.assertTrue(wait_until(lambda: all(len(s.arrivals) >= 3 for s in servers), 20),
                        [len(s.arrivals) for s in servers])
        time.sleep(0.5)
        self.screenshot("comparison-run")
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())

    def comparison_statistics_failures_and_log(self, dpi, scale):
        servers = [FakeNtpServer(0.012, noise=0.001), FakeNtpServer(-0.030),
                   FakeNtpServer(answer=False), FakeNtpServer(kiss=b"RATE"),
                   FakeNtpServer(kiss=b"DENY")]
        for server in servers:
            self.addCleanup(server.close)
        ahead, behind, silent, rate, deny = servers
        with open(os.path.join(self.workdir, "settings.txt"), "w") as f:
            f.write("performance:LOW\n0.system:system\n"
                    f"1.Ahead, \"noisy\":127.0.0.1:{ahead.port}\n"
                    f"2.Behind 東京:127.0.0.1:{behind.port}\n"
                    f"3.Silent:127.0.0.1:{silent.port}\n"
                    f"4.Rate:127.0.0.1:{rate.port}\n"
                    f"5.Deny:127.0.0.1:{deny.port}\n")
        self.start_x(dpi)
        self.start_program()
        window = self.find_window()
        self.x.run("xdotool", "windowactivate", "--sync", window)
        self.open_comparison_with_stats_and_log(window, scale, f"comparison-controls-{dpi}")
        self.start_run(window, scale, servers)
        # Cycles 3 s apart: eight of them for the noisy server.
        self.assertTrue(wait_until(lambda: len(ahead.arrivals) >= 8, 60),
                        [len(s.arrivals) for s in servers])
        time.sleep(1.0)
        # Hover the silent server's card (the third, cards 285 points apart).
        self.x.run("xdotool", "mousemove", "--window", window,
                   str(int((8 + 2 * 285 + 100) * scale)), str(int(120 * scale)))
        time.sleep(1.0)
        self.screenshot(f"comparison-stats-{dpi}")
        counts = [len(s.arrivals) for s in servers]
        self.assertEqual(counts[4], 1, f"DENY gets exactly one request: {counts}")
        self.assertLess(counts[3], counts[0] / 2, f"RATE gets visibly fewer: {counts}")
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())

        # The log parses back: a header, then a row per result, as the servers saw them.
        [path] = glob.glob(os.path.join(self.workdir, "kestrave-*.csv"))
        self.assertRegex(os.path.basename(path), r"^kestrave-\d{8}-\d{6}\.csv$")
        with open(path, newline="", encoding="utf-8") as f:
            rows = list(csv.reader(f))
        self.assertEqual(rows[0], ["time", "label", "host", "status", "offset_ms", "delay_ms",
                                   "stratum", "verdict", "root_delay_ms", "root_dispersion_ms",
                                   "root_distance_ms", "leap", "reference_id"])
        by_label = {}
        for row in rows[1:]:
            self.assertEqual(len(row), 13, row)
            self.assertRegex(row[0], r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d$")
            by_label.setdefault(row[1], []).append(row)
        noisy = by_label['1.Ahead, "noisy"']
        # A query in flight when the window closed is answered but never logged.
        self.assertIn(len(ahead.arrivals) - len(noisy), (0, 1), noisy)
        self.assertTrue(all(r[3] == "ok" and r[6] == "2" for r in noisy), noisy)
        # Two answering servers 42 ms apart: alone at first (Trusted), then no majority.
        # The fake's reference ID "GPS\0" at stratum 2 reads as an IPv4 address.
        self.assertTrue(all(r[7] in ("Trusted", "Undecided") and r[8] == "0.000" and
                            r[9] == "0.000" and float(r[10]) > 0 and r[11] == "0" and
                            r[12] == "71.80.83.0" for r in noisy), noisy)
        # Each offset is the fake's 12 ms and its noise of up to 1 ms, give or take
        # half the sample's round trip (a busy machine that wakes the fake late adds
        # to both) and the log's rounding; the noise shows as a spread (the fake's
        # seeded noise spans 1.8 ms over its first eight answers).
        offsets = [float(r[4]) for r in noisy]
        for r in noisy:
            self.assertLessEqual(abs(float(r[4]) - 12.0), 1.0 + float(r[5]) / 2 + 0.001, r)
        self.assertGreaterEqual(max(offsets) - min(offsets), 0.5, noisy)
        self.assertTrue(all(r[3] == "ok" for r in by_label["2.Behind 東京"]))
        self.assertTrue(all(r[3] == "time-out" and r[4] == "" and r[7] == "LOST" and
                            r[8:] == [""] * 5 for r in by_label["3.Silent"]))
        self.assertEqual({r[3] for r in by_label["4.Rate"]}, {"Kiss-o'-Death RATE"})
        self.assertEqual([r[3] for r in by_label["5.Deny"]],
                         ["Kiss-o'-Death DENY: the server refused service"])

    def test_comparison_statistics_failures_and_log(self):
        self.comparison_statistics_failures_and_log(None, 1)

    def test_comparison_statistics_failures_and_log_at_scale_2(self):
        self.comparison_statistics_failures_and_log(192, 2)

    def start_counted_program(self):
        """Starts the program with the present counter preloaded; returns a function
        that reads how many frames it has presented so far."""
        count_file = os.path.join(self.tmp, "presented")
        env = dict(self.x.env)
        env["LD_PRELOAD"] = PRESENT_COUNTER
        env["PRESENT_COUNTER_FILE"] = count_file
        # Sanitizer runtimes want to come first; the counter has none of its own.
        env["ASAN_OPTIONS"] = ":".join(
            filter(None, [env.get("ASAN_OPTIONS", ""), "verify_asan_link_order=0"]))
        self.start_program(env=env)

        def presented():
            try:
                with open(count_file) as f:
                    return int(f.read().strip() or 0)
            except (OSError, ValueError):
                return 0

        return presented

    def test_minimized_window_draws_no_frames_and_comes_back_current(self):
        server = FakeNtpServer()
        self.addCleanup(server.close)
        with open(os.path.join(self.workdir, "settings.txt"), "w") as f:
            f.write(f"performance:LOW\n0.local:127.0.0.1:{server.port}\n1.system:system\n")
        self.start_x()
        presented = self.start_counted_program()
        window = self.find_window()
        started = time.monotonic()
        self.x.run("xdotool", "windowactivate", "--sync", window)
        # Visible: the clock page's cadence (20 frames a second) shows in the count,
        # so the counter sees this program's frames.
        before = presented()
        self.assertTrue(wait_until(lambda: presented() - before >= 5, 10), "frames while visible")
        # The options window stays on screen while the main window rests: it
        # must not draw either.
        self.click(window, 1110, 25)  # "Options"
        self.assertTrue(wait_until(lambda: self.x.run(
            "xdotool", "search", "--onlyvisible", "--name", "^Options$",
            check=False).stdout.split(), 15), "no window titled Options appeared")
        self.settled_screenshot("minimize-1-visible")

        self.x.run("xdotool", "windowminimize", "--sync", window)
        self.assertTrue(wait_until(
            lambda: "_NET_WM_STATE_HIDDEN" in self.x.xprop(window, "_NET_WM_STATE"), 10))
        time.sleep(0.3)  # a frame under way when the state changed may still arrive
        resting = presented()
        time.sleep(3.0)
        # At the clock's cadence 3 s would bring some 60 frames (and as many of
        # the options window): none may come.
        self.assertEqual(presented(), resting, "frames while minimized")
        self.screenshot("minimize-2-minimized")

        restore_asked = time.monotonic()
        self.x.run("wmctrl", "-i", "-a", window)  # activating restores it
        self.assertTrue(wait_until(lambda: presented() > resting, 10),
                        "no frame after the restore")
        first_frame_after = time.monotonic() - restore_asked
        self.assertNotIn("_NET_WM_STATE_HIDDEN", self.x.xprop(window, "_NET_WM_STATE"))
        print(f"first frame {first_frame_after:.3f} s after the restore was asked")
        self.assertLess(first_frame_after, 5.0)
        # openbox animates the restore: the picture once the window is back on screen.
        self.assertTrue(wait_until(lambda: "IsViewable" in self.x.run(
            "xwininfo", "-id", window).stdout, 10))
        self.settled_screenshot("minimize-3-restored")

        # The clock's start-up synchronisations went on while it rested: four,
        # 2 s apart.
        wait_until(lambda: time.monotonic() - started > 9.0, 15, step=0.2)
        arrivals = list(server.arrivals)
        gaps = [b - a for a, b in zip(arrivals, arrivals[1:])]
        self.assertEqual(len(arrivals), 4, f"requests at gaps of {gaps}")
        for gap in gaps:
            self.assertGreaterEqual(gap, 1.9, gaps)
            self.assertLess(gap, 3.0, gaps)

        # Keys and closing work as before.
        self.x.run("xdotool", "windowactivate", "--sync", window)
        state = lambda: self.x.xprop(window, "_NET_WM_STATE")
        self.x.run("xdotool", "key", "--clearmodifiers", "ctrl+h")
        self.assertTrue(wait_until(lambda: "_NET_WM_STATE_ABOVE" in state(), 10), state())
        self.x.run("xdotool", "key", "--clearmodifiers", "Escape")
        self.assertTrue(wait_until(lambda: "_NET_WM_STATE_ABOVE" not in state(), 10), state())
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())

    def test_minimized_window_closes(self):
        self.start_x()
        self.start_program()
        window = self.find_window()
        self.x.run("xdotool", "windowminimize", "--sync", window)
        self.assertTrue(wait_until(
            lambda: "_NET_WM_STATE_HIDDEN" in self.x.xprop(window, "_NET_WM_STATE"), 10))
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())

    def test_bad_settings_files_open_the_window_with_the_built_in_servers(self):
        settings = os.path.join(self.workdir, "settings.txt")

        def fifo_with_idle_writer():
            os.mkfifo(settings)
            writer = os.open(settings, os.O_RDWR | os.O_NONBLOCK)  # never writes
            self.addCleanup(os.close, writer)

        def write(contents):
            with open(settings, "w") as f:
                f.write(contents)

        cases = {
            # A good file first: the start-up time the others compare with.
            "good-for-comparison": lambda: write("performance:LOW\n0.system:system\n"),
            "link-to-dev-zero": lambda: os.symlink("/dev/zero", settings),
            "fifo-with-idle-writer": fifo_with_idle_writer,
            "2-mib-of-lines": lambda: write("".join(
                f"{i}.host:127.0.0.1:{1024 + i % 60000}\n" for i in range(90000))),
            "one-100-kib-line": lambda: write("Long:" + "h" * (100 * 1024) + "\n"),
        }
        self.start_x()
        for name, make in cases.items():
            with self.subTest(name):
                if os.path.lexists(settings):
                    os.remove(settings)
                make()
                if name == "2-mib-of-lines":
                    self.assertGreater(os.path.getsize(settings), 2 * 1024 * 1024)
                started = time.monotonic()
                self.start_program()
                try:
                    window = self.find_window()
                    # A second is the goal (the figures print beside the good
                    # file's); the margin covers sanitizer builds on a busy
                    # machine. Without the bounds the window never answered
                    # (/dev/zero, the FIFO).
                    opened = time.monotonic() - started
                    print(f"{name}: window after {opened:.3f} s")
                    self.assertLess(opened, 20.0)
                    self.x.run("xdotool", "windowactivate", "--sync", window)
                    self.settled_screenshot("bad-settings-" + name)
                    code, _ = self.close_window(window)
                    self.assertEqual(code, 0, self.stderr())
                finally:
                    if self.program.poll() is None:
                        self.program.kill()
                    self.program.wait()
                    self.stderr_file.close()
                    self.stderr_file = None
                    self.program = None

    def test_without_a_display_it_says_error_and_exits_1(self):
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.tmp}
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        result = subprocess.run([PROGRAM], cwd=self.workdir, env=env, capture_output=True,
                                text=True, timeout=30)
        self.assertEqual(result.returncode, 1)
        self.assertTrue(result.stderr.startswith("Error: "), result.stderr)
        self.assertIn("DISPLAY", result.stderr)
        self.assertEqual(result.stderr.count("\n"), 1, result.stderr)

    def test_options_report_and_exit_without_a_window_or_settings(self):
        # No DISPLAY: a start that tried to open the window would end with 1.
        env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": self.tmp}
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "TSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        cases = [  # arguments, exit code, standard output, standard error's start
            (["--version"], 0, "kestrave 0.1.0\n", ""),
            (["--help"], 0, "Usage: kestrave", ""),
            (["-h"], 0, "Usage: kestrave", ""),
            (["--fullscreen"], 2, "", "kestrave: unknown option '--fullscreen'\n\nUsage: kestrave"),
            (["--version", "--help"], 2, "",
             "kestrave: --version takes no other arguments\n\nUsage: kestrave"),
            (["--help", "x"], 2, "", "kestrave: --help takes no other arguments\n\nUsage: kestrave"),
        ]
        for args, code, stdout, stderr in cases:
            with self.subTest(args=args):
                result = subprocess.run([PROGRAM] + args, cwd=self.workdir, env=env,
                                        capture_output=True, text=True, timeout=30)
                self.assertEqual(result.returncode, code, result.stderr)
                self.assertTrue(result.stdout.startswith(stdout), result.stdout)
                self.assertEqual(result.stdout == "", stdout == "", result.stdout)
                self.assertTrue(result.stderr.startswith(stderr), result.stderr)
                self.assertEqual(result.stderr == "", stderr == "", result.stderr)
                self.assertEqual(os.listdir(self.workdir), [])


def own_tests(test_class):
    """A load_tests for a file whose class derives from ProgramWindow: only that
    class's own cases, not those it inherits."""
    def load_tests(loader, tests, pattern):
        names = sorted(n for n in vars(test_class) if n.startswith("test_"))
        return unittest.TestSuite(test_class(n) for n in names)
    return load_tests


def main():
    """Runs the cases of the file started as the program (all, or those the
    command line names) and exits with 0, 1, or SKIP outside a sealed network."""
    global PROGRAM, PRESENT_COUNTER, SCREENSHOTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--screenshots", required=True)
    parser.add_argument("--present-counter", default="")
    args, rest = parser.parse_known_args()
    PROGRAM = os.path.abspath(args.program)
    PRESENT_COUNTER = os.path.abspath(args.present_counter) if args.present_counter else ""
    SCREENSHOTS = os.path.abspath(args.screenshots)
    if not in_sealed_network():
        print("not in a sealed network namespace (run through make test): skipped")
        sys.exit(SKIP)
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
