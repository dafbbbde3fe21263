#!/usr/bin/env python3
"""The installed program, its desktop entry and its uninstall.

--build BUILD_DIR installs that build (cmake --install, component "Unspecified" so
the build's own install_manifest.txt is left alone) into temporary folders whose
names hold spaces, quotes and dollars; --desktop-file FILE takes an entry already
installed (the Debian package's). The desktop entry's Exec line is read as a
launcher reads it (desktop_entry.py) and run on a real X server with HOME and
XDG_CONFIG_HOME in a temporary folder. The program writes its default settings,
which name public servers: these tests run only inside a sealed network namespace.
"""

import argparse
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "main"))
from desktop_entry import exec_argv, read_group, unescape_string  # noqa: E402
from program_e2e_test import FakeNtpServer, in_sealed_network  # noqa: E402
from x11_session import X11Session, wait_until  # noqa: E402

SKIP = 77
BUILD = None
DESKTOP_FILE = None
SCREENSHOTS = None
VERSION = None
ICON_SIZES = (16, 24, 32, 48, 64, 128, 256)
# What the desktop entry's shell line does, read back from the installed file.
LAUNCH_SCRIPT = ('c=$XDG_CONFIG_HOME; case $c in /*) ;; *) c=$HOME/.config ;; esac; '
                 'd=$c/kestrave; mkdir -p -- "$d" && cd -- "$d" || cd -- "$HOME"; exec "$0"')


def install(prefix, destdir=None):
    env = dict(os.environ)
    env.pop("DESTDIR", None)
    if destdir is not None:
        env["DESTDIR"] = destdir
    subprocess.run(["cmake", "--install", BUILD, "--prefix", prefix, "--component", "Unspecified"],
                   env=env, check=True, stdout=subprocess.DEVNULL)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    assert head[:8] == b"\x89PNG\r\n\x1a\n", path
    return struct.unpack(">II", head[16:24])


def files_under(root):
    found = set()
    for folder, _, names in os.walk(root):
        for name in names:
            found.add(os.path.relpath(os.path.join(folder, name), root))
    return found


def expected_files():
    files = {"bin/kestrave", "share/applications/kestrave.desktop",
             "share/man/man1/kestrave.1.gz"}
    files |= {f"share/doc/kestrave/{n}" for n in
              ("README.md", "LICENSE.txt", "copyright", "changelog.gz")}
    files |= {f"share/icons/hicolor/{s}x{s}/apps/kestrave.png" for s in ICON_SIZES}
    return files


