#!/usr/bin/python3
"""Prints the patterns that psd-tools reads from the document-level pattern blocks of a file.

Used by the pattern-block test to check that psd-tools sees the patterns the engine writes.
One line per pattern, in block and record order:

  PATTERN <id> <name as UTF-8 hex> <width> <height> <mode> <plane 0 hex> ... <last plane hex>

The planes are the written arrays of the pattern's array list, each as psd-tools decodes it.
"""
import sys

from psd_tools import PSDImage
from psd_tools.constants import Tag


def main(path):
    psd = PSDImage.open(path)
    blocks = psd._record.layer_and_mask_information.tagged_blocks or {}
    for tag in (Tag.PATTERNS1, Tag.PATTERNS2, Tag.PATTERNS3):
        if tag not in blocks:
            continue
        for pattern in blocks.get_data(tag):
            rect = pattern.data.rectangle
            planes = [channel.get_data().hex() for channel in pattern.data.channels
                      if channel.is_written]
            name = pattern.name.rstrip('\x00').encode('utf-8').hex() or '-'
            print('PATTERN', pattern.pattern_id.rstrip('\x00'), name, rect[3] - rect[1],
                  rect[2] - rect[0], int(pattern.image_mode), ' '.join(planes))


if __name__ == '__main__':
    main(sys.argv[1])
