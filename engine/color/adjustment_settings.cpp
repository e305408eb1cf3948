// Clamps, canonical curves and kind names of the adjustment settings.
#include "color/adjustment_settings.h"

#include <algorithm>
#include <cstddef>

namespace kestro {

namespace {

// Brings adjustment values into their permitted ranges and translates between kinds and their
// names. The setters clamp or normalise before storing, and the levels getters clamp again because
// the members are public and may hold raw values. Curve lists pass through one normalising routine
// that makes them sorted, free of duplicate inputs and bounded in length. One table serves the
// name lookups in both directions. The only shared state is that table and a constant identity
// curve, so calls need no particular order.
struct KindName {
  AdjustmentKind kind;
  const char* key;
  const char* display_name;
};

// Lookups compare the kind or key, so the order of entries does not matter. The keys are written
// into layer metadata, and changing one would leave layers stored under the old key unrecognised.
constexpr KindName kKindNames[] = {
    {AdjustmentKind::levels, "levels", "Levels"},
    {AdjustmentKind::curves, "curves", "Curves"},
    {AdjustmentKind::hue_saturation, "hue_saturation", "Hue/Saturation"},
    {AdjustmentKind::color_balance, "color_balance", "Color Balance"},
    {AdjustmentKind::invert, "invert", "Invert"},
    {AdjustmentKind::posterize, "posterize", "Posterize"},
    {AdjustmentKind::threshold, "threshold", "Threshold"},
    {AdjustmentKind::brightness_contrast, "brightness_contrast", "Brightness/Contrast"},
};

// Null results for a number cast to the enum that matches no entry; the callers then supply a
// fallback name.
const KindName* find_kind(AdjustmentKind kind) {
  for (const KindName& entry : kKindNames) {
    if (entry.kind == kind) {
      return &entry;
    }
  }
  return nullptr;
}

// Null for an unknown value is what lets set_curve_points_for_channel store nothing.
std::vector<CurveControlPoint>* curve_for_channel(CurvesAdjustment& curves,
                                                  CurvesChannel channel) {
  switch (channel) {
    case CurvesChannel::composite:
      return &curves.composite;
    case CurvesChannel::red:
      return &curves.red;
    case CurvesChannel::green:
      return &curves.green;
    case CurvesChannel::blue:
      return &curves.blue;
  }
  return nullptr;
}

// The record a channel value names, or null for an unknown value; const follows the argument.
template <typename Levels>
auto levels_for_channel(Levels& levels, LevelsChannel channel) -> decltype(&levels.master) {
  switch (channel) {
    case LevelsChannel::rgb:
      return &levels.master;
    case LevelsChannel::red:
      return &levels.red;
    case LevelsChannel::green:
      return &levels.green;
    case LevelsChannel::blue:
      return &levels.blue;
  }
  return nullptr;
}

// A function-local constant, so that settings made during static initialisation of
// other files find it built.
const std::vector<CurveControlPoint>& identity_curve() {
  static const std::vector<CurveControlPoint> curve{{0, 0}, {255, 255}};
  return curve;
}

}  // namespace

// The shared identity is copied into each member, so changing one curve does not affect the
// others.
CurvesAdjustment::CurvesAdjustment()
    : composite(identity_curve()),
      red(identity_curve()),
      green(identity_curve()),
      blue(identity_curve()) {}

LevelsRecord clamp_levels_record(LevelsRecord record) {
  // Black stops at 254 to leave room for a white input above it, and it is settled first because
  // the next step compares against it. Black 300 with white 200 becomes 254 and 255, so the input
  // span is at least 1.
  record.black_input = std::clamp(record.black_input, 0, 254);
  record.white_input = record.white_input <= record.black_input
                           ? record.black_input + 1
                           : std::min(record.white_input, 255);
  record.gamma_percent = std::clamp(record.gamma_percent, 10, 999);
  record.black_output = std::clamp(record.black_output, 0, 255);
  // Unlike the inputs, the outputs may be equal: black 200 with white 150 gives 200 for both.
  record.white_output = record.white_output < record.black_output
                            ? record.black_output
                            : std::min(record.white_output, 255);
  return record;
}

// The master may hold raw values, since adjustment_settings_from_layer stores it as read, so it is
// clamped on the way out.
LevelsRecord levels_master_record(const LevelsAdjustment& levels) {
  return clamp_levels_record(levels.master);
}

void set_levels_master_record(LevelsAdjustment& levels, LevelsRecord record) {
  levels.master = clamp_levels_record(record);
}

LevelsRecord levels_record_for_channel(const LevelsAdjustment& levels, LevelsChannel channel) {
  const LevelsRecord* record = levels_for_channel(levels, channel);
  return record != nullptr ? clamp_levels_record(*record) : LevelsRecord{};
}

void set_levels_record_for_channel(LevelsAdjustment& levels, LevelsChannel channel,
                                   LevelsRecord record) {
  if (LevelsRecord* target = levels_for_channel(levels, channel)) {
    *target = clamp_levels_record(record);
  }
}

std::vector<CurveControlPoint> normalized_curve_control_points(
    std::vector<CurveControlPoint> points) {
  // Clamping comes before sorting because it can create duplicates: inputs 255 and 300 both end up
  // at 255 and must be merged below.
  for (CurveControlPoint& point : points) {
    point.input = std::clamp(point.input, 0, 255);
    point.output = std::clamp(point.output, 0, 255);
  }
  // Stability keeps equal inputs in their given order, which the overwrite below relies on to let
  // the last one win: (10, 5) followed by (10, 9) leaves (10, 9).
  std::stable_sort(points.begin(), points.end(),
                   [](const CurveControlPoint& a, const CurveControlPoint& b) {
                     return a.input < b.input;
                   });
  std::vector<CurveControlPoint> kept;
  kept.reserve(points.size());
  for (const CurveControlPoint& point : points) {
    if (!kept.empty() && kept.back().input == point.input) {
      kept.back() = point;
    } else {
      kept.push_back(point);
    }
  }
  if (kept.empty()) {
    return identity_curve();
  }
  if (kept.size() == 1) {
    // A lone point gets a partner at one end. At input 255 that is (0, 0) in front; otherwise it
    // is (255, 255) behind, so (128, 200) gains no point at 0.
    if (kept.front().input == 255) {
      kept.insert(kept.begin(), CurveControlPoint{0, 0});
    } else {
      kept.push_back({255, 255});
    }
    return kept;
  }
  if (kept.size() <= kMaxCurveControlPoints) {
    return kept;
  }
  // Thin to 19 points spread evenly over the list, keeping both ends.
  const std::size_t n = kept.size();
  std::vector<CurveControlPoint> thinned;
  thinned.reserve(kMaxCurveControlPoints);
  thinned.push_back(kept.front());
  for (std::size_t k = 1; k <= 17; ++k) {
    // Adding 9 before dividing by 18 rounds to the nearest index. With n = 20, k = 8 gives 8 and k
    // = 9 gives 10, so index 9 is the one dropped. As n is at least 20 here, the step exceeds 1
    // and no index repeats.
    thinned.push_back(kept[(k * (n - 1) + 9) / 18]);
  }
  thinned.push_back(kept.back());
  return thinned;
}

const std::vector<CurveControlPoint>& curve_points_for_channel(const CurvesAdjustment& curves,
                                                               CurvesChannel channel) {
  // The result refers into curves and lives only as long as it does. An unknown channel reads the
  // composite, although the setter ignores such a value.
  switch (channel) {
    case CurvesChannel::red:
      return curves.red;
    case CurvesChannel::green:
      return curves.green;
    case CurvesChannel::blue:
      return curves.blue;
    case CurvesChannel::composite:
      break;
  }
  return curves.composite;
}

void set_curve_points_for_channel(CurvesAdjustment& curves, CurvesChannel channel,
                                  std::vector<CurveControlPoint> points) {
  if (std::vector<CurveControlPoint>* target = curve_for_channel(curves, channel)) {
    *target = normalized_curve_control_points(std::move(points));
  }
}

CurvesAdjustment curves_adjustment_from_legacy_outputs(int shadow, int midtone, int highlight) {
  CurvesAdjustment curves;
  // The inputs 0, 128 and 255 are the positions configure_adjustment_layer samples, so the two
  // places must change together.
  curves.composite = normalized_curve_control_points({{0, std::clamp(shadow, 0, 255)},
                                                      {128, std::clamp(midtone, 0, 255)},
                                                      {255, std::clamp(highlight, 0, 255)}});
  return curves;
}

BrightnessContrastAdjustment clamp_brightness_contrast(BrightnessContrastAdjustment value) {
  // The ranges depend on the mode, so values need clamping again after it changes: brightness 140
  // fits modern mode but becomes 100 in legacy mode.
  if (value.use_legacy) {
    value.brightness = std::clamp(value.brightness, -100, 100);
    value.contrast = std::clamp(value.contrast, -100, 100);
  } else {
    value.brightness = std::clamp(value.brightness, -150, 150);
    value.contrast = std::clamp(value.contrast, -50, 100);
  }
  return value;
}

std::string adjustment_kind_key(AdjustmentKind kind) {
  const KindName* entry = find_kind(kind);
  // The fallback is itself a valid key, so an unknown kind written to a layer reads back as
  // levels.
  return entry != nullptr ? entry->key : "levels";
}

std::string adjustment_display_name(AdjustmentKind kind) {
  const KindName* entry = find_kind(kind);
  return entry != nullptr ? entry->display_name : "Adjustment";
}

std::optional<AdjustmentKind> adjustment_kind_from_key(std::string_view key) {
  for (const KindName& entry : kKindNames) {
    // Comparing with a string_view compares the characters, not the pointers.
    if (key == entry.key) {
      return entry.kind;
    }
  }
  return std::nullopt;
}

}  // namespace kestro
