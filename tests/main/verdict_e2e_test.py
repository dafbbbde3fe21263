#!/usr/bin/env python3
"""The verdict on the real comparison page on a real X server: three chronyd
serving the system clock on loopback (they agree), and fake servers that are
300 ms off, not synchronised (leap indicator 3) and too far (a root dispersion
of 3 s). The words on the cards and in the Stats table, the consensus line and
a card's hover are read off the screen; then two against two gives no consensus.
Runs like program_e2e_test.py (whose window driver it shares), inside a sealed
network namespace."""

import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import program_e2e_test as e2e  # noqa: E402
from chronyd_peer import Chronyd  # noqa: E402
from fake_ntp import FakeNtpServer  # noqa: E402
from x11_session import wait_until  # noqa: E402

# Where things are at display scale 1, in points of the window's inner area
# (left, top, width, height): the consensus line, the cards' verdict words, the
# Stats table, and the fourth card with its hover beside it.
CONSENSUS = (0, 100, 1200, 36)
WORDS = (0, 159, 1200, 24)
TABLE = (0, 230, 1200, 200)  # with or without the snapshot above it
FOURTH_CARD = (8 + 3 * 285 + 60, 155)
HOVER = (500, 150, 700, 300)

# "This computer is 0.412 ms behind ± 1.000 ms — 3 of 4 servers agree (…)" or,
# when the bound covers zero, "This computer is in step (within ± 1.000 ms) — …".
CONSENSUS_LINE = re.compile(
    r"This computer is (?:(\d+\.\d{3}) ms (?:ahead|behind|off) . |in step \(within . )"
    r"(\d+\.\d{3}) ms\)? . (\d) of (\d) servers agree")


