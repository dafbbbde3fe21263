#!/usr/bin/env python3
"""run_with_x11.py [--dpi N] COMMAND... : runs COMMAND with DISPLAY set to an X
server of its own (Xvfb + openbox, see x11_session.py; Xft.dpi N when given)
and returns its exit code."""

import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from x11_session import X11Session  # noqa: E402

if __name__ == "__main__":
    args = sys.argv[1:]
    dpi = None
    if len(args) >= 2 and args[0] == "--dpi":
        dpi = int(args[1])
        args = args[2:]
    tmp = tempfile.mkdtemp(prefix="kestrave-x11-")
    session = None
    try:
        session = X11Session(tmp, dpi)
        env = dict(os.environ)
        env.update(session.env)
        sys.exit(subprocess.run(args, env=env).returncode)
    finally:
        if session is not None:
            session.close()
        shutil.rmtree(tmp, ignore_errors=True)
