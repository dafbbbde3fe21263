#!/usr/bin/env python3
"""run_with_x11.py COMMAND... : runs COMMAND with DISPLAY set to an X server of
its own (Xvfb + openbox, see x11_session.py) and returns its exit code."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11_session import X11Session  # noqa: E402

if __name__ == "__main__":
    tmp = tempfile.mkdtemp(prefix="kestrave-x11-")
    session = None
    try:
        session = X11Session(tmp)
        env = dict(os.environ)
        env.update(session.env)
        sys.exit(subprocess.run(sys.argv[1:], env=env).returncode)
    finally:
        if session is not None:
            session.close()
        shutil.rmtree(tmp, ignore_errors=True)
