#!/usr/bin/python3
"""Prints the layer effects that psd-tools reads from every PSD/PSB file below a folder.

Used by the layer-style corpus test as an independent reader. For each file, in file order:
one BLOCK line per 'lfx2', 'lfxs', 'lmfx' or 'lrFX' block of a layer record, followed by the
block's enabled effects:

  FILE <path relative to the folder>            (or FAILED <path> when psd-tools cannot open it)
  BLOCK <key> <masterFXSwitch 0/1>
  EFFECT <kind> <blend name> <opacity %> <r> <g> <b> <colour class> <angle> <distance> <size>

Values a kind does not have are "-". Colours are 0..255 RGB with the class of the colour
object ("RGBC", "HSBC", "LbCl", ...; "legacy0" for an RGB record of 'lrFX'); angles are the
stored local angle (global light is not applied).
"""
import colorsys
import math
import os
import sys

from psd_tools import PSDImage
from psd_tools.constants import BlendMode, Tag
from psd_tools.psd.descriptor import Descriptor, List
from psd_tools.terminology import Enum

KINDS = {
    b'DrSh': 'drop_shadow', b'IrSh': 'inner_shadow', b'OrGl': 'outer_glow',
    b'IrGl': 'inner_glow', b'ChFX': 'satin', b'ebbl': 'bevel', b'SoFi': 'color_overlay',
    b'GrFl': 'gradient_overlay', b'patternFill': 'pattern_overlay', b'FrFX': 'stroke',
}
DESCRIPTOR_KEYS = {
    b'lfx2': Tag.OBJECT_BASED_EFFECTS_LAYER_INFO,
    b'lmfx': Tag.OBJECT_BASED_EFFECTS_LAYER_INFO_V0,
    b'lfxs': Tag.OBJECT_BASED_EFFECTS_LAYER_INFO_V1,
}


def camel(name):
    """'LINEAR_BURN' or 'LinearBurn' -> 'linearBurn'."""
    if '_' in name or name.isupper():
        parts = name.lower().split('_')
        return parts[0] + ''.join(p.title() for p in parts[1:])
    return name[0].lower() + name[1:]


RENAMED = {'subtract': 'blendSubtraction', 'divide': 'blendDivide'}


def enum_blend_name(value):
    code = bytes(value.enum) if hasattr(value, 'enum') else bytes(value)
    for member in Enum:
        if member.value == code:
            return RENAMED.get(camel(member.name), camel(member.name))
    for member in BlendMode:
        if member.value == code:
            return RENAMED.get(camel(member.name), camel(member.name))
    return code.decode('latin-1').strip()


def number(descriptor, key):
    value = descriptor.get(key)
    if value is None:
        return None
    try:
        return float(value.value if hasattr(value, 'value') else value)
    except (TypeError, ValueError):
        return None


def clamp_byte(v):
    return max(0, min(255, int(math.floor(v + 0.5))))


def lab_to_rgb(l, a, b):
    # CIE Lab (D50) -> XYZ (D50) -> Bradford to D65 -> sRGB.
    fy = (l + 16) / 116
    fx = fy + a / 500
    fz = fy - b / 200
    def f_inv(t):
        return t ** 3 if t ** 3 > 0.008856 else (t - 16 / 116) / 7.787
    x, y, z = 0.9642 * f_inv(fx), 1.0 * f_inv(fy), 0.8249 * f_inv(fz)
    m = [[0.9555766, -0.0230393, 0.0631636], [-0.0282895, 1.0099416, 0.0210077],
         [0.0122982, -0.0204830, 1.3299098]]
    x, y, z = [m[i][0] * x + m[i][1] * y + m[i][2] * z for i in range(3)]
    rl = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z
    gl = -0.9692660 * x + 1.8760108 * y + 0.0415560 * z
    bl = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z
    def gamma(c):
        c = max(0.0, min(1.0, c))
        return 12.92 * c if c <= 0.0031308 else 1.055 * c ** (1 / 2.4) - 0.055
    return [clamp_byte(gamma(c) * 255) for c in (rl, gl, bl)]


def color(descriptor, key):
    value = descriptor.get(key)
    if not isinstance(value, Descriptor):
        return ['-', '-', '-', '-']
    cls = bytes(value.classID)
    return convert(value, cls) + [cls.decode('latin-1').strip() or '-']


