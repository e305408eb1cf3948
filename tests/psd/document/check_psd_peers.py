#!/usr/bin/python3
"""Checks that psd-tools and ImageMagick read the PSD files we wrote the way we do.

Usage: check_psd_peers.py DIR
For every NAME.psd or NAME.psb in DIR, NAME.json lists what we wrote (canvas size and every
layer in psd-tools' order: bottom first, a group before its children) and, when present,
NAME.rgba holds our composite (RGBA8, rows top to bottom), which psd-tools and ImageMagick
must show too. Exits 1 when any file disagrees."""
import io
import json
import os
import subprocess
import sys
import warnings

from PIL import Image, ImageCms
from psd_tools import PSDImage

warnings.simplefilter("ignore")
CONVERT = "/usr/bin/convert"
IDENTIFY = "/usr/bin/identify"
TOLERANCE = 2


def over_white(pixel):
    alpha = pixel[3] / 255.0
    return [round(c * alpha + 255 * (1 - alpha)) for c in pixel[:3]]


def composite_differs(expected, actual):
    """The largest channel difference of the two composites seen over white: the colour of
    a barely covered pixel cannot survive 8-bit matting, and psd-tools shows the merged
    transparency of a file with further saved channels as white."""
    worst = 0
    for i in range(0, len(expected), 4):
        a, b = expected[i:i + 4], actual[i:i + 4]
        if a == b:
            continue
        worst = max(worst, max(abs(x - y) for x, y in zip(over_white(a), over_white(b))))
    return worst


def check(directory, file_name):
    name = os.path.splitext(file_name)[0]
    path = os.path.join(directory, file_name)
    with open(os.path.join(directory, name + ".json")) as f:
        expected = json.load(f)
    composite = os.path.join(directory, name + ".rgba")
    ours = None
    if os.path.exists(composite):
        with open(composite, "rb") as f:
            ours = f.read()
    problems = []
    if expected["psd_tools"]:
        problems += check_psd_tools(path, expected, ours)
    if ours is not None:
        problems += check_image_magick(path, expected, ours)
    return problems


def layers_of(psd):
    # psd-tools lists a clipped layer both in place and with its base; once is enough.
    layers, ids = [], set()
    for layer in psd.descendants():
        if id(layer) not in ids:
            ids.add(id(layer))
            layers.append(layer)
    return layers


def record_view(layer):
    """What a file says of a layer beyond its pixels: psd-tools' kind for it, the record's
    flags (but the hidden bit) and clipping, and its mask: presence, rectangle and default
    colour, and the vector mask's density and feather."""
    flags = layer._record.flags
    bits = (flags.transparency_protected * 1 | flags.obsolete * 4 |
            flags.photoshop_v5_later * 8 | flags.pixel_data_irrelevant * 16 |
            flags.undocumented_1 * 32 | flags.undocumented_2 * 64 | flags.undocumented_3 * 128)
    mask = None
    data = layer._record.mask_data
    if data is not None:
        parameters = data.parameters
        vector = (parameters.vector_mask_density, parameters.vector_mask_feather) \
            if parameters else (None, None)
        mask = {"vector": vector}
        # Where the file stores a separate real user mask, its first rectangle is
        # Photoshop's rendering of the vector and user masks together, which a writer that
        # keeps the user mask does not reproduce; the rectangle is compared elsewhere.
        if data.real_flags is None:
            mask["rect"] = (data.left, data.top, data.right, data.bottom)
            mask["default"] = data.background_color
    return {"kind": layer.kind, "flags": bits, "clipping": layer._record.clipping, "mask": mask}


def rendered_from_vector_mask(layer):
    """The record's mask was rendered from the layer's vector data (a vector mask or a
    shape's outline), without a separate user mask. A writer that keeps the vector data
    writes in its place only the plane that carries the vector density and feather, if any."""
    data = layer._record.mask_data
    if data is None or data.real_flags is not None or not data.flags.user_mask_from_render:
        return False
    keys = {tag.value for tag in layer._record.tagged_blocks.keys()}
    return bool(keys & {b"vmsk", b"vsms", b"SoCo", b"GdFl", b"PtFl"})


def compare_records(source_layers, layers, deep, through_profile):
    problems = []
    for before, after in zip(source_layers, layers):
        a, b = record_view(before), record_view(after)
        # A layer whose vector data we could not read keeps the rendered mask as a mask of
        # its own (written without the rendered flag); it is compared whole.
        kept = after._record.mask_data is not None and \
            not after._record.mask_data.flags.user_mask_from_render
        if rendered_from_vector_mask(before) and not kept:
            vector = a["mask"]["vector"]
            a["mask"] = None if vector == (None, None) else {"vector": vector}
            if b["mask"] is not None:
                b["mask"] = {"vector": b["mask"]["vector"]}
        if a["mask"] is not None and b["mask"] is not None:
            for key in set(a["mask"]) - set(b["mask"]):
                b["mask"][key] = a["mask"][key]
            for key in set(b["mask"]) - set(a["mask"]):
                del b["mask"][key]
        if a != b:
            problems.append("psd-tools reads layer %r as %r, the source as %r" %
                            (after.name, b, a))
        problems += compare_vector_blocks(before, after, deep, through_profile)
    return problems