class InstallTree(unittest.TestCase):
    """Files, desktop entry and uninstall of `cmake --install` with DESTDIR."""

    def setUp(self):
        if BUILD is None:
            self.skipTest("needs --build")
        self.tmp = tempfile.mkdtemp(prefix="kestrave-install-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def test_destdir_and_prefix_with_spaces_install_everything_and_uninstall_leaves_nothing(self):
        destdir = os.path.join(self.tmp, "dest dir")
        prefix = "/opt/Kes trave 'q' $HOME"
        install(prefix, destdir)
        root = destdir + prefix
        self.assertEqual(files_under(destdir), {os.path.relpath(os.path.join(root, f), destdir)
                                                for f in expected_files()})
        for size in ICON_SIZES:
            self.assertEqual(png_size(f"{root}/share/icons/hicolor/{size}x{size}/apps/kestrave.png"),
                             (size, size))
        self.assertTrue(os.access(f"{root}/bin/kestrave", os.X_OK))
        version = subprocess.run([f"{root}/bin/kestrave", "--version"], capture_output=True,
                                 text=True, timeout=30)
        self.assertEqual((version.returncode, version.stdout, version.stderr),
                         (0, f"kestrave {VERSION}\n", ""))

        # The entry names the program where it will run from: the prefix, not DESTDIR.
        entry = read_group(f"{root}/share/applications/kestrave.desktop")
        self.assertEqual(unescape_string(entry["TryExec"]), f"{prefix}/bin/kestrave")
        self.assertEqual(exec_argv(entry["Exec"]),
                         ["sh", "-c", LAUNCH_SCRIPT, f"{prefix}/bin/kestrave"])
        check = subprocess.run(["desktop-file-validate",
                                f"{root}/share/applications/kestrave.desktop"],
                               capture_output=True, text=True)
        self.assertEqual(check.returncode, 0, check.stdout + check.stderr)

        manifest = os.path.join(BUILD, "install_manifest_Unspecified.txt")
        subprocess.run(["cmake", f"-DMANIFEST={manifest}", "-P",
                        os.path.join(HERE, "..", "..", "packaging", "uninstall.cmake")],
                       env=dict(os.environ, DESTDIR=destdir), check=True,
                       stdout=subprocess.DEVNULL)
        self.assertEqual(files_under(destdir), set())
        self.assertFalse(os.path.exists(f"{root}/share/doc/kestrave"))


class Launcher(unittest.TestCase):
    """The desktop entry's Exec line, run as a launcher runs it."""

    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="kestrave-launcher-")
        if DESKTOP_FILE:
            cls.desktop_file = DESKTOP_FILE
        else:
            # A real prefix this time: the Exec line must find the program there.
            prefix = os.path.join(cls.tmp, "pre fix 'q' \"d\" $HOME `x` %u")
            install(prefix)
            cls.desktop_file = os.path.join(prefix, "share/applications/kestrave.desktop")

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        if not in_sealed_network():
            self.skipTest("not in a sealed network namespace")
        self.case = tempfile.mkdtemp(prefix="case-", dir=self.tmp)
        self.home = os.path.join(self.case, "home of $USER 'x'")
        os.makedirs(self.home)
        # Where the launcher itself runs: never where the settings should go.
        self.launch_dir = os.path.join(self.case, "launcher")
        os.makedirs(self.launch_dir)
        self.entry = read_group(self.desktop_file)
        self.argv = exec_argv(self.entry["Exec"])
        self.x = X11Session(self.case)
        self.addCleanup(self.x.close)
        self.program = None

    def tearDown(self):
        if self.program is not None and self.program.poll() is None:
            self.program.kill()
            self.program.wait()

    def launch(self, config_home):
        """Runs the Exec line with XDG_CONFIG_HOME set to config_home (None: unset);
        returns the window once it is mapped."""
        env = dict(self.x.env, HOME=self.home)
        env.pop("XDG_CONFIG_HOME", None)
        if config_home is not None:
            env["XDG_CONFIG_HOME"] = config_home
        self.stderr_path = os.path.join(self.case, "stderr.txt")
        with open(self.stderr_path, "w") as stderr:
            self.program = subprocess.Popen(self.argv, cwd=self.launch_dir, env=env,
                                            stdout=subprocess.DEVNULL, stderr=stderr)

        def search():
            if self.program.poll() is not None:
                self.fail(f"ended early with {self.program.returncode}: {self.stderr()}")
            out = self.x.run("xdotool", "search", "--onlyvisible", "--classname", "^kestrave$",
                             check=False).stdout.split()
            return out[0] if out else None

        window = wait_until(search, 30)
        self.assertIsNotNone(window, "no window of class kestrave appeared")
        # The launcher groups the window with its entry by the class.
        self.assertIn(f'WM_CLASS(STRING) = "kestrave", "{self.entry["StartupWMClass"]}"',
                      self.x.xprop(window, "WM_CLASS"))
        return window

    def stderr(self):
        with open(self.stderr_path) as f:
            return f.read()

    def close(self, window):
        self.x.run("wmctrl", "-i", "-c", window)
        self.assertEqual(self.program.wait(15), 0, self.stderr())

    def assert_settings_only_in(self, folder):
        self.assertTrue(wait_until(lambda: os.path.exists(os.path.join(folder, "settings.txt")), 5),
                        f"no settings.txt in {folder}")
        found = [os.path.relpath(os.path.join(d, "settings.txt"), self.case)
                 for d, _, names in os.walk(self.case) if "settings.txt" in names]
        self.assertEqual(found, [os.path.relpath(os.path.join(folder, "settings.txt"), self.case)])

    def test_entry_describes_the_program(self):
        self.assertEqual(self.entry["Name"], "Kestrave")
        self.assertEqual(self.entry["Type"], "Application")
        self.assertEqual(self.entry["Categories"], "Utility;Clock;")
        self.assertEqual(self.entry["Icon"], "kestrave")
        self.assertTrue(self.entry["Comment"])
        self.assertEqual(self.argv[:3], ["sh", "-c", LAUNCH_SCRIPT])
        self.assertEqual(self.argv[3], unescape_string(self.entry["TryExec"]))
        self.assertEqual(len(self.argv), 4)

    def test_starts_in_xdg_config_home_made_when_missing(self):
        config = os.path.join(self.case, "con fig $HOME `x` 'q'")
        window = self.launch(config)
        self.assert_settings_only_in(os.path.join(config, "kestrave"))
        if SCREENSHOTS:
            time.sleep(1.0)  # the first frames
            self.x.screenshot(os.path.join(SCREENSHOTS, "launched-from-desktop-entry.png"))
        with open(os.path.join(config, "kestrave", "settings.txt")) as f:
            self.assertTrue(f.read().startswith("performance:LOW\n0.system:system\n"))
        self.close(window)

    def test_unset_empty_or_relative_xdg_config_home_means_home_config(self):
        for config_home in (None, "", "relative/config"):
            with self.subTest(XDG_CONFIG_HOME=config_home):
                folder = os.path.join(self.home, ".config", "kestrave")
                shutil.rmtree(os.path.join(self.home, ".config"), ignore_errors=True)
                window = self.launch(config_home)
                self.assert_settings_only_in(folder)
                self.close(window)

    def test_reads_the_settings_already_in_its_config_folder(self):
        server = FakeNtpServer()
        self.addCleanup(server.close)
        folder = os.path.join(self.home, ".config", "kestrave")
        os.makedirs(folder)
        with open(os.path.join(folder, "settings.txt"), "w") as f:
            f.write(f"performance:LOW\n0.local:127.0.0.1:{server.port}\n")
        window = self.launch(None)
        self.assertTrue(wait_until(lambda: server.arrivals, 10),
                        "the server named in the config folder's settings.txt was not asked")
        with open(os.path.join(folder, "settings.txt")) as f:
            self.assertIn("0.local:", f.read())
        self.close(window)

    def test_config_folder_that_cannot_be_made_means_home(self):
        blocker = os.path.join(self.case, "a file")
        with open(blocker, "w"):
            pass
        window = self.launch(os.path.join(blocker, "config"))
        self.assert_settings_only_in(self.home)
        self.close(window)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--build")
    parser.add_argument("--desktop-file")
    parser.add_argument("--version", required=True)
    parser.add_argument("--screenshots")
    args, rest = parser.parse_known_args()
    BUILD = os.path.abspath(args.build) if args.build else None
    DESKTOP_FILE = os.path.abspath(args.desktop_file) if args.desktop_file else None
    VERSION = args.version
    SCREENSHOTS = os.path.abspath(args.screenshots) if args.screenshots else None
    if not in_sealed_network():
        print("not in a sealed network namespace (run through scripts/sealed): skipped")
        sys.exit(SKIP)
    program = unittest.main(argv=[sys.argv[0]] + rest, exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)
