#!/usr/bin/env python3
"""The clock page against a server whose clock runs 200 ppm fast against this
computer's, on a real X server: once the page knows the drift, the offset and
bound it shows under the status line hold the truth at moments between
synchronisations, the bound stays under 2 ms on loopback, and the drift it
names is the server's. Runs like program_e2e_test.py (whose window driver it
shares), inside a sealed network namespace."""

import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "support"))
import program_e2e_test as e2e  # noqa: E402
from fake_ntp import FakeNtpServer  # noqa: E402
from x11_session import wait_until  # noqa: E402

RATE = 200e-6
# The controls, the status line and the lines under it, in points of the
# window's inner area at scale 1.
LINES = (0, 20, 1200, 100)
OFFSET_LINE = re.compile(
    r"This computer is (?:(\d+\.\d{3}) ms (ahead|behind) . |in step \(within . )"
    r"(\d+\.\d{3}) ms\)?(?: . its clock runs (\d+\.\d) ppm (fast|slow))?")


class ClockTrackingWindow(e2e.ProgramWindow):
    def shown(self, window):
        """What the page says, read off a screenshot, and the server's true offset
        (ms) at the moment it was taken: (offset ms, bound ms, ppm or None), truth."""
        before = time.time()
        path = self.screenshot("clock-tracking")
        after = time.time()
        lines = self.text_in(window, path, 1, LINES)
        for line in lines:
            found = OFFSET_LINE.search(line)
            if found:
                offset = float(found.group(1) or 0) * (1 if found.group(2) == "behind" else -1)
                ppm = None
                if found.group(4):
                    ppm = float(found.group(4)) * (1 if found.group(5) == "slow" else -1)
                truth = self.server.true_offset((before + after) / 2) * 1000
                return (offset, float(found.group(3)), ppm), truth, after - before
        return None, None, lines

    def test_the_shown_offset_holds_the_truth_of_a_drifting_server(self):
        self.server = FakeNtpServer(offset=0.004, rate=RATE)
        self.addCleanup(self.server.close)
        with open(os.path.join(self.workdir, "settings.txt"), "w") as f:
            f.write(f"performance:LOW\n0.local:127.0.0.1:{self.server.port}\n1.system:system\n")
        self.start_x()
        self.start_program()
        window = self.find_window()
        self.x.run("xdotool", "windowactivate", "--sync", window)

        # Bursts 64 s apart until the drift is known: two or three of them.
        def drift_known():
            reading, _, _ = self.shown(window)
            return reading if reading and reading[2] is not None else None
        self.assertTrue(wait_until(drift_known, 220, step=5), self.shown(window))
        # Then, at moments between synchronisations, for a minute: the truth
        # within the bound shown, give or take what the server's clock moved
        # while the screenshot was taken and what the readout rounds.
        for _ in range(4):
            reading, truth, taken = self.shown(window)
            self.assertIsNotNone(reading, taken)
            offset, bound, ppm = reading
            self.assertLessEqual(abs(offset - truth), bound + RATE * taken * 1000 + 0.001,
                                 (reading, truth))
            self.assertLess(bound, 2.0, reading)
            # The server gains on this computer: its clock runs slow against it.
            self.assertAlmostEqual(ppm, RATE * 1e6, delta=5.0)
            time.sleep(15)
        code, _ = self.close_window(window)
        self.assertEqual(code, 0, self.stderr())


# Only this file's own cases, not those inherited from the program's tests.
load_tests = e2e.own_tests(ClockTrackingWindow)

if __name__ == "__main__":
    e2e.main()
