#!/usr/bin/python3
"""Checks that psd-tools reads the files our geometry commands wrote where we put things.

Usage: check_geometry_peers.py DIR
For every NAME.psd in DIR, NAME.json holds the canvas size and, in psd-tools' order (bottom
first, a group before its children), every layer's name, whether it is a group, the
rectangle of its pixels and of its raster mask as we wrote them (null for none); NAME.rgba
holds our render (RGBA8, rows top to bottom), which the file's stored composite must show.
Prints one line per file and exits 1 when any file disagrees."""
import json
import os
import sys

from psd_tools import PSDImage

# The layer listing and the composite comparison of the codec's peer check.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "psd", "document"))
from check_psd_peers import TOLERANCE, composite_differs, layers_of  # noqa: E402


def check(directory, name):
    with open(os.path.join(directory, name + ".json")) as f:
        expected = json.load(f)
    with open(os.path.join(directory, name + ".rgba"), "rb") as f:
        ours = f.read()
    psd = PSDImage.open(os.path.join(directory, name + ".psd"))
    problems = []
    if psd.size != (expected["width"], expected["height"]):
        problems.append("canvas %s, we wrote %s" % (psd.size, (expected["width"], expected["height"])))
    layers = layers_of(psd)
    if len(layers) != len(expected["layers"]):
        problems.append("psd-tools sees %d layers, we wrote %d" % (len(layers), len(expected["layers"])))
    for layer, want in zip(layers, expected["layers"]):
        record = layer._record
        rect = [record.left, record.top, record.right, record.bottom]
        if layer.is_group() != want["group"]:
            problems.append("layer %r: group %s" % (want["name"], layer.is_group()))
        if want["rect"] is not None and rect != want["rect"]:
            problems.append("layer %r at %s, we wrote %s" % (want["name"], rect, want["rect"]))
        mask = list(layer.mask.bbox) if layer.has_mask() and layer.mask.bbox != (0, 0, 0, 0) else None
        if want["mask"] is not None and mask != want["mask"]:
            problems.append("layer %r mask at %s, we wrote %s" % (want["name"], mask, want["mask"]))
    composite = psd.topil().convert("RGBA")
    if composite.size == psd.size:
        worst = composite_differs(ours, composite.tobytes())
        if worst > TOLERANCE:
            problems.append("stored composite differs from our render by %d" % worst)
    return problems


def main():
    directory = sys.argv[1]
    names = sorted(n[:-4] for n in os.listdir(directory) if n.endswith(".psd"))
    failed = 0
    for name in names:
        try:
            problems = check(directory, name)
        except Exception as error:  # a file psd-tools cannot read at all
            problems = ["%s: %s" % (type(error).__name__, error)]
        print("%s: %s" % (name, "; ".join(problems) if problems else "ok"))
        failed += bool(problems)
    print("%d passed, %d failed" % (len(names) - failed, failed))
    return 1 if failed or not names else 0


if __name__ == "__main__":
    sys.exit(main())
