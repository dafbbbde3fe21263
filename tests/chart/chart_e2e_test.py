#!/usr/bin/env python3
"""The comparison page's charts in the real program on a real X server.

Runs like tests/main/program_e2e_test.py (whose window driver it shares): its
own Xvfb and openbox, the program in a temporary working directory with a
settings file naming only loopback servers, inside a sealed network namespace.
"""

import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "main"))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import program_e2e_test as e2e  # noqa: E402
from fake_ntp import FakeNtpServer  # noqa: E402
from x11_session import wait_until  # noqa: E402

# Where the comparison page's controls sit at display scale 1 (window pixels).
VELTRANE_TAB = (93, 25)
INTERVAL_FIELD = (238, 71)
MANUAL_UPDATE = (468, 71)


def components(pixels):
    """The 8-connected components of a set of (x, y) pixels."""
    left = set(pixels)
    found = []
    while left:
        start = left.pop()
        stack, part = [start], [start]
        while stack:
            x, y = stack.pop()
            for dx in (-1, 0, 1):
                for dy in (-1, 0, 1):
                    n = (x + dx, y + dy)
                    if n in left:
                        left.remove(n)
                        stack.append(n)
                        part.append(n)
        found.append(part)
    return found


class ChartWindow(e2e.ProgramWindow):
    def window_origin(self, window):
        geometry = self.x.run("xdotool", "getwindowgeometry", "--shell", window).stdout
        values = dict(line.split("=", 1) for line in geometry.split() if "=" in line)
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def window_rgb(self, window, path):
        """The window's pixels from a screenshot: a function (x, y) -> (r, g, b)."""
        left, top, width, height = self.window_origin(window)
        raw = subprocess.run(["convert", path, "-crop", f"{width}x{height}+{left}+{top}",
                              "+repage", "-depth", "8", "rgb:-"],
                             capture_output=True, check=True, timeout=30).stdout
        self.assertEqual(len(raw), width * height * 3)

        def rgb(x, y):
            i = (y * width + x) * 3
            return raw[i], raw[i + 1], raw[i + 2]

        return rgb, width, height

    @staticmethod
    def plot_bottom(rgb, x0, x1, height):
        """The lowest row of the charts' dark blue plot between columns x0 and x1:
        what lies below it (the axis, its caption, the legend with its swatches
        in the lines' colours) is not the plot."""
        def is_fill(p):
            r, _, b = p
            return r < 80 and b >= 50 and b - r >= 25
        for y in range(height - 1, height // 3, -1):
            if sum(1 for x in range(x0, x1, 4) if is_fill(rgb(x, y))) * 4 > (x1 - x0) // 4:
                return y
        return height - 1

    def start_comparison(self, settings, interval):
        with open(os.path.join(self.workdir, "settings.txt"), "w") as f:
            f.write(settings)
        self.start_x()
        self.start_program()
        window = self.find_window()
        self.x.run("xdotool", "windowactivate", "--sync", window)
        # A busy machine (sanitizer builds) may take a while to draw its first
        # frames: click "Veltrane" until the page shows, with the offset chart's
        # dark blue plot where the clock page's dial is white.

        def page_shown():
            r, _, b = self.window_pixel(window, 100, 400)
            return b >= 50 and b - r >= 30

        self.assertTrue(wait_until(lambda: page_shown() or self.click(window, *VELTRANE_TAB), 30),
                        "the comparison page shows")
        time.sleep(0.5)
        # Ctrl+click turns the drag field into a text field with its text selected
        # (one click: a double click may fall into one frame of a busy machine).
        self.x.run("xdotool", "mousemove", "--window", window, *map(str, INTERVAL_FIELD))
        time.sleep(0.15)
        # Ctrl is held across frames: released in the click's own frame it would
        # not count.
        self.x.run("xdotool", "keydown", "ctrl")
        time.sleep(0.5)
        self.x.run("xdotool", "click", "1")
        time.sleep(0.5)
        self.x.run("xdotool", "keyup", "ctrl")
        time.sleep(0.3)
        self.x.run("xdotool", "type", str(interval))
        self.x.run("xdotool", "key", "Return")
        time.sleep(0.3)
        self.click(window, *MANUAL_UPDATE)
        return window

    def double_click(self, window, x, y):
        self.x.run("xdotool", "mousemove", "--window", window, str(x), str(y))
        time.sleep(0.2)
        self.x.run("xdotool", "click", "--repeat", "2", "--delay", "120", "1")
        # Off the charts again, so that no readout covers them.
        self.x.run("xdotool", "mousemove", "--window", window, "600", "150")
        time.sleep(0.5)

    def wait_for_requests(self, server, count, interval):
        # Every cycle queries the server once; a margin for a slow start.
        self.assertTrue(wait_until(lambda: server.requests >= 3, 30), "the run started")
        gaps = [b - a for a, b in zip(server.arrivals, server.arrivals[1:])]
        self.assertLess(min(gaps), interval + 1.0, f"the interval was set: gaps {gaps}")
        self.assertTrue(wait_until(lambda: server.requests >= count, count * interval + 30),
                        f"{server.requests} requests")

    def zigzag_run(self, samples):
        """A run at a 1-s interval against a server that holds every second reply
        back by 250 ms, until it has answered `samples` times."""
        server = FakeNtpServer(hold=0.25)
        self.addCleanup(server.close)
        window = self.start_comparison(
            f"performance:LOW\n0.system:system\n1.Spiky:127.0.0.1:{server.port}\n", 1)
        self.wait_for_requests(server, samples, 1)
        return server, window

    def test_steep_delay_spikes_are_drawn_as_unbroken_lines(self):
        # Delays of about 0 and 250 ms in turn: after 36 samples each segment of
        # the delay chart climbs some 380 pixels over about 15.
        _, window = self.zigzag_run(36)
        time.sleep(1.0)
        path = self.screenshot("chart-steep-zigzag")
        rgb, width, height = self.window_rgb(window, path)

        # The line is the first chart colour (76, 154, 255) over the plot's dark
        # blue fill; grid, ticks and text are grey. Pixels showing at least about
        # half of the line's colour count as line.
        def is_line(p):
            r, g, b = p
            return b >= 140 and b - r >= 70

        # The delay chart is the right half of the page, below the cards, its
        # legend under the plot.
        bottom_row = self.plot_bottom(rgb, width // 2, width, height)
        line = [(x, y) for y in range(height // 3, bottom_row + 1) for x in range(width // 2, width)
                if is_line(rgb(x, y))]
        self.assertTrue(line, "no line drawn in the delay chart")
        x_min = min(x for x, _ in line)
        x_max = max(x for x, _ in line)
        # The left half of the line.
        cut = x_min + (x_max - x_min) // 2
        left_part = [(x, y) for x, y in line if x < cut]
        parts = components(left_part)
        sizes = sorted((len(p) for p in parts), reverse=True)
        top = min(y for _, y in left_part)
        bottom = max(y for _, y in left_part)
        self.assertGreater(bottom - top, 250, "the spikes span most of the chart's height")
        # Connected: one piece, with pixels in every row from the peaks to the
        # troughs (a column of dashes falls apart into dozens of pieces).
        self.assertEqual(len(parts), 1, f"pieces of the line: {len(parts)}, sizes {sizes[:20]}")
        rows = {y for _, y in left_part}
        self.assertEqual(sorted(rows), list(range(top, bottom + 1)))
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())

    def line_pixels(self, window, name):
        """A screenshot's pixels of the line (the first chart colour) in the left
        and the right chart."""
        rgb, width, height = self.window_rgb(window, self.screenshot(name))
        halves = ([], [])
        # Above the legends under the plots.
        bottom_row = min(self.plot_bottom(rgb, 0, width // 2, height),
                         self.plot_bottom(rgb, width // 2, width, height))
        for y in range(height // 3, bottom_row + 1):
            for x in range(width):
                r, g, b = rgb(x, y)
                if b >= 140 and b - r >= 70:
                    halves[0 if x < width // 2 else 1].append((x, y))
        return halves

    @staticmethod
    def crossings(pixels):
        """How many times the line crosses the middle row of its chart."""
        top = min(y for _, y in pixels)
        bottom = max(y for _, y in pixels)
        row = sorted(x for x, y in pixels if y == (top + bottom) // 2)
        return sum(1 for i, x in enumerate(row) if i == 0 or x > row[i - 1] + 1)

    def test_wheel_zooms_both_charts_and_the_view_stays_while_samples_arrive(self):
        # Offset and delay zig-zag together: the slow replies are late by 250 ms
        # and seem 125 ms behind.
        server, window = self.zigzag_run(24)
        time.sleep(0.5)
        offset, delay = self.line_pixels(window, "chart-zoom-1-automatic")
        automatic = self.crossings(delay)
        self.assertGreaterEqual(automatic, 20)
        self.assertLessEqual(abs(self.crossings(offset) - automatic), 1)

        # Five steps in over the middle of the delay chart: about a third of the
        # samples stay in sight, in both charts.
        self.x.run("xdotool", "mousemove", "--window", window, "900", "550")
        time.sleep(0.2)
        self.x.run("xdotool", "click", "--repeat", "5", "--delay", "60", "4")
        # The pointer leaves the charts, so that no readout covers them.
        self.x.run("xdotool", "mousemove", "--window", window, "600", "150")

        def zoomed_alike():
            offset, delay = self.line_pixels(window, "chart-zoom-2-zoomed")
            zoomed = self.crossings(delay)
            if 3 <= zoomed < automatic * 0.6 and abs(self.crossings(offset) - zoomed) <= 1:
                return delay
            return None

        delay = wait_until(zoomed_alike, 15)
        self.assertIsNotNone(delay, "both charts zoomed in alike")

        # New samples arrive to the right of the view: it does not move.
        arrived = server.requests
        self.assertTrue(wait_until(lambda: server.requests >= arrived + 3, 10))
        time.sleep(0.5)
        _, later = self.line_pixels(window, "chart-zoom-3-later")
        self.assertEqual(sorted(later), sorted(delay), "the zoomed delay chart moved")

        # A double click returns to the automatic bounds, which show every sample.
        # (Clicked again while not: both clicks may fall into one frame of a busy
        # machine.)
        self.assertTrue(wait_until(
            lambda: self.crossings(self.line_pixels(window, "chart-zoom-4-restored")[1])
            >= automatic + 3 or self.double_click(window, 900, 550), 30),
            "every sample in sight again")
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())


# Only this file's own cases, not those inherited from the program's tests.
load_tests = e2e.own_tests(ChartWindow)

if __name__ == "__main__":
    e2e.main()
