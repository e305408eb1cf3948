// Adjustment settings read from a command, as "adjust", "add_adjustment" and
// "set_adjustment" take them.
#pragma once

#include "color/adjustment_settings.h"
#include "editor/command_json.h"

namespace kestro {

// The settings of the command's "kind" ("brightness" by default): "levels" ("black",
// "white", "gammaPercent"), "curves" ("points": 2..19 of {"x", "y"} in 0..255, truncated),
// "hueSaturation" and "saturation" ("saturation", defaulting to "amount"; "hue",
// "lightness"), "colorBalance" ("cyanRed", "magentaGreen", "yellowBlue"), "invert",
// "posterize" ("levels"), "threshold" ("level"), and "brightness", "contrast" and
// "brightnessContrast" ("brightness" and "contrast", the one the kind names defaulting to
// "amount"). Numbers are rounded half away from zero; everything else keeps its default.
// Fails with "暂不支持该调整类型。" for other kinds, the curve messages, the points reader's
// message and "参数超出范围：" + key.
AdjustmentSettings adjustment(const json& command);

}  // namespace kestro
