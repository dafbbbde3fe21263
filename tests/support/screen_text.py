"""Reads text off a screenshot as a person would, with tesseract."""

import subprocess

BORDER = 30  # pixels of white around the enlarged box


def _light(path, left, top, width, height):
    """Whether the box is mostly light: dark text on a light page."""
    mean = subprocess.run(
        ["convert", path, "-crop", f"{width}x{height}+{left}+{top}", "+repage", "-colorspace",
         "Gray", "-format", "%[fx:mean]", "info:"],
        capture_output=True, check=True, timeout=60).stdout
    return float(mean or 0) > 0.5


def _prepared(path, left, top, width, height, enlarge):
    """A box of the screenshot as tesseract reads best, dark on light: on a dark
    page each pixel its brightest channel (red or blue text reads as well as
    white), inverted; on a light page its darkest channel (orange or red text
    reads as well as black); enlarged and framed in white (text touching the
    box's edge is otherwise lost)."""
    channel = (["Min"] if _light(path, left, top, width, height) else ["Max", "-negate"])
    return subprocess.run(
        ["convert", path, "-crop", f"{width}x{height}+{left}+{top}", "+repage", "-separate",
         "-evaluate-sequence", *channel, "-resize", f"{enlarge * 100:.0f}%",
         "-bordercolor", "white", "-border", str(BORDER), "png:-"],
        capture_output=True, check=True, timeout=60).stdout


def screen_text(path, left, top, width, height, enlarge):
    """The lines tesseract reads as one block of text in a box of the screenshot
    at `path` (pixels), stripped, blank ones left out."""
    image = _prepared(path, left, top, width, height, enlarge)
    text = subprocess.run(["tesseract", "stdin", "stdout", "--psm", "6"], input=image,
                          capture_output=True, check=True, timeout=120).stdout
    return [line.strip() for line in text.decode("utf-8", "replace").splitlines()
            if line.strip()]


def screen_words(path, left, top, width, height, enlarge):
    """The words tesseract finds anywhere in the same box, each as (text, x, y, w,
    h) in pixels of the screenshot: where a text is drawn."""
    image = _prepared(path, left, top, width, height, enlarge)
    tsv = subprocess.run(["tesseract", "stdin", "stdout", "--psm", "11", "tsv"], input=image,
                         capture_output=True, check=True, timeout=120).stdout
    words = []
    for line in tsv.decode("utf-8", "replace").splitlines()[1:]:
        fields = line.split("\t")
        if len(fields) < 12 or not fields[11].strip():
            continue
        x, y, w, h = (int(v) for v in fields[6:10])
        words.append((fields[11].strip(), left + (x - BORDER) / enlarge,
                      top + (y - BORDER) / enlarge, w / enlarge, h / enlarge))
    return words