VECTOR_KEYS = (b"vmsk", b"vsms", b"SoCo", b"GdFl", b"PtFl", b"vscg", b"vstk", b"vogk")


def srgb_byte(linear):
    linear = min(max(linear, 0.0), 1.0)
    encoded = 12.92 * linear if linear <= 0.0031308 else 1.055 * linear ** (1 / 2.4) - 0.055
    return float(round(encoded * 255))


def colours_as_written(value, linear):
    """The data of a block with its colours as RGB numbers: a 32-bit source's (linear)
    encoded with the sRGB curve, its gray as that of white; the items an 8-bit rewrite adds
    (the interpolation method, the noise seed) left out."""
    if hasattr(value, "items"):
        kind = getattr(value, "classID", None)
        if kind == b"RGBC":
            return {k: srgb_byte(float(value[k]) / 255) if linear else float(value[k])
                    for k in (b"Rd  ", b"Grn ", b"Bl  ")}
        if kind == b"Grsc" and linear:
            gray = srgb_byte(1 - float(value[b"Gry "]) / 100)
            return {b"Rd  ": gray, b"Grn ": gray, b"Bl  ": gray}
        return {k: colours_as_written(v, linear) for k, v in value.items()
                if k not in (b"gradientsInterpolationMethod", b"noisePreSeed")}
    if hasattr(value, "__len__") and not isinstance(value, (str, bytes)):
        return [colours_as_written(v, linear) for v in value]
    return value


def profile_conversion(psd):
    """A CMYK or grayscale file's colours as RGB through its embedded profile, converted with
    Little CMS through Pillow as a reader that keeps colours converts them (relative
    colorimetric, black-point compensation, to sRGB; the ink fractions and the gray's white as
    bytes first); None for other files and for one without a profile."""
    mode = {4: "CMYK", 1: "L"}.get(int(psd.color_mode))
    profile = psd.image_resources.get_data(1039) if mode else None
    if not profile:
        return None
    # (Pillow before 10 names the intent and the flag otherwise.)
    intent = ImageCms.Intent.RELATIVE_COLORIMETRIC if hasattr(ImageCms, "Intent") \
        else ImageCms.INTENT_RELATIVE_COLORIMETRIC
    flags = ImageCms.Flags.BLACKPOINTCOMPENSATION if hasattr(ImageCms, "Flags") \
        else ImageCms.FLAGS["BLACKPOINTCOMPENSATION"]
    transform = ImageCms.buildTransform(
        ImageCms.ImageCmsProfile(io.BytesIO(profile)), ImageCms.createProfile("sRGB"), mode,
        "RGB", renderingIntent=intent, flags=flags)

    def convert(kind, value):
        if kind == b"Grsc":
            pixel = [round(255 * min(max(1 - float(value[b"Gry "]) / 100, 0), 1))]
        else:
            pixel = [round(255 * min(max(float(value[k]) / 100, 0), 1))
                     for k in (b"Cyn ", b"Mgnt", b"Ylw ", b"Blck")]
        image = Image.new(mode, (1, 1))
        image.putpixel((0, 0), tuple(pixel) if len(pixel) > 1 else pixel[0])
        return [float(c) for c in ImageCms.applyTransform(image, transform).getpixel((0, 0))]
    return convert


def basic_conversion(kind, value):
    """How the engine reads a CMYK or gray colour of an RGB file, which keeps no such profile."""
    if kind == b"Grsc":
        return [float(round(255 * min(max(1 - float(value[b"Gry "]) / 100, 0), 1)))] * 3
    ink = [min(max(float(value[k]) / 100, 0), 1) for k in (b"Cyn ", b"Mgnt", b"Ylw ", b"Blck")]
    return [float(round(255 * (1 - c) * (1 - ink[3]))) for c in ink[:3]]


def colours_as_rgb(value, convert):
    """The data of a block with its CMYK and gray colours as the RGB numbers `convert` gives,
    its RGB colours as they stand; the items an 8-bit rewrite adds left out."""
    if hasattr(value, "items"):
        kind = getattr(value, "classID", None)
        if kind in (b"Grsc", b"CMYC"):
            return dict(zip((b"Rd  ", b"Grn ", b"Bl  "), convert(kind, value)))
        if kind == b"RGBC":
            return {k: float(value[k]) for k in (b"Rd  ", b"Grn ", b"Bl  ")}
        return {k: colours_as_rgb(v, convert) for k, v in value.items()
                if k not in (b"gradientsInterpolationMethod", b"noisePreSeed")}
    if hasattr(value, "__len__") and not isinstance(value, (str, bytes)):
        return [colours_as_rgb(v, convert) for v in value]
    if hasattr(value, "typeID") and hasattr(value, "enum"):
        return (value.typeID, value.enum)  # psd-tools compares these by identity
    return value


