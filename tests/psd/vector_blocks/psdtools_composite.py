#!/usr/bin/python3
"""Prints the largest channel difference between psd-tools' composite of a PSD file's layers
(their stored pixels, not the file's merged image nor psd-tools' own drawing of vector data)
and an RGBA8 image (rows top to bottom), both seen over white.

Usage: psdtools_composite.py FILE.psd IMAGE.rgba"""
import sys
import warnings

from psd_tools import PSDImage

warnings.simplefilter("ignore")


def over_white(pixel):
    alpha = pixel[3] / 255.0
    return [round(c * alpha + 255 * (1 - alpha)) for c in pixel[:3]]


def main(path, image):
    psd = PSDImage.open(path)
    theirs = psd.composite(layer_filter=lambda layer: layer.is_visible()).convert("RGBA").tobytes()
    with open(image, "rb") as f:
        ours = f.read()
    if len(theirs) != len(ours):
        print("size differs")
        return 1
    worst = 0
    for i in range(0, len(ours), 4):
        a, b = ours[i:i + 4], theirs[i:i + 4]
        if a != b:
            worst = max(worst, max(abs(x - y) for x, y in zip(over_white(a), over_white(b))))
    print(worst)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
