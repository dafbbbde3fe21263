#!/usr/bin/env python3
"""Authenticated time in the real program on a real X server: two chronyd on
loopback serving NTS, one with a certificate the program trusts and one with a
certificate nothing vouches for. Runs like program_e2e_test.py (whose window
driver it shares), inside a sealed network namespace."""

import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import program_e2e_test as e2e  # noqa: E402
from nts_peers import ChronydNts, make_certificate, trusting_only  # noqa: E402
from x11_session import wait_until  # noqa: E402

UNTRUSTED_REASON = "NTS: certificate not trusted"
# Where things are at display scale 1, in points of the window's inner area
# (left, top, width, height): the first card, the Stats table's header and rows,
# a point on the second card (cards 285 points apart) and the hover box beside it.
CARD = (0, 135, 285, 140)
TABLE = (0, 280, 1200, 160)
LOST_CARD = (393, 150)
HOVER = (380, 150, 420, 330)


class NtsWindow(e2e.ProgramWindow):
    def nts_cards_and_table(self, dpi, scale):
        certificates = os.path.join(self.tmp, "certificates")
        os.makedirs(certificates)
        trusted = make_certificate(certificates, "trusted")
        untrusted = make_certificate(certificates, "untrusted")
        servers = []
        for name, (certificate, key) in (("trusted", trusted), ("untrusted", untrusted)):
            servers.append(ChronydNts(os.path.join(self.tmp, "chronyd-" + name), certificate, key))
            self.addCleanup(servers[-1].close)
        with open(os.path.join(self.workdir, "settings.txt"), "w") as f:
            f.write("performance:LOW\n0.system:system\n"
                    f"1.Trusted:{servers[0].host}\n"
                    f"2.Untrusted:{servers[1].host}\n")
        self.start_x(dpi)
        self.start_program(trusting_only([trusted[0]], certificates, [e2e.PROGRAM]))
        window = self.find_window()
        self.x.run("xdotool", "windowactivate", "--sync", window)
        self.open_comparison_with_stats_and_log(window, scale)

        # Results show in the log: clicked again only when no run was seen to start.
        def both_answered():
            rows = self.logged_rows()
            return len(rows.get("1.Trusted", [])) >= 2 and len(rows.get("2.Untrusted", [])) >= 2

        for _ in range(3):
            self.click(window, 468 * scale, 71 * scale)  # "Manual NTP Update"
            if wait_until(lambda: self.logged_rows(), 20):
                break
        self.assertTrue(wait_until(both_answered, 30), self.logged_rows())
        rows = self.logged_rows()
        self.assertTrue(all(r[3] == "ok" for r in rows["1.Trusted"]), rows)
        self.assertEqual({r[3] for r in rows["2.Untrusted"]}, {UNTRUSTED_REASON}, rows)

        # The trusted server's card (the first: the system clock has none) says
        # "Authenticated (NTS)"; the Stats table's column "NTS" says "yes".
        path = self.screenshot(f"nts-cards-and-table-{dpi}")
        self.assertIn("Authenticated (NTS)", self.text_in(window, path, scale, CARD))
        table = self.text_in(window, path, scale, TABLE)
        # Lines by how they begin, after any mark the reader takes the table's
        # edge for ("‘Server").
        header = [line for line in table if re.match(r"\W*Server ", line)]
        trusted = [line for line in table if re.match(r"\W*1\.Trusted ", line)]
        # Not inside another word; the reader may take a column's edge for a mark
        # beside them ("NTS_~").
        self.assertTrue(header and re.search(r"(?<![A-Za-z])NTS(?![A-Za-z])", header[0]), table)
        self.assertTrue(trusted and re.search(r"(?<![A-Za-z])yes(?![A-Za-z])", trusted[0]), table)

        # Hovering the untrusted server's LOST card says why it failed.
        self.x.run("xdotool", "mousemove", "--window", window,
                   str(int(LOST_CARD[0] * scale)), str(int(LOST_CARD[1] * scale)))
        time.sleep(1.0)
        hover = self.text_in(window, self.screenshot(f"nts-lost-hover-{dpi}"), scale, HOVER)
        # Read whole or beside what shows of the card under the hover's edge.
        self.assertTrue(any(UNTRUSTED_REASON in line for line in hover), hover)
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())

    def test_nts_cards_and_table(self):
        self.nts_cards_and_table(None, 1)

    def test_nts_cards_and_table_at_scale_2(self):
        self.nts_cards_and_table(192, 2)


# Only this file's own cases, not those inherited from the program's tests.
load_tests = e2e.own_tests(NtsWindow)

if __name__ == "__main__":
    e2e.main()
