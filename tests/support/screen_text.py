"""Reads text off a screenshot as a person would, with tesseract."""

import subprocess


def screen_text(path, left, top, width, height, enlarge):
    """The lines tesseract reads as one block of text in a box of the screenshot
    at `path` (pixels), stripped, blank ones left out. Each pixel becomes its
    brightest channel (red or blue text on a dark page reads as well as white),
    inverted to dark on light, enlarged and framed in white: what tesseract
    reads best (text touching the box's edge is otherwise lost)."""
    image = subprocess.run(
        ["convert", path, "-crop", f"{width}x{height}+{left}+{top}", "+repage", "-separate",
         "-evaluate-sequence", "Max", "-negate", "-resize", f"{enlarge * 100:.0f}%",
         "-bordercolor", "white", "-border", "30", "png:-"],
        capture_output=True, check=True, timeout=60).stdout
    text = subprocess.run(["tesseract", "stdin", "stdout", "--psm", "6"], input=image,
                          capture_output=True, check=True, timeout=120).stdout
    return [line.strip() for line in text.decode("utf-8", "replace").splitlines()
            if line.strip()]