def compare_vector_blocks(before, after, deep, through_profile):
    """Vector blocks of an unedited layer reach the file unchanged: psd-tools reads the same
    data from each of them in both files. A 32-bit source's fills and strokes hold
    linear-light colours, which the 8-bit file holds encoded; a CMYK or grayscale source's
    colours, which its profile converts, are held so that the engine reads them from the
    8-bit RGB file as the profile converts them."""
    def blocks(layer):
        out = {}
        for tag in layer._record.tagged_blocks.keys():
            key = tag.value if hasattr(tag, "value") else tag
            if key in VECTOR_KEYS and key not in out:
                out[key] = layer._record.tagged_blocks.get_data(tag)
        return out
    a, b = blocks(before), blocks(after)
    if deep:
        for key in (b"SoCo", b"GdFl", b"vstk"):
            if key in a and key in b:
                a[key] = colours_as_written(a[key], True)
                b[key] = colours_as_written(b[key], False)
    elif through_profile is not None:
        for key in (b"SoCo", b"GdFl", b"vstk", b"vscg"):
            if key in a and key in b:
                a[key] = colours_as_rgb(a[key], through_profile)
                b[key] = colours_as_rgb(b[key], basic_conversion)
    return ["psd-tools reads the %s block of layer %r differently" % (key.decode(), after.name)
            for key in a if key not in b or a[key] != b[key]]


def check_psd_tools(path, expected, ours):
    problems = []
    psd = PSDImage.open(path)
    layers = layers_of(psd)
    # psd-tools leaves characters beyond 16 bits as surrogate pairs.
    seen = [(l.name.encode("utf-16-le", "surrogatepass").decode("utf-16-le"), l.is_group(),
             l.width, l.height) for l in layers]
    wanted = [(l["name"], l["group"], l["w"], l["h"]) for l in expected["layers"]]
    if len(seen) != len(wanted):
        problems.append("psd-tools sees %d layers, we wrote %d" % (len(seen), len(wanted)))
    for got, want in zip(seen, wanted):
        # A layer without pixels of its own gets its size from its vector data in
        # psd-tools; only stored pixels are compared.
        sized = not want[1] and want[2] * want[3] > 0
        if got[0] != want[0] or got[1] != want[1] or (sized and got[2:] != want[2:]):
            problems.append("psd-tools sees layer %r, we wrote %r" % (got, want))
    source = PSDImage.open(expected["source"])
    source_layers = layers_of(source)
    if len(source_layers) == len(layers):
        problems += compare_records(source_layers, layers, source.depth == 32,
                                    profile_conversion(source))
    if ours is None:
        return problems
    image = psd.topil().convert("RGBA")
    if image.size != (expected["width"], expected["height"]):
        problems.append("psd-tools composite size %s" % (image.size,))
    else:
        worst = composite_differs(ours, image.tobytes())
        if worst > TOLERANCE:
            problems.append("psd-tools composite differs by %d" % worst)

    return problems


def check_image_magick(path, expected, ours):
    problems = []
    # ImageMagick lists the composite, then the layers that hold pixels.
    listing = subprocess.run([IDENTIFY, "-format", "%l|%w|%h\n", path], capture_output=True,
                             text=True)
    frames = [line.split("|") for line in listing.stdout.splitlines()]
    pixel_layers = [l for l in expected["layers"] if l["pixels"]]
    if listing.returncode != 0 or not frames:
        problems.append("ImageMagick cannot list the file: " + listing.stderr.strip())
    else:
        magick = [(f[0], int(f[1]), int(f[2])) for f in frames[1:]]
        wanted = [(l["name"], l["w"], l["h"]) for l in pixel_layers]
        if magick != wanted:
            problems.append("ImageMagick sees layers %r, we wrote %r" % (magick, wanted))
    merged = subprocess.run([CONVERT, path + "[0]", "-alpha", "on", "rgba:-"], capture_output=True)
    if merged.returncode != 0 or len(merged.stdout) != len(ours):
        problems.append("ImageMagick composite unreadable: " + merged.stderr.decode(errors="replace"))
    else:
        worst = composite_differs(ours, merged.stdout)
        if worst > TOLERANCE:
            problems.append("ImageMagick composite differs by %d" % worst)
    return problems


def main():
    directory = sys.argv[1]
    names = sorted(n for n in os.listdir(directory) if n.endswith((".psd", ".psb")))
    failed = 0
    for name in names:
        try:
            problems = check(directory, name)
        except Exception as error:  # a peer that cannot read the file at all
            problems = ["%s: %s" % (type(error).__name__, error)]
        for problem in problems:
            print("%s: %s" % (name, problem))
        failed += bool(problems)
    print("%d passed, %d failed" % (len(names) - failed, failed))
    return 1 if failed or not names else 0


if __name__ == "__main__":
    sys.exit(main())
