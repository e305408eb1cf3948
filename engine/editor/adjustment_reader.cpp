// Reading adjustment settings from a command.
#include "editor/adjustment_reader.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "editor/command_readers.h"
#include "editor/editor_failure.h"
#include "editor/selection_commands.h"

namespace kestro {
namespace {

// A rounded number of the member.
std::int32_t whole(const json& command, const char* key, double default_value, double min,
                   double max) {
  // The range is checked on the unrounded number. The bounds used in this file are whole, so
  // rounding a value inside them cannot leave them: 0.5 becomes 1 and -0.5 becomes -1.
  return std::int32_t(std::lround(number(command, key, default_value, min, max)));
}

std::vector<CurveControlPoint> curve_points(const json& command) {
  const std::vector<std::pair<double, double>> read = points(command, 2);
  // The count is checked before the coordinates, so a list that is too long fails with this
  // message even if a point in it is out of range too.
  if (read.size() > kMaxCurveControlPoints) fail("曲线最多 19 个控制点。");
  std::vector<CurveControlPoint> out;
  out.reserve(read.size());
  for (const auto& [x, y] : read) {
    // Tested on the doubles, before the conversion: 255.4 and -0.5 are refused here, while
    // truncating first would turn them into 255 and 0 and let them through.
    if (x < 0 || x > 255 || y < 0 || y > 255) fail("曲线坐标范围为 0–255。");
    // The conversion drops the fraction, unlike whole(): 127.9 becomes 127.
    out.push_back({std::int32_t(x), std::int32_t(y)});
  }
  return normalized_curve_control_points(std::move(out));
}

}  // namespace

AdjustmentSettings adjustment(const json& command) {
  const std::string kind = text(command, "kind", "brightness");
  // Each branch sets the kind and fills only its own record; the other records keep the values
  // they are constructed with.
  AdjustmentSettings settings;
  if (kind == "levels") {
    settings.kind = AdjustmentKind::levels;
    LevelsRecord& master = settings.levels.master;
    master.black_input = whole(command, "black", 0, 0, 254);
    // Black must be read first, because it sets the lower bound of white: with black at 100, white
    // may be 101 to 255. Black stops at 254 so that this range always holds at least one value.
    master.white_input = whole(command, "white", 255, master.black_input + 1, 255);
    master.gamma_percent = whole(command, "gammaPercent", 100, 10, 999);
  } else if (kind == "curves") {
    settings.kind = AdjustmentKind::curves;
    settings.curves.composite = curve_points(command);
  } else if (kind == "hueSaturation" || kind == "saturation") {
    settings.kind = AdjustmentKind::hue_saturation;
    // Read even when "saturation" is given, so an out-of-range "amount" fails the command either
    // way. It stays a double because whole() rounds it when it serves as the default: 40.5 gives a
    // saturation of 41.
    const double amount = number(command, "amount", 0, -100, 100);
    settings.hue_saturation.saturation_delta = whole(command, "saturation", amount, -100, 100);
    settings.hue_saturation.hue_shift = whole(command, "hue", 0, -180, 180);
    settings.hue_saturation.lightness_delta = whole(command, "lightness", 0, -100, 100);
  } else if (kind == "colorBalance") {
    settings.kind = AdjustmentKind::color_balance;
    settings.color_balance.cyan_red = whole(command, "cyanRed", 0, -100, 100);
    settings.color_balance.magenta_green = whole(command, "magentaGreen", 0, -100, 100);
    settings.color_balance.yellow_blue = whole(command, "yellowBlue", 0, -100, 100);
  } else if (kind == "invert") {
    settings.kind = AdjustmentKind::invert;
  } else if (kind == "posterize") {
    settings.kind = AdjustmentKind::posterize;
    settings.posterize.levels = whole(command, "levels", 4, 2, 255);
  } else if (kind == "threshold") {
    settings.kind = AdjustmentKind::threshold;
    settings.threshold.level = whole(command, "level", 128, 1, 255);
  } else if (kind == "brightness" || kind == "contrast" || kind == "brightnessContrast") {
    settings.kind = AdjustmentKind::brightness_contrast;
    // "amount" is read only for the kind that names a single value, each with its own range: -120
    // is accepted for "brightness" but not for "contrast". For "brightnessContrast" it is ignored
    // and both defaults are 0.
    const double brightness = kind == "brightness" ? number(command, "amount", 0, -150, 150) : 0;
    const double contrast = kind == "contrast" ? number(command, "amount", 0, -50, 100) : 0;
    settings.brightness_contrast.brightness = whole(command, "brightness", brightness, -150, 150);
    settings.brightness_contrast.contrast = whole(command, "contrast", contrast, -50, 100);
  } else {
    fail("暂不支持该调整类型。");
  }
  return settings;
}

}  // namespace kestro