class VerdictWindow(e2e.ProgramWindow):
    def chronyd(self, name):
        peer = Chronyd(os.path.join(self.tmp, "chronyd-" + name))
        self.addCleanup(peer.close)
        return peer

    def fake(self, **kwargs):
        server = FakeNtpServer(**kwargs)
        self.addCleanup(server.close)
        return server

    def use_light_style(self, window, scale):
        """Menu: White in Options; the control bar turns light. A busy machine may
        miss a click: each step is tried again while what it brings is not there."""
        def options_window():
            return self.x.run("xdotool", "search", "--onlyvisible", "--name", "^Options$",
                              check=False).stdout.split()

        def light():
            return min(self.window_pixel(window, 1190 * scale, 40 * scale)) > 200

        for _ in range(3):
            options = options_window()
            for _ in range(3):
                if options:
                    break
                self.click(window, 1110 * scale, 25 * scale)  # "Options"
                options = wait_until(options_window, 10)
            self.assertTrue(options, "no window titled Options appeared")
            self.click(options[0], 144 * scale, 162 * scale)  # "Menu": "White"
            # The options window lies over the bar's corner: closed before looking.
            self.x.run("wmctrl", "-i", "-c", options[0])
            self.x.run("xdotool", "windowactivate", "--sync", window)
            if wait_until(light, 10):
                return
        self.fail("the bar is light")

    def run_page(self, dpi, scale, servers, name, light=False, extra=()):
        """Starts the program on `servers` and `extra` ((label, host) pairs), in
        the light style if asked, opens the comparison with Stats and starts a
        run; returns the window once every server of `servers` has answered
        twice."""
        with open(os.path.join(self.workdir, "settings.txt"), "w") as f:
            f.write("performance:LOW\n0.system:system\n")
            for label, host in list(servers) + list(extra):
                f.write(f"{label}:{host}\n")
        self.start_x(dpi)
        self.start_program()
        window = self.find_window()
        self.x.run("xdotool", "windowactivate", "--sync", window)
        if light:
            self.use_light_style(window, scale)
        self.open_comparison_with_stats_and_log(window, scale, f"verdict-{name}-waiting-{dpi}")
        rows = lambda: self.logged_rows()  # noqa: E731
        for _ in range(3):
            self.click(window, 468 * scale, 71 * scale)  # "Manual NTP Update"
            if wait_until(rows, 20):
                break
        self.assertTrue(wait_until(
            lambda: all(len(rows().get(label, [])) >= 2 for label, _ in servers), 30), rows())
        time.sleep(0.5)
        return window

    def verdicts(self, dpi, scale, light):
        a, b, c = (self.chronyd(n) for n in ("a", "b", "c"))
        off = self.fake(offset=0.300)
        unsynchronised = self.fake(leap=3)
        far = self.fake(root_dispersion=3.0)
        servers = [("Alpha", a.host), ("Bravo", b.host), ("Charlie", c.host),
                   ("Off", f"127.0.0.1:{off.port}"), ("Unsync", f"127.0.0.1:{unsynchronised.port}"),
                   ("Far", f"127.0.0.1:{far.port}")]
        window = self.run_page(dpi, scale, servers, "six", light)
        path = self.screenshot(f"verdict-six-{dpi}")

        consensus = " ".join(self.text_in(window, path, scale, CONSENSUS, 1.5))
        found = CONSENSUS_LINE.search(consensus)
        self.assertIsNotNone(found, consensus)
        self.assertLess(float(found.group(1) or 0), 1.0, "this computer is the servers' clock")
        # The selection weighed the three that agree and the one 300 ms off.
        self.assertEqual((found.group(3), found.group(4)), ("3", "4"), consensus)
        self.assertIn("1 unsynchronised", consensus)
        self.assertIn("1 too far", consensus)

        words = " ".join(self.text_in(window, path, scale, WORDS))
        self.assertRegex(words, r"Trusted.*Trusted.*Trusted.*Falseticker", words)
        table = self.text_in(window, path, scale, TABLE)
        expected = {"Alpha": "Trusted", "Bravo": "Trusted", "Charlie": "Trusted",
                    "Off": "Falseticker", "Unsync": "Unsynchronised", "Far": "Too far"}
        for label, word in expected.items():
            # The row by the label's first letters, after any mark the reader
            # takes the table's edge for: it may read a last "c" as an "e"
            # ("Unsyne"); the verdict's word is what is checked.
            line = [row for row in table if re.match(r"\W*" + re.escape(label[:4]), row)]
            self.assertTrue(line and word in line[0], f"{label}: {word} in {table}")

        # The off server's card says why on hover.
        self.x.run("xdotool", "mousemove", "--window", window,
                   str(int(FOURTH_CARD[0] * scale)), str(int(FOURTH_CARD[1] * scale)))
        time.sleep(1.0)
        hover = " ".join(self.text_in(window, self.screenshot(f"verdict-hover-{dpi}"), scale,
                                      HOVER))
        self.assertIn("lies outside the agreed", hover)
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())

    def test_verdicts_on_cards_table_and_consensus(self):
        self.verdicts(None, 1, False)

    def test_verdicts_on_cards_table_and_consensus_at_scale_2(self):
        self.verdicts(192, 2, True)  # and in the light style

    def test_two_against_two_is_no_consensus(self):
        a, b = self.chronyd("a"), self.chronyd("b")
        off = [self.fake(offset=0.300), self.fake(offset=0.300)]
        servers = [("Alpha", a.host), ("Bravo", b.host),
                   ("Off 1", f"127.0.0.1:{off[0].port}"), ("Off 2", f"127.0.0.1:{off[1].port}")]
        window = self.run_page(None, 1, servers, "split")
        path = self.screenshot("verdict-split")
        consensus = " ".join(self.text_in(window, path, 1, CONSENSUS, 1.5))
        self.assertIn("No consensus: the servers disagree", consensus)
        words = " ".join(self.text_in(window, path, 1, WORDS))
        self.assertEqual(words.count("Undecided"), 4, words)
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())


    def test_a_chain_of_servers_is_no_consensus(self):
        """Three servers 15 ms apart, each 10 to 12 ms from the truth (a root
        dispersion of 10 ms, the rest the loopback's delay and the fakes' noise on
        a busy machine): the first and the last do not meet, only the middle one
        bridges them, and its interval holds neither's offset."""
        chain = [self.fake(offset=0.015 * i, root_dispersion=0.010) for i in range(3)]
        servers = [(f"Chain {i}", f"127.0.0.1:{server.port}") for i, server in enumerate(chain)]
        window = self.run_page(None, 1, servers, "chain")
        path = self.screenshot("verdict-chain")
        consensus = " ".join(self.text_in(window, path, 1, CONSENSUS, 1.5))
        self.assertIn("No consensus: the servers disagree", consensus)
        self.assertNotIn("agree ", consensus.replace("disagree", ""))
        words = " ".join(self.text_in(window, path, 1, WORDS))
        self.assertEqual(words.count("Undecided"), 3, words)
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())

    def test_a_server_unsynchronised_at_first_ends_trusted(self):
        """Its first reply, unsynchronised and 300 ms off, has the shortest delay
        of its replies; the good ones that follow agree with the others."""
        good = [self.fake(root_dispersion=0.001) for _ in range(2)]
        late = self.fake(offset=0.300, leap=3, root_dispersion=0.001,
                         later=dict(offset=0.0, leap=0, extra_delay=0.004))
        servers = [("Good 1", f"127.0.0.1:{good[0].port}"),
                   ("Good 2", f"127.0.0.1:{good[1].port}"),
                   ("Late", f"127.0.0.1:{late.port}")]
        window = self.run_page(None, 1, servers, "late")
        path = self.screenshot("verdict-late")
        table = self.text_in(window, path, 1, TABLE)
        # The rows by their labels' first word (the reader may run "Good 1"
        # together); the charts' legends below them name the servers again.
        rows = [row for row in table if re.match(r"\W*(Good|Late)", row)][:3]
        self.assertEqual(len(rows), 3, table)
        for row in rows:
            self.assertIn("Trusted", row, table)
        consensus = " ".join(self.text_in(window, path, 1, CONSENSUS, 1.5))
        found = CONSENSUS_LINE.search(consensus)
        self.assertIsNotNone(found, consensus)
        self.assertEqual((found.group(3), found.group(4)), ("3", "3"), consensus)
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())

    def plot_pixels(self, path, left, top, x, height):
        """How many pixels of the column `x` (pixels of the window's inner area),
        `height` pixels down from its top, show a chart's dark blue plot."""
        out = self.x.run("convert", path, "-crop", f"1x{height}+{left + x}+{top}", "+repage",
                         "-depth", "8", "txt:-").stdout
        count = 0
        for line in out.splitlines()[1:]:
            found = re.search(r"\((\d+),(\d+),(\d+)", line)
            if found:
                r, _, b = (int(v) for v in found.groups())
                count += b >= 50 and b - r >= 25
        return count

    def test_scale_2_at_1600_by_1000_shows_both_charts_and_three_table_rows(self):
        """At scale 2 in a window of 1600 x 1000 pixels with Stats on, the page
        scrolls rather than crushing its parts: scrolled down, both charts show a
        plot of at least 160 points and the table at least three servers' rows."""
        a, b, c = (self.chronyd(n) for n in ("a", "b", "c"))
        off = self.fake(offset=0.300)
        silent = self.fake(answer=False)
        rate = self.fake(kiss=b"RATE")
        servers = [("Alpha", a.host), ("Bravo", b.host), ("Charlie", c.host),
                   ("Off", f"127.0.0.1:{off.port}"), ("Silent", f"127.0.0.1:{silent.port}"),
                   ("Rate", f"127.0.0.1:{rate.port}")]
        answering = servers[:4]
        window = self.run_page(192, 2, answering, "1600", extra=servers[4:])
        self.resize(window, 1600, 1000)
        time.sleep(1.0)
        # The wheel over the cards scrolls the page down, as far as it goes.
        self.x.run("xdotool", "mousemove", "--window", window, "400", "300")
        time.sleep(0.3)
        self.x.run("xdotool", "click", "--repeat", "15", "--delay", "40", "5")
        self.x.run("xdotool", "mousemove", "--window", window, "1590", "990")
        time.sleep(1.0)
        path = self.screenshot("verdict-1600x1000-192")
        left, top = self.x.position(window)
        for x in (400, 1200):  # through the middle of each chart
            self.assertGreaterEqual(self.plot_pixels(path, left, top, x, 1000), 160 * 2,
                                    f"the chart around x = {x}")
        lines = self.text_in(window, path, 2, (0, 0, 800, 500))
        rows = [line for line in lines if re.match(
            r"\W*(Alpha|Bravo|Charlie|Off|Silent|Rate)\W+(Trusted|Falseticker|LOST|Undecided)",
            line)]
        self.assertGreaterEqual(len(rows), 3, lines)
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())


# Only this file's own cases, not those inherited from the program's tests.
load_tests = e2e.own_tests(VerdictWindow)

if __name__ == "__main__":
    e2e.main()