def convert(value, cls):
    if cls == b'HSBC':
        h = (number(value, b'H   ') or 0.0) / 360.0
        rgb = colorsys.hsv_to_rgb(h % 1.0, (number(value, b'Strt') or 0) / 100,
                                  (number(value, b'Brgh') or 0) / 100)
        return [clamp_byte(c * 255) for c in rgb]
    if cls == b'LbCl':
        return lab_to_rgb(number(value, b'Lmnc') or 0, number(value, b'A   ') or 0,
                          number(value, b'B   ') or 0)
    if cls == b'Grsc':
        v = clamp_byte(255 * min(1, max(0, 1 - (number(value, b'Gry ') or 0) / 100)))
        return [v, v, v]
    if cls == b'CMYC':
        c, m, y, k = [(number(value, k) or 0) / 100 for k in (b'Cyn ', b'Mgnt', b'Ylw ', b'Blck')]
        return [clamp_byte(255 * (1 - min(1, max(0, i))) * (1 - min(1, max(0, k))))
                for i in (c, m, y)]
    return [clamp_byte(number(value, k) or 0) for k in (b'Rd  ', b'Grn ', b'Bl  ')]


def text(v):
    return '-' if v is None else repr(float(v))


def descriptor_effects(data):
    lines = []
    for key in data:
        value = data[key]
        items = list(value) if isinstance(value, List) else [value]
        for item in items:
            if not isinstance(item, Descriptor) or not item.get(b'enab'):
                continue
            kind = KINDS.get(bytes(item.classID))
            if kind is None:
                continue
            mode_key, opacity_key, color_key = b'Md  ', b'Opct', b'Clr '
            angle = distance = size = None
            if kind == 'bevel':
                mode_key, opacity_key, color_key = b'hglM', b'hglO', b'hglC'
            if kind in ('drop_shadow', 'inner_shadow', 'satin', 'bevel'):
                angle = number(item, b'lagl')
            if kind in ('gradient_overlay', 'pattern_overlay'):
                angle = number(item, b'Angl')
            if kind in ('drop_shadow', 'inner_shadow', 'satin'):
                distance = number(item, b'Dstn')
            if kind in ('drop_shadow', 'inner_shadow', 'outer_glow', 'inner_glow', 'satin',
                        'bevel'):
                size = number(item, b'blur')
            if kind == 'stroke':
                size = number(item, b'Sz  ')
            mode = item.get(mode_key)
            rgb = color(item, color_key) if kind not in ('gradient_overlay',
                                                          'pattern_overlay') else ['-'] * 4
            lines.append(' '.join(['EFFECT', kind, enum_blend_name(mode) if mode else '-',
                                   text(number(item, opacity_key))] + [str(c) for c in rgb] +
                                  [text(angle), text(distance), text(size)]))
    return lines


def legacy_effects(data):
    lines = []
    for key, item in data.items():
        if bytes(getattr(key, 'value', key)) != b'dsdw' or not item.enabled:
            continue
        values = list(item.color.values)
        space = getattr(item.color.id, 'value', item.color.id)
        rgb = ([v // 257 for v in values[:3]] if space == 0 else ['-'] * 3) + ['legacy%d' % space]
        mode = RENAMED.get(camel(item.blend_mode.name), camel(item.blend_mode.name))
        lines.append(' '.join(['EFFECT', 'drop_shadow', mode, repr(item.opacity / 2.55)] +
                              [str(c) for c in rgb] +
                              [repr(item.angle / 65536), repr(item.distance / 65536),
                               repr(item.blur / 65536)]))
    return lines


def records(psd):
    info = psd._record.layer_and_mask_information
    out = list(getattr(info.layer_info, "layer_records", None) or [])
    for key in (info.tagged_blocks or {}):
        if key in (Tag.LAYER_16, Tag.LAYER_32, Tag.LAYER):
            data = info.tagged_blocks.get_data(key)
            out += list(getattr(data, 'layer_records', None) or [])
    return out


def main(root):
    paths = []
    for folder, _, names in os.walk(root):
        paths += [os.path.join(folder, n) for n in names if n.endswith(('.psd', '.psb'))]
    for path in sorted(paths):
        rel = os.path.relpath(path, root)
        try:
            psd = PSDImage.open(path)
            found = records(psd)
        except Exception:  # damaged files: psd-tools cannot open them
            print('FAILED', rel)
            continue
        print('FILE', rel)
        for record in found:
            for key in record.tagged_blocks:
                code = bytes(key.value)
                if code in DESCRIPTOR_KEYS:
                    data = record.tagged_blocks.get_data(key)
                    print('BLOCK', code.decode(), 1 if data.get(b'masterFXSwitch', True) else 0)
                    print('\n'.join(descriptor_effects(data)) or '', end='\n' if
                          descriptor_effects(data) else '')
                elif code == b'lrFX':
                    print('BLOCK lrFX 1')
                    lines = legacy_effects(record.tagged_blocks.get_data(key))
                    if lines:
                        print('\n'.join(lines))


if __name__ == '__main__':
    main(sys.argv[1])
