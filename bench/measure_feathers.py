"""Gives a layer of a PSD file a vector-mask feather (and density), with psd-tools, as another
program would write it; bench/measure_builds.py times opening and editing the files this makes.

    /usr/bin/python3 bench/measure_feathers.py IN.psd OUT.psd LAYER FEATHER [--density D] [--pixel-layer]

LAYER is the layer's name, FEATHER the feather in pixels, D the vector mask's density (0..255;
without it the layer keeps the density it has). With --pixel-layer the layer loses its fill and
stroke (a shape becomes a pixel layer with a vector mask: its stored pixels and its vector mask
stay). Only the layer's mask data (and, with --pixel-layer, its fill and stroke blocks) change:
psd-tools writes every other byte as it read it.
"""
import io
import sys

from psd_tools import PSDImage
from psd_tools.constants import Tag
from psd_tools.psd.layer_and_mask import MaskData, MaskParameters

FILL_AND_STROKE = (
    Tag.SOLID_COLOR_SHEET_SETTING, Tag.GRADIENT_FILL_SETTING, Tag.PATTERN_FILL_SETTING,
    Tag.VECTOR_STROKE_DATA, Tag.VECTOR_STROKE_CONTENT_DATA, Tag.VECTOR_ORIGINATION_DATA,
)


def main(argv):
    if len(argv) < 5:
        print(__doc__, file=sys.stderr)
        return 2
    source, target, name, feather = argv[1], argv[2], argv[3], float(argv[4])
    options = argv[5:]
    pixel_layer = '--pixel-layer' in options
    density = None
    if '--density' in options:
        at = options.index('--density')
        density = int(options[at + 1]) if at + 1 < len(options) else -1
        if not 0 <= density <= 255:
            print('--density takes a value of 0 to 255', file=sys.stderr)
            return 2
    psd = PSDImage.open(source)
    records = psd._record.layer_and_mask_information.layer_info.layer_records
    matches = [r for r in records if r.tagged_blocks.get_data(Tag.UNICODE_LAYER_NAME, r.name) == name]
    if len(matches) != 1:
        print(f'{source}: {len(matches)} layers named {name!r}', file=sys.stderr)
        return 1
    record = matches[0]
    if not (Tag.VECTOR_MASK_SETTING1 in record.tagged_blocks or Tag.VECTOR_MASK_SETTING2 in record.tagged_blocks):
        print(f'{source}: layer {name!r} has no vector mask', file=sys.stderr)
        return 1
    if record.mask_data is None:
        record.mask_data = MaskData()
    mask = record.mask_data
    if mask.parameters is None:
        mask.parameters = MaskParameters()
    mask.parameters.vector_mask_feather = feather
    if density is not None:
        mask.parameters.vector_mask_density = density
    mask.flags.parameters_applied = True
    if pixel_layer:
        for key in FILL_AND_STROKE:
            if key in record.tagged_blocks:
                del record.tagged_blocks[key]
    out = io.BytesIO()
    psd._record.write(out)
    with open(target, 'wb') as f:
        f.write(out.getvalue())
    check = PSDImage.open(target)
    for layer in check.descendants():
        if layer.name == name:
            parameters = layer._record.mask_data.parameters
            print(f'{target}: layer {name!r} vector-mask feather {parameters.vector_mask_feather}' +
                  (f', density {parameters.vector_mask_density}' if density is not None else '') +
                  (', fill and stroke removed' if pixel_layer else ''))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
