#!/usr/bin/env python3
"""Makes a layered 32-bit RGB PSD as an HDR workflow leaves one, for timing the save of a
document read from a 32-bit file (bench/measure_builds.py, group "saves").

    python3 bench/measure_deep_input.py OUT.psd [WIDTH HEIGHT]

Default 6000 x 4000 (24 megapixels). Linear-light float samples, ZIP with prediction as
Photoshop stores 32-bit layers; four layers: an opaque photo-like background, a full-canvas
glow of varying transparency at 80 % opacity, a multiplied shade over the middle quarter and
a full-canvas layer with a raster mask. The merged image is stored blank (RLE of zeros): a
reader of a layered 32-bit file draws the layers. Needs numpy.
"""
import struct
import sys
import zlib

import numpy as np


def pascal(name, pad):
    data = bytes([len(name)]) + name
    while len(data) % pad:
        data += b'\0'
    return data


def predicted_zip(plane):
    """A float plane as Photoshop's 32-bit ZIP with prediction: each row's samples split into
    four byte planes (most significant first), then each byte minus the one before it."""
    h, w = plane.shape
    raw = plane.astype('>f4').view(np.uint8).reshape(h, w, 4)
    rows = np.ascontiguousarray(raw.transpose(0, 2, 1)).reshape(h, w * 4)
    delta = rows.copy()
    delta[:, 1:] = rows[:, 1:] - rows[:, :-1]
    return zlib.compress(delta.tobytes(), 6)


def channel_block(channels):
    """Channel info entries and data for one record: [(id, plane)]."""
    info, data = b'', b''
    for cid, plane in channels:
        body = struct.pack('>H', 3) + predicted_zip(plane)
        info += struct.pack('>hI', cid, len(body))
        data += body
    return info, data


def record(name, rect, channels, blend=b'norm', opacity=255, mask=None):
    top, left, bottom, right = rect
    info, data = channel_block(channels)
    extra = b''
    if mask is not None:
        mtop, mleft, mbottom, mright, default = mask
        extra += struct.pack('>I', 20) + struct.pack('>iiiiBB', mtop, mleft, mbottom, mright, default, 0) + b'\0\0'
    else:
        extra += struct.pack('>I', 0)
    extra += struct.pack('>I', 0)  # blending ranges
    extra += pascal(name, 4)
    uname = name.decode().encode('utf-16-be')
    luni = struct.pack('>I', len(name)) + uname
    if len(luni) % 4:
        luni += b'\0' * (4 - len(luni) % 4)
    extra += b'8BIMluni' + struct.pack('>I', len(luni)) + luni
    head = struct.pack('>iiiiH', top, left, bottom, right, len(channels)) + info
    head += b'8BIM' + blend + struct.pack('>BBBB', opacity, 0, 0, 0)
    head += struct.pack('>I', len(extra)) + extra
    return head, data


def main():
    out = sys.argv[1]
    width = int(sys.argv[2]) if len(sys.argv) > 2 else 6000
    height = int(sys.argv[3]) if len(sys.argv) > 3 else 4000
    y, x = np.mgrid[0:height, 0:width].astype(np.float32)
    u, v = x / width, y / height
    rng = np.random.default_rng(7)
    grain = (rng.integers(0, 16, size=(height, width)).astype(np.float32) - 8) / 2048

    def q(a):  # samples on a grid of 1/4096, as a render would leave them
        return np.clip(np.round(a * 4096) / 4096, 0, None).astype(np.float32)

    one = np.ones((height, width), np.float32)
    records = []
    # Background: opaque, smooth colour fields with grain.
    bg = [q(0.05 + 0.6 * u * u + grain), q(0.1 + 0.5 * v + 0.2 * np.sin(6 * u) ** 2 + grain),
          q(0.3 + 0.4 * (1 - u) * v + grain)]
    records.append(record(b'Background', (0, 0, height, width), [(-1, one), (0, bg[0]), (1, bg[1]), (2, bg[2])]))
    del bg
    # Glow: a warm colour whose transparency falls off from a point.
    d = np.sqrt((u - 0.3) ** 2 + (v - 0.4) ** 2)
    alpha = q(np.clip(1.2 - 2.2 * d, 0, 1))
    records.append(record(b'Glow', (0, 0, height, width),
                          [(-1, alpha), (0, q(2.5 * one)), (1, q(1.2 * one + 0.3 * u)), (2, q(0.2 * one))],
                          opacity=204))
    del alpha, d
    # Shade: multiplied over the middle quarter, soft at its edges.
    t, l, b, r = height // 4, width // 4, 3 * height // 4, 3 * width // 4
    su, sv = u[t:b, l:r], v[t:b, l:r]
    edge = np.minimum(np.minimum(su - 0.25, 0.75 - su), np.minimum(sv - 0.25, 0.75 - sv))
    sa = q(np.clip(edge * 12, 0, 1))
    records.append(record(b'Shade', (t, l, b, r),
                          [(-1, sa), (0, q(0.4 + 0.3 * su)), (1, q(0.5 + 0.2 * sv)), (2, q(0.8 * np.ones_like(su)))],
                          blend=b'mul '))
    del sa, su, sv, edge
    # Masked: full-canvas colour bands shown through a gradient mask.
    mask = q(np.clip(1.5 * u - 0.25, 0, 1))
    records.append(record(b'Masked', (0, 0, height, width),
                          [(-1, one), (0, q(0.5 + 0.5 * np.sin(20 * v))), (1, q(0.3 * one)), (2, q(0.6 * u)),
                           (-2, mask)],
                          mask=(0, 0, height, width, 0)))
    del mask

    layer_info = struct.pack('>h', len(records))
    for head, _ in records:
        layer_info += head
    for _, data in records:
        layer_info += data
    if len(layer_info) % 2:
        layer_info += b'\0'
    section = struct.pack('>I', len(layer_info)) + layer_info + struct.pack('>I', 0)

    with open(out, 'wb') as f:
        f.write(b'8BPS' + struct.pack('>H', 1) + b'\0' * 6 + struct.pack('>HIIHH', 3, height, width, 32, 3))
        f.write(struct.pack('>I', 0))  # colour mode data
        f.write(struct.pack('>I', 0))  # image resources
        f.write(struct.pack('>I', len(section)) + section)
        # The merged image: RLE rows of zeros, 4 * width bytes each.
        row_bytes = 4 * width
        row = b''
        left = row_bytes
        while left > 0:
            n = min(128, left)
            row += struct.pack('>bB', 1 - n, 0)
            left -= n
        f.write(struct.pack('>H', 1))
        f.write(struct.pack('>H', len(row)) * (3 * height))
        f.write(row * (3 * height))


if __name__ == '__main__':
    main()
