// The settings of the eight adjustment kinds, their defaults, clamps and kind names.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {

enum class AdjustmentKind : std::int32_t {
  levels = 0,
  curves = 1,
  hue_saturation = 2,
  color_balance = 3,
  invert = 4,
  posterize = 5,
  threshold = 6,
  brightness_contrast = 7,
};

// Levels
// ======

// One levels mapping; the defaults are the identity. gamma_percent 100 is a straight line.
struct LevelsRecord {
  std::int32_t black_input = 0;
  std::int32_t white_input = 255;
  std::int32_t gamma_percent = 100;
  std::int32_t black_output = 0;
  std::int32_t white_output = 255;
  friend bool operator==(const LevelsRecord&, const LevelsRecord&) = default;
};

enum class LevelsChannel : std::int32_t { rgb = 0, red = 1, green = 2, blue = 3 };

struct LevelsAdjustment {
  LevelsRecord master;
  // Which record the user edits last; kept and persisted, not used by the colour maths.
  LevelsChannel channel = LevelsChannel::rgb;
  LevelsRecord red;
  LevelsRecord green;
  LevelsRecord blue;
  friend bool operator==(const LevelsAdjustment&, const LevelsAdjustment&) = default;
};

// Black input 0..254; white input above black input and at most 255; gamma 10..999;
// black output 0..255; white output at least black output and at most 255.
LevelsRecord clamp_levels_record(LevelsRecord record);
LevelsRecord levels_master_record(const LevelsAdjustment& levels);
void set_levels_master_record(LevelsAdjustment& levels, LevelsRecord record);
// rgb gives the master record; an unknown channel value gives the identity. Clamped.
LevelsRecord levels_record_for_channel(const LevelsAdjustment& levels, LevelsChannel channel);
// Stores the clamped record; an unknown channel value stores nothing.
void set_levels_record_for_channel(LevelsAdjustment& levels, LevelsChannel channel,
                                   LevelsRecord record);

// Curves
// ======

struct CurveControlPoint {
  std::int32_t input = 0;
  std::int32_t output = 0;
  friend bool operator==(const CurveControlPoint&, const CurveControlPoint&) = default;
};

enum class CurvesChannel : std::int32_t { composite = 0, red = 1, green = 2, blue = 3 };

// Four curves applied channel curve first, then composite. Curves stored through
// set_curve_points_for_channel are in canonical form.
struct CurvesAdjustment {
  // Every curve the identity: (0, 0), (255, 255).
  CurvesAdjustment();

  std::vector<CurveControlPoint> composite;
  std::vector<CurveControlPoint> red;
  std::vector<CurveControlPoint> green;
  std::vector<CurveControlPoint> blue;
  // Equal when all four curves hold the same points in the same order.
  friend bool operator==(const CurvesAdjustment&, const CurvesAdjustment&) = default;
};

inline constexpr std::size_t kMaxCurveControlPoints = 19;

// Canonical form: values clamped to 0..255, sorted by input (stable; of equal inputs
// the last wins), completed to at least two points and thinned to at most 19.
std::vector<CurveControlPoint> normalized_curve_control_points(
    std::vector<CurveControlPoint> points);
// red, green and blue give their curve; composite and any other value the composite.
const std::vector<CurveControlPoint>& curve_points_for_channel(const CurvesAdjustment& curves,
                                                               CurvesChannel channel);
// Stores the canonical form; an unknown channel value stores nothing.
void set_curve_points_for_channel(CurvesAdjustment& curves, CurvesChannel channel,
                                  std::vector<CurveControlPoint> points);
// Identity curves except the composite: (0, shadow), (128, midtone), (255, highlight).
CurvesAdjustment curves_adjustment_from_legacy_outputs(int shadow, int midtone, int highlight);

// Hue/saturation
// ==============

// One hue band: it acts fully between limits[1] and limits[2] (degrees, along the hue
// circle) and fades to nothing toward limits[0] and limits[3].
struct HueSaturationBand {
  std::array<std::int32_t, 4> limits{};
  std::int32_t hue = 0;
  std::int32_t saturation = 0;
  std::int32_t lightness = 0;
  friend bool operator==(const HueSaturationBand&, const HueSaturationBand&) = default;
};

using HueSaturationBands = std::array<HueSaturationBand, 6>;

// Reds, yellows, greens, cyans, blues and magentas, all deltas 0.
constexpr HueSaturationBands default_hue_saturation_bands() {
  return {{{{315, 345, 15, 45}},
           {{15, 45, 75, 105}},
           {{75, 105, 135, 165}},
           {{135, 165, 195, 225}},
           {{195, 225, 255, 285}},
           {{255, 285, 315, 345}}}};
}

struct HueSaturationAdjustment {
  std::int32_t hue_shift = 0;         // degrees, -180..180
  std::int32_t saturation_delta = 0;  // -100..100
  std::int32_t lightness_delta = 0;   // -100..100
  bool colorize = false;
  std::int32_t colorize_hue = 0;          // 0..359
  std::int32_t colorize_saturation = 25;  // 0..100
  std::int32_t colorize_lightness = 0;    // -100..100
  HueSaturationBands bands = default_hue_saturation_bands();
  friend bool operator==(const HueSaturationAdjustment&, const HueSaturationAdjustment&) = default;
};

// The other kinds
// ===============

struct ColorBalanceAdjustment {
  std::int32_t cyan_red = 0;       // -100..100
  std::int32_t magenta_green = 0;  // -100..100
  std::int32_t yellow_blue = 0;    // -100..100
  friend bool operator==(const ColorBalanceAdjustment&, const ColorBalanceAdjustment&) = default;
};

struct PosterizeAdjustment {
  std::int32_t levels = 4;  // 2..255
  friend bool operator==(const PosterizeAdjustment&, const PosterizeAdjustment&) = default;
};

struct ThresholdAdjustment {
  std::int32_t level = 128;  // 1..255
  friend bool operator==(const ThresholdAdjustment&, const ThresholdAdjustment&) = default;
};

struct BrightnessContrastAdjustment {
  std::int32_t brightness = 0;
  std::int32_t contrast = 0;
  bool use_legacy = false;
  friend bool operator==(const BrightnessContrastAdjustment&,
                         const BrightnessContrastAdjustment&) = default;
};

// Legacy: both -100..100. Modern: brightness -150..150, contrast -50..100.
BrightnessContrastAdjustment clamp_brightness_contrast(BrightnessContrastAdjustment value);

// The settings of every kind at once; kind selects the one in force.
struct AdjustmentSettings {
  AdjustmentKind kind = AdjustmentKind::levels;
  LevelsAdjustment levels;
  CurvesAdjustment curves;
  HueSaturationAdjustment hue_saturation;
  ColorBalanceAdjustment color_balance;
  PosterizeAdjustment posterize;
  ThresholdAdjustment threshold;
  BrightnessContrastAdjustment brightness_contrast;
  friend bool operator==(const AdjustmentSettings&, const AdjustmentSettings&) = default;
};

// Kind names
// ==========

// "levels", "curves", "hue_saturation", "color_balance", "invert", "posterize",
// "threshold", "brightness_contrast"; "levels" for an unknown value.
std::string adjustment_kind_key(AdjustmentKind kind);
// "Levels", "Curves", "Hue/Saturation", ...; "Adjustment" for an unknown value.
std::string adjustment_display_name(AdjustmentKind kind);
// Exact, case-sensitive match of the eight keys.
std::optional<AdjustmentKind> adjustment_kind_from_key(std::string_view key);

}  // namespace kestro
