#!/usr/bin/python3
"""Prints the type-tool data that psd-tools reads from PSD/PSB files, for the text corpus test.

Usage: psdtools_text_layers.py FILE...
For each file, in layer-record order, one block per record with a 'TySh' block:

  FILE <path>                      (FAILED <path> when psd-tools cannot open it)
  LAYER <text as hex UTF-8, CR line breaks, NULs stripped>
  TRANSFORM <xx> <xy> <yx> <yy> <tx> <ty>
  BOUNDS <left> <top> <right> <bottom>     (the text descriptor's "bounds")
  JUSTIFICATION <n>                        (the first paragraph run's)
  BOX <width> <height>                     (paragraph text only, from the shape's box bounds: the
                                           width as it is, the height rounded)
  RUN <length> <font name as hex> <size or -> <r> <g> <b> <faux bold> <faux italic> <font in effect as hex>
      (colour "- - -" when absent; faux flags 1 or 0; the font in effect is the run's own or,
      without one, the normal style sheet's)

Numbers are written with repr, so they read back exactly.
"""
import math
import sys
import warnings

from psd_tools import PSDImage
from psd_tools.constants import Tag

warnings.simplefilter("ignore")


def hexed(text):
    return text.encode("utf-8").hex() or "-"


def value(node, key, default=None):
    try:
        return node[key]
    except (KeyError, TypeError, IndexError):
        return default


def colour(sheet):
    fill = value(sheet, "FillColor")
    values = value(fill, "Values")
    if values is None or len(values) < 4:
        return "- - -"
    parts = [float(v) for v in values[1:4]]
    if all(p <= 1 for p in parts):
        parts = [p * 255 for p in parts]
    return " ".join(str(min(255, max(0, int(p + 0.5)))) for p in parts)


def describe(setting):
    lines = []
    text = setting.text_data[b"Txt "].value.rstrip("\x00")
    lines.append("LAYER " + hexed(text))
    lines.append("TRANSFORM " + " ".join(repr(float(v)) for v in setting.transform))
    bounds = setting.text_data.get(b"bounds")
    numbers = [float(bounds[k].value) for k in (b"Left", b"Top ", b"Rght", b"Btom")] if bounds else [0] * 4
    lines.append("BOUNDS " + " ".join(repr(v) for v in numbers))
    engine = setting.text_data[b"EngineData"].value
    engine_dict = value(engine, "EngineDict")
    paragraphs = value(value(engine_dict, "ParagraphRun"), "RunArray") or []
    first = value(value(value(paragraphs[0], "ParagraphSheet") if paragraphs else None, "Properties"), "Justification", 0)
    lines.append("JUSTIFICATION %d" % int(first))
    shapes = value(value(value(engine_dict, "Rendered"), "Shapes"), "Children") or []
    photoshop = value(value(shapes[0], "Cookie"), "Photoshop") if shapes else None
    if value(photoshop, "ShapeType") == 1 and value(photoshop, "BoxBounds") is not None:
        box = [float(v) for v in photoshop["BoxBounds"]]
        lines.append("BOX %r %d" % (box[2] - box[0], math.floor(box[3] - box[1] + 0.5)))
    resources = value(engine, "ResourceDict")
    fonts = value(resources, "FontSet") or []
    sheets = value(resources, "StyleSheetSet") or []
    normal_index = int(value(resources, "TheNormalStyleSheet", 0) or 0)
    normal = value(value(sheets[normal_index], "StyleSheetData") if 0 <= normal_index < len(sheets) else None,
                   "Font")

    def font_name(index):
        if index is None or not 0 <= int(index) < len(fonts):
            return ""
        return getattr(value(fonts[int(index)], "Name"), "value", "").rstrip("\x00")

    style_run = value(engine_dict, "StyleRun")
    for length, run in zip(value(style_run, "RunLengthArray") or [], value(style_run, "RunArray") or []):
        sheet = value(value(run, "StyleSheet"), "StyleSheetData")
        font = value(sheet, "Font")
        name = font_name(font)
        size = value(sheet, "FontSize")
        flags = ["1" if value(sheet, key) == True else "0" for key in ("FauxBold", "FauxItalic")]  # noqa: E712
        lines.append("RUN %d %s %s %s %s %s" % (int(length), hexed(name), "-" if size is None else repr(float(size)),
                                               colour(sheet), " ".join(flags),
                                               hexed(font_name(normal if font is None else font))))
    return lines


def main(paths):
    for path in paths:
        try:
            psd = PSDImage.open(path)
            records = psd._record.layer_and_mask_information.layer_info.layer_records
        except Exception:
            print("FAILED " + path)
            continue
        print("FILE " + path)
        for record in records:
            setting = record.tagged_blocks.get_data(Tag.TYPE_TOOL_OBJECT_SETTING) if record.tagged_blocks else None
            if setting is not None:
                print("\n".join(describe(setting)))


if __name__ == "__main__":
    main(sys.argv[1:])
