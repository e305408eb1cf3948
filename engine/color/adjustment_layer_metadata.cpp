// Reading and writing adjustment settings as "kestro.adjustment." layer metadata.
#include "color/adjustment_layer_metadata.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>
#include <string_view>
#include <vector>

#include "color/curve_lut.h"

namespace kestro {

namespace {

// Turns a full set of adjustment settings into string entries in a layer's metadata and back.
// Reading begins with the type key and gives up at once if it names no known kind; after that a
// missing or unreadable entry falls back to a default or, for the curves, to three older output
// numbers. Writing covers the settings of all kinds and stores numbers as decimal text. Both
// directions share the key tables, whose order has to match the order of the member pointers used
// beside them. Nothing is kept between calls, since the state lives in the layer.
constexpr std::string_view kPrefix = "kestro.adjustment.";

// Names elsewhere are written without the prefix: key_of("type") gives "kestro.adjustment.type".
// Reads, writes and erases all build their keys here, so they cannot drift apart.
std::string key_of(std::string_view name) {
  std::string key(kPrefix);
  key += name;
  return key;
}

// Metadata values
// ===============

// A whole decimal int32: an optional minus sign and digits, nothing else. Parsed with
// std::from_chars, so the host's locale plays no part.
std::optional<int> parse_int(std::string_view text) {
  int value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  const auto [end, error] = std::from_chars(first, last, value);
  // from_chars stops at the first character it cannot use and reports success, so the end check is
  // what rejects "12px" or "12.5". A value too large for int, such as "3000000000", comes back as
  // an error.
  if (text.empty() || error != std::errc() || end != last) {
    return std::nullopt;
  }
  return value;
}

// The pointer refers to the string inside the layer, so use it before that entry is changed or
// removed. Null means the key is absent; an entry with empty text gives a non-null pointer.
const std::string* metadata_value(const Layer& layer, const std::string& key) {
  const auto& metadata = layer.metadata();
  const auto found = metadata.find(key);
  return found == metadata.end() ? nullptr : &found->second;
}

// An absent key and unreadable text both give the fallback. The range is not checked, so callers
// clamp where they need to.
int metadata_int_or(const Layer& layer, std::string_view name, int fallback) {
  const std::string* value = metadata_value(layer, key_of(name));
  if (value == nullptr) {
    return fallback;
  }
  return parse_int(*value).value_or(fallback);
}

// The view refers to the stored string or to the caller's fallback, and must not outlive either.
std::string_view metadata_string_or(const Layer& layer, std::string_view name,
                                    std::string_view fallback) {
  const std::string* value = metadata_value(layer, key_of(name));
  return value == nullptr ? fallback : std::string_view(*value);
}

// An existing entry is overwritten, so configuring a layer again replaces its earlier values.
void set_metadata_string(Layer& layer, std::string_view name, std::string value) {
  layer.metadata()[key_of(name)] = std::move(value);
}

// to_string writes an optional minus sign and digits, the form parse_int accepts, so a value
// survives the round trip.
void set_metadata_int(Layer& layer, std::string_view name, int value) {
  set_metadata_string(layer, name, std::to_string(value));
}

// Curve text
// ==========

// "input:output" pairs of the canonical points joined by ";", e.g. "0:0;255:255".
std::string serialize_curve_control_points(const std::vector<CurveControlPoint>& points) {
  std::string text;
  // Normalising first yields 2 to 19 points with strictly rising inputs, which is what
  // parse_curve_control_points demands. An empty list is therefore written as the identity,
  // "0:0;255:255".
  for (const CurveControlPoint& point : normalized_curve_control_points(points)) {
    if (!text.empty()) {
      text += ';';
    }
    text += std::to_string(point.input);
    text += ':';
    text += std::to_string(point.output);
  }
  return text;
}

// Empty parts are kept, so n separators give n + 1 parts: "1;;2" gives "1", "" and "2", and an
// empty text gives one empty part. The parts are views into text and must not outlive its
// characters.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Accepts 2..19 "input:output" pairs of values 0..255 with strictly rising inputs and no
// trailing separator; anything else gives no curve.
std::optional<std::vector<CurveControlPoint>> parse_curve_control_points(std::string_view text) {
  if (text.empty() || text.back() == ';') {
    return std::nullopt;
  }
  const std::vector<std::string_view> segments = split(text, ';');
  if (segments.size() < 2 || segments.size() > kMaxCurveControlPoints) {
    return std::nullopt;
  }
  std::vector<CurveControlPoint> points;
  for (std::string_view segment : segments) {
    const std::vector<std::string_view> sides = split(segment, ':');
    // "10" splits into one side and "10:20:30" into three; either one rejects the whole curve.
    if (sides.size() != 2) {
      return std::nullopt;
    }
    const std::optional<int> input = parse_int(sides[0]);
    const std::optional<int> output = parse_int(sides[1]);
    if (!input || !output || *input < 0 || *input > 255 || *output < 0 || *output > 255) {
      return std::nullopt;
    }
    // Equal inputs are refused as well, so an accepted list is already canonical and is stored
    // without normalising. "0:0;128:140;128:150" fails at its third pair.
    if (!points.empty() && *input <= points.back().input) {
      return std::nullopt;
    }
    points.push_back({*input, *output});
  }
  return points;
}

// Band text
// =========

// Seven ints joined by ";" (limits, hue, saturation, lightness); one final ";" is
// tolerated. Limits are reduced into 0..359 and the deltas clamped.
std::optional<HueSaturationBand> parse_band(std::string_view text) {
  // One separator is removed, not a run of them: seven values followed by ";;" still split into
  // eight fields and are rejected.
  if (!text.empty() && text.back() == ';') {
    text.remove_suffix(1);
  }
  const std::vector<std::string_view> fields = split(text, ';');
  if (fields.size() != 7) {
    return std::nullopt;
  }
  std::array<int, 7> values{};
  for (std::size_t i = 0; i < 7; ++i) {
    const std::optional<int> value = parse_int(fields[i]);
    // A single bad field rejects the band, so the caller gets either seven parsed values or
    // nothing.
    if (!value) {
      return std::nullopt;
    }
    values[i] = *value;
  }
  HueSaturationBand band;
  for (std::size_t i = 0; i < 4; ++i) {
    // The remainder takes the sign of the dividend, hence the correction: -30 stays -30 and
    // becomes 330, 725 becomes 5 and 360 becomes 0.
    const int reduced = values[i] % 360;
    band.limits[i] = reduced < 0 ? reduced + 360 : reduced;
  }
  band.hue = std::clamp(values[4], -180, 180);
  band.saturation = std::clamp(values[5], -100, 100);
  band.lightness = std::clamp(values[6], -100, 100);
  return band;
}

// The field order is the one parse_band reads. Values are written as they are and brought into
// range on reading. The default first band gives "315;345;15;45;0;0;0".
std::string serialize_band(const HueSaturationBand& band) {
  std::string text;
  for (int value : {band.limits[0], band.limits[1], band.limits[2], band.limits[3], band.hue,
                    band.saturation, band.lightness}) {
    if (!text.empty()) {
      text += ';';
    }
    text += std::to_string(value);
  }
  return text;
}

// Key tables
// ==========

constexpr std::array<std::string_view, 5> kLevelsFields{
    "black_input", "white_input", "gamma_percent", "black_output", "white_output"};
// The position is the numeric LevelsChannel value, red being 1. Reading casts the index to the
// enum and writing casts the enum to the index, so the two orders must stay equal.
constexpr std::array<std::string_view, 4> kLevelsChannelNames{"rgb", "red", "green", "blue"};
// Same order as curves_of and the pointer array in configure_adjustment_layer; a mismatch would
// store a curve under another channel's key.
constexpr std::array<std::string_view, 4> kCurvePointKeys{
    "curves.rgb.points", "curves.red.points", "curves.green.points", "curves.blue.points"};

// The pointers follow the order of kLevelsFields and refer into r, so they are valid as long as r
// is.
std::array<std::int32_t*, 5> fields_of(LevelsRecord& r) {
  return {&r.black_input, &r.white_input, &r.gamma_percent, &r.black_output, &r.white_output};
}

// The record starts as the identity and each field's current value serves as its own fallback, so
// a missing key leaves the default. With prefix "levels.red." the third key is
// "kestro.adjustment.levels.red.gamma_percent". Clamping is left to the caller.
LevelsRecord read_levels_record(const Layer& layer, std::string_view prefix) {
  LevelsRecord record;
  const auto fields = fields_of(record);
  for (std::size_t i = 0; i < kLevelsFields.size(); ++i) {
    std::string name(prefix);
    name += kLevelsFields[i];
    *fields[i] = metadata_int_or(layer, name, *fields[i]);
  }
  return record;
}

// The record is a copy, so clamping here does not alter the caller's settings.
void write_levels_record(Layer& layer, std::string_view prefix, LevelsRecord record) {
  record = clamp_levels_record(record);
  const auto fields = fields_of(record);
  for (std::size_t i = 0; i < kLevelsFields.size(); ++i) {
    std::string name(prefix);
    name += kLevelsFields[i];
    set_metadata_int(layer, name, *fields[i]);
  }
}

// Gives writable pointers, in the order of kCurvePointKeys, so that the reader can fill the curves
// by index.
std::array<std::vector<CurveControlPoint>*, 4> curves_of(CurvesAdjustment& curves) {
  return {&curves.composite, &curves.red, &curves.green, &curves.blue};
}

// The index is the band's place in HueSaturationBands, so reordering the bands would change what
// stored keys mean.
std::string band_name(std::size_t index) {
  return "hue_saturation.band." + std::to_string(index);
}

}  // namespace

// The layer's own kind is not tested here; layer_is_adjustment adds that test.
std::optional<AdjustmentSettings> adjustment_settings_from_layer(const Layer& layer) {
  const std::string* type = metadata_value(layer, key_of("type"));
  const std::optional<AdjustmentKind> kind =
      type != nullptr ? adjustment_kind_from_key(*type) : std::nullopt;
  if (!kind) {
    return std::nullopt;
  }
  // Members start at their defaults, which is what remains when a band text is invalid or a
  // channel name is unknown.
  AdjustmentSettings s;
  s.kind = *kind;

  // The master record is kept as read; the channel records are clamped.
  s.levels.master = read_levels_record(layer, "levels.");
  const std::string_view channel = metadata_string_or(layer, "levels.channel", "rgb");
  for (std::size_t i = 0; i < kLevelsChannelNames.size(); ++i) {
    if (channel == kLevelsChannelNames[i]) {
      s.levels.channel = static_cast<LevelsChannel>(i);
    }
  }
  s.levels.red = clamp_levels_record(read_levels_record(layer, "levels.red."));
  s.levels.green = clamp_levels_record(read_levels_record(layer, "levels.green."));
  s.levels.blue = clamp_levels_record(read_levels_record(layer, "levels.blue."));

  // Curves: the legacy outputs, replaced by the four point texts when all four are valid.
  s.curves = curves_adjustment_from_legacy_outputs(
      metadata_int_or(layer, "curves.shadow_output", 0),
      metadata_int_or(layer, "curves.midtone_output", 128),
      metadata_int_or(layer, "curves.highlight_output", 255));
  // The texts are parsed into a separate object so that a bad one cannot leave s.curves half
  // replaced. With a valid rgb text but no green text, the loop stops at green and the curves from
  // the legacy outputs stay.
  CurvesAdjustment parsed;
  bool all_parsed = true;
  const auto parsed_curves = curves_of(parsed);
  for (std::size_t i = 0; i < kCurvePointKeys.size() && all_parsed; ++i) {
    const std::string* text = metadata_value(layer, key_of(kCurvePointKeys[i]));
    const auto points = text != nullptr ? parse_curve_control_points(*text) : std::nullopt;
    if (points) {
      *parsed_curves[i] = *points;
    } else {
      all_parsed = false;
    }
  }
  if (all_parsed) {
    s.curves = std::move(parsed);
  }

  HueSaturationAdjustment& hs = s.hue_saturation;
  // These numbers are kept as read, without clamping; configure_adjustment_layer limits them when
  // it writes.
  hs.hue_shift = metadata_int_or(layer, "hue_saturation.hue_shift", 0);
  hs.saturation_delta = metadata_int_or(layer, "hue_saturation.saturation_delta", 0);
  hs.lightness_delta = metadata_int_or(layer, "hue_saturation.lightness_delta", 0);
  // Any non-zero number means on, while unreadable text gives 0 and so off.
  hs.colorize = metadata_int_or(layer, "hue_saturation.colorize", 0) != 0;
  hs.colorize_hue = metadata_int_or(layer, "hue_saturation.colorize_hue", 0);
  hs.colorize_saturation = metadata_int_or(layer, "hue_saturation.colorize_saturation", 25);
  hs.colorize_lightness = metadata_int_or(layer, "hue_saturation.colorize_lightness", 0);
  for (std::size_t i = 0; i < hs.bands.size(); ++i) {
    const std::string* text = metadata_value(layer, key_of(band_name(i)));
    if (text != nullptr) {
      // Bands are read independently, so one invalid text leaves that band at its default and does
      // not affect the others.
      if (const std::optional<HueSaturationBand> band = parse_band(*text)) {
        hs.bands[i] = *band;
      }
    }
  }

  s.color_balance.cyan_red = metadata_int_or(layer, "color_balance.cyan_red", 0);
  s.color_balance.magenta_green = metadata_int_or(layer, "color_balance.magenta_green", 0);
  s.color_balance.yellow_blue = metadata_int_or(layer, "color_balance.yellow_blue", 0);
  s.posterize.levels = std::clamp(metadata_int_or(layer, "posterize.levels", 4), 2, 255);
  s.threshold.level = std::clamp(metadata_int_or(layer, "threshold.level", 128), 1, 255);
  // A layer without the key predates the modern curve, so it reads as legacy.
  BrightnessContrastAdjustment& bc = s.brightness_contrast;
  // The fallback 1 differs from the member's default of false, so it has to be spelled out here.
  bc.use_legacy = metadata_int_or(layer, "brightness_contrast.use_legacy", 1) != 0;
  bc.brightness = metadata_int_or(layer, "brightness_contrast.brightness", 0);
  bc.contrast = metadata_int_or(layer, "brightness_contrast.contrast", 0);
  // Clamping must follow the read of use_legacy, which selects the ranges: a stored contrast of
  // -80 stays in legacy mode but becomes -50 in modern mode.
  bc = clamp_brightness_contrast(bc);
  return s;
}

// This reads the complete settings just to learn whether the type is known, so the cheap kind test
// goes first and spares other layers the parsing.
bool layer_is_adjustment(const Layer& layer) {
  return layer.kind() == LayerKind::adjustment && adjustment_settings_from_layer(layer);
}

// Values are clamped on their way out while s stays unchanged, so reading the layer back can give
// settings that differ from s.
void configure_adjustment_layer(Layer& layer, const AdjustmentSettings& s) {
  set_metadata_string(layer, "type", adjustment_kind_key(s.kind));
  write_levels_record(layer, "levels.", s.levels.master);
  // A negative channel value turns into a huge unsigned number, so the single comparison below
  // catches values on both sides of the range and stores "rgb".
  const auto channel = static_cast<std::size_t>(s.levels.channel);
  set_metadata_string(layer, "levels.channel",
                      std::string(channel < kLevelsChannelNames.size()
                                      ? kLevelsChannelNames[channel]
                                      : kLevelsChannelNames[0]));
  write_levels_record(layer, "levels.red.", s.levels.red);
  write_levels_record(layer, "levels.green.", s.levels.green);
  write_levels_record(layer, "levels.blue.", s.levels.blue);

  // The composite curve is sampled at the three inputs the legacy form uses. For kinds other than
  // curves these numbers are all that is stored of the curves, so red, green and blue then read
  // back as the identity.
  const ChannelLut composite = build_curve_lut(s.curves.composite);
  set_metadata_int(layer, "curves.shadow_output", composite[0]);
  set_metadata_int(layer, "curves.midtone_output", composite[128]);
  set_metadata_int(layer, "curves.highlight_output", composite[255]);
  const std::array<const std::vector<CurveControlPoint>*, 4> curves{
      &s.curves.composite, &s.curves.red, &s.curves.green, &s.curves.blue};
  for (std::size_t i = 0; i < kCurvePointKeys.size(); ++i) {
    if (s.kind == AdjustmentKind::curves) {
      set_metadata_string(layer, kCurvePointKeys[i], serialize_curve_control_points(*curves[i]));
    } else {
      // Point texts left from an earlier curves setting would take precedence over the outputs
      // just written, so they have to go.
      layer.metadata().erase(key_of(kCurvePointKeys[i]));
    }
  }

  const HueSaturationAdjustment& hs = s.hue_saturation;
  set_metadata_int(layer, "hue_saturation.hue_shift", std::clamp(hs.hue_shift, -180, 180));
  set_metadata_int(layer, "hue_saturation.saturation_delta",
                   std::clamp(hs.saturation_delta, -100, 100));
  set_metadata_int(layer, "hue_saturation.lightness_delta",
                   std::clamp(hs.lightness_delta, -100, 100));
  set_metadata_int(layer, "hue_saturation.colorize", hs.colorize ? 1 : 0);
  // An out-of-range hue is reset to 0 rather than wrapped or limited: -10, 360 and 400 all give 0.
  set_metadata_int(layer, "hue_saturation.colorize_hue",
                   hs.colorize_hue < 0 || hs.colorize_hue >= 360 ? 0 : hs.colorize_hue);
  set_metadata_int(layer, "hue_saturation.colorize_saturation",
                   std::clamp(hs.colorize_saturation, 0, 100));
  set_metadata_int(layer, "hue_saturation.colorize_lightness",
                   std::clamp(hs.colorize_lightness, -100, 100));
  for (std::size_t i = 0; i < hs.bands.size(); ++i) {
    set_metadata_string(layer, band_name(i), serialize_band(hs.bands[i]));
  }

  set_metadata_int(layer, "color_balance.cyan_red",
                   std::clamp(s.color_balance.cyan_red, -100, 100));
  set_metadata_int(layer, "color_balance.magenta_green",
                   std::clamp(s.color_balance.magenta_green, -100, 100));
  set_metadata_int(layer, "color_balance.yellow_blue",
                   std::clamp(s.color_balance.yellow_blue, -100, 100));
  set_metadata_int(layer, "posterize.levels", std::clamp(s.posterize.levels, 2, 255));
  set_metadata_int(layer, "threshold.level", std::clamp(s.threshold.level, 1, 255));
  const BrightnessContrastAdjustment bc = clamp_brightness_contrast(s.brightness_contrast);
  set_metadata_int(layer, "brightness_contrast.brightness", bc.brightness);
  set_metadata_int(layer, "brightness_contrast.contrast", bc.contrast);
  // The flag is written in modern mode too, as 0, because a missing key would be read as legacy.
  set_metadata_int(layer, "brightness_contrast.use_legacy", bc.use_legacy ? 1 : 0);
}

}  // namespace kestro
