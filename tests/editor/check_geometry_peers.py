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
import warnings

from psd_tools import PSDImage

warnings.simplefilter("ignore")
TOLERANCE = 2


def over_white(pixel):
    alpha = pixel[3] / 255.0
    return [round(c * alpha + 255 * (1 - alpha)) for c in pixel[:3]]


def largest_difference(ours, theirs):
    worst = 0
    for i in range(0, len(ours), 4):
        a, b = ours[i:i + 4], theirs[i:i + 4]
        if a != b:
            worst = max(worst, max(abs(x - y) for x, y in zip(over_white(a), over_white(b))))
    return worst


def layers_of(psd):
    # psd-tools lists a clipped layer both in place and with its base; once is enough.
    layers, seen = [], set()
    for layer in psd.descendants():
        if id(layer) not in seen:
            seen.add(id(layer))
            layers.append(layer)
    return layers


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
        worst = largest_difference(ours, composite.tobytes())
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
