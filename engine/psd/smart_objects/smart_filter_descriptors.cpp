// The smart-filter table, the descriptor of one filter-list item, and the colour and value
// helpers of the placed-layer code.
#include "psd/smart_objects/detail/smart_filter_descriptors.h"

#include <algorithm>
#include <cmath>
#include <type_traits>
#include <utility>
#include <variant>

#include "psd/codec/blend_mode_keys.h"
#include "psd/layer_styles/layer_style_blend_names.h"

namespace kestro::psd {

namespace {

using Type = FilterParameterType;

// Filter table
// ============

constexpr FilterParameterRule kRadius(double min, double max) {
  // The limits are inclusive and in pixels. The first key is the one written to new items; the
  // second is also accepted when an existing item is patched.
  return {"Rds ", "Rds", Type::unit_float, "#Pxl", min, max};
}
// The empty braces stand for the unit, which an integer item does not have. An empty alternative
// means that no second key is tried.
constexpr FilterParameterRule kLong(std::string_view key, std::string_view alternative,
                                    double min, double max) {
  return {key, alternative, Type::integer, {}, min, max};
}
// The upper limit is shared and only the lower one differs: 0 for Dust & Scratches and Unsharp
// Mask, 2 for Surface Blur.
constexpr FilterParameterRule kThreshold(double min) {
  return kLong("Thsh", "threshold", min, 255);
}

// The order of the rules in each of these arrays is a contract: values_of fills its slots and
// smart_filter_settings_from_values reads them by the same positions. Reordering one without the
// others would put values under the wrong keys. High Pass shares this array.
constexpr std::array kGaussianParameters{kRadius(0.1, 1000)};
constexpr std::array kMedianParameters{kRadius(1, 500)};
// The radius is an integer item for this filter and not a pixel value, so kRadius does not fit
// here.
constexpr std::array kDustParameters{kLong("Rds ", "Rds", 1, 500), kThreshold(0)};
constexpr std::array kSurfaceParameters{kRadius(1, 100), kThreshold(2)};
constexpr std::array kUnsharpParameters{
    FilterParameterRule{"Amnt", "amount", Type::unit_float, "#Prc", 1, 500}, kRadius(0.1, 1000),
    kThreshold(0)};
// The closing true marks the distance as whole: the item is a unit float, but the setting is
// turned back into an integer, so 12.5 would not survive and is refused.
constexpr std::array kMotionParameters{
    kLong("Angl", "angle", -360, 360),
    FilterParameterRule{"Dstn", "distance", Type::unit_float, "#Pxl", 1, 2000, true}};
constexpr std::array kPlasticParameters{kLong("Hghl", "highlights", 0, 20),
                                        kLong("Dtl ", "detail", 1, 15),
                                        kLong("Smth", "smoothness", 1, 15)};
constexpr std::array kMosaicParameters{
    FilterParameterRule{"ClSz", "cellSize", Type::unit_float, "#Pxl", 2, 200, true}};
constexpr std::array kEmbossParameters{kLong("Angl", "angle", -360, 360),
                                       kLong("Hght", "height", 1, 100),
                                       kLong("Amnt", "amount", 1, 500)};
constexpr std::array kBoxParameters{kRadius(1, 2000)};
// For an enumerated rule the unit slot holds the enumeration's type id and the zero limits are not
// looked at. A word's position is its value, so quality 0 is "Drft", 1 is "Gd  " and 2 is "Bst ".
// The method has a single word and therefore no setting of its own.
constexpr std::array kRadialParameters{
    kLong("Amnt", "amount", 1, 100),
    FilterParameterRule{"BlrM", "blurMethod", Type::enumerated, "BlrM", 0, 0, false, {"Spn "}},
    FilterParameterRule{
        "BlrQ", "blurQuality", Type::enumerated, "BlrQ", 0, 0, false, {"Drft", "Gd  ", "Bst "}}};
// This is the longest rule list, and its four values set the size of the array that values_of
// returns. The distribution words follow the gaussian flag: 0 is "Unfr" and 1 is "Gsn ".
constexpr std::array kNoiseParameters{
    FilterParameterRule{"Dstr", "distribution", Type::enumerated, "Dstr", 0, 0, false,
                        {"Unfr", "Gsn "}},
    FilterParameterRule{"Nose", "noise", Type::unit_float, "#Prc", 0.1, 400},
    FilterParameterRule{"Mnch", "monochromatic", Type::boolean, {}, 0, 0, false, {}},
    kLong("FlRs", "", 0, 999999999)};

// Packs four characters with the first in the highest byte, so "GsnB" becomes 0x47736E42. The
// array of five includes the closing zero, so a literal of another length does not compile. Going
// through an unsigned byte keeps a negative char from spilling into the higher bits.
constexpr std::uint32_t code(const char (&id)[5]) {
  return std::uint32_t(std::uint8_t(id[0])) << 24 | std::uint32_t(std::uint8_t(id[1])) << 16 |
         std::uint32_t(std::uint8_t(id[2])) << 8 | std::uint32_t(std::uint8_t(id[3]));
}

// The row of kind n has to stand at index n - 1, because smart_filter_kind_row looks it up by
// position and does not search. The kind is also the index of the matching alternative in
// SmartFilterSettings. Rows with a long class id carry a plain number as filter id; the others use
// the packed class id.
const std::array<SmartFilterKindRow, 13> kRows{{
    {1, "Gaussian Blur...", "Gaussian Blur", "GsnB", false, code("GsnB"), kGaussianParameters},
    {2, "High Pass...", "High Pass", "HghP", false, code("HghP"), kGaussianParameters},
    {3, "Median...", "Median", "Mdn ", false, code("Mdn "), kMedianParameters},
    {4, "Dust && Scratches...", "Dust & Scratches", "DstS", false, code("DstS"),
     kDustParameters},
    {5, "Surface Blur...", "Surface Blur", "surfaceBlur", true, 854, kSurfaceParameters},
    {6, "Unsharp Mask...", "Unsharp Mask", "UnsM", false, code("UnsM"), kUnsharpParameters},
    {7, "Motion Blur...", "Motion Blur", "MtnB", false, code("MtnB"), kMotionParameters},
    {8, "Plastic Wrap...", "Plastic Wrap", "PlsW", false, code("PlsW"), kPlasticParameters},
    {9, "Mosaic...", "Mosaic", "Msc ", false, code("Msc "), kMosaicParameters},
    {10, "Emboss...", "Emboss", "Embs", false, code("Embs"), kEmbossParameters},
    {11, "Box Blur...", "Box Blur", "boxblur", true, 843, kBoxParameters},
    {12, "Radial Blur...", "Radial Blur", "RdlB", false, code("RdlB"), kRadialParameters},
    {13, "Add Noise...", "Add Noise", "AdNs", false, code("AdNs"), kNoiseParameters},
}};

// UnsM, MtnB, PlsW, boxblur, surfaceBlur, Msc, Embs, RdlB, AdNs, DstS, GsnB, HghP, Mdn.
const std::array<const SmartFilterKindRow*, 13> kReadingOrder{
    &kRows[5], &kRows[6], &kRows[7],  &kRows[10], &kRows[4], &kRows[8], &kRows[9],
    &kRows[11], &kRows[12], &kRows[3], &kRows[0], &kRows[1], &kRows[2]};

// Settings and parameter values
// =============================

// The parameter values of settings, in the row's order.
std::array<double, 4> values_of(const SmartFilterSettings& settings) {
  // Slots a filter does not use stay 0.0, because the rest of a braced array is zeroed: a radius
  // of 5 gives 5, 0, 0, 0.
  return std::visit(
      [](const auto& s) -> std::array<double, 4> {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, SmartFilterGaussianBlur> ||
                      std::is_same_v<T, SmartFilterHighPass> ||
                      std::is_same_v<T, SmartFilterMedian> ||
                      std::is_same_v<T, SmartFilterBoxBlur>) {
          return {s.radius};
        } else if constexpr (std::is_same_v<T, SmartFilterDustAndScratches> ||
                             std::is_same_v<T, SmartFilterSurfaceBlur>) {
          return {double(s.radius), double(s.threshold)};
        } else if constexpr (std::is_same_v<T, SmartFilterUnsharpMask>) {
          // The amount comes before the radius here, as in kUnsharpParameters.
          return {s.amount, s.radius, double(s.threshold)};
        } else if constexpr (std::is_same_v<T, SmartFilterMotionBlur>) {
          return {double(s.angle), double(s.distance)};
        } else if constexpr (std::is_same_v<T, SmartFilterPlasticWrap>) {
          return {double(s.highlights), double(s.detail), double(s.smoothness)};
        } else if constexpr (std::is_same_v<T, SmartFilterMosaic>) {
          return {double(s.cell_size)};
        } else if constexpr (std::is_same_v<T, SmartFilterEmboss>) {
          return {double(s.angle), double(s.height), double(s.amount)};
        } else if constexpr (std::is_same_v<T, SmartFilterRadialBlur>) {
          // The middle slot belongs to the blur method, which has no setting; the placeholder
          // keeps the quality at index 2, where its rule stands.
          return {double(s.amount), 0.0, double(s.quality)};
        } else if constexpr (std::is_same_v<T, SmartFilterAddNoise>) {
          return {s.gaussian ? 1.0 : 0.0, s.amount, s.monochromatic ? 1.0 : 0.0, double(s.seed)};
        } else {
          return {};
        }
      },
      settings);
}

bool value_within(const FilterParameterRule& rule, double value) {
  switch (rule.type) {
    case Type::integer:
    case Type::unit_float:
      // Both limits belong to the range. With the whole flag, 12.0 passes and 12.5 fails.
      return std::isfinite(value) && value >= rule.min && value <= rule.max &&
             (!rule.whole || value == std::trunc(value));
    case Type::enumerated:
    case Type::boolean:
      // These need no range: filter_parameter_word turns any number into one of the rule's words,
      // and a boolean is true for anything but zero.
      return true;
  }
  return false;
}

// Cuts towards zero, so 2.9 becomes 2 and -2.9 becomes -2. The cut value has to fit 32 bits.
std::int32_t whole(double value) { return static_cast<std::int32_t>(value); }

}  // namespace

// The range test guards the index; a kind outside 1 to 13 gives null. The rows are static, so the
// pointer may be kept.
const SmartFilterKindRow* smart_filter_kind_row(std::int32_t kind) {
  return kind >= 1 && kind <= 13 ? &kRows[std::size_t(kind - 1)] : nullptr;
}

std::span<const SmartFilterKindRow* const> smart_filter_rows_in_reading_order() {
  return kReadingOrder;
}

std::optional<SmartFilterDescriptorSpec> smart_filter_descriptor_spec(
    const SmartFilterEntry& entry) {
  // Building a new item and patching an existing one both start with this check, so neither writes
  // a value outside the limits of its rule.
  const SmartFilterKindRow* row = smart_filter_kind_row(entry.kind);
  // The kind and the stored alternative have to agree, because values_of goes by the alternative
  // while the rules come from the kind's row.
  if (row == nullptr || entry.settings.index() != std::size_t(entry.kind)) {
    return std::nullopt;
  }
  SmartFilterDescriptorSpec spec{row, values_of(entry.settings)};
  for (std::size_t i = 0; i < row->parameters.size(); ++i) {
    // Values are refused, not clamped: a Gaussian radius of 0.05 lies under 0.1 and rejects the
    // whole entry.
    if (!value_within(row->parameters[i], spec.values[i])) {
      return std::nullopt;
    }
  }
  return spec;
}

SmartFilterSettings smart_filter_settings_from_values(std::int32_t kind,
                                                      std::span<const double> values) {
  // A value missing at the end of the span reads as 0.0, so a short span is not an error.
  const auto v = [&](std::size_t i) { return i < values.size() ? values[i] : 0.0; };
  switch (kind) {
    case 1: return SmartFilterGaussianBlur{v(0)};
    case 2: return SmartFilterHighPass{v(0)};
    case 3: return SmartFilterMedian{v(0)};
    case 4: return SmartFilterDustAndScratches{whole(v(0)), whole(v(1))};
    case 5: return SmartFilterSurfaceBlur{v(0), whole(v(1))};
    case 6: return SmartFilterUnsharpMask{v(0), v(1), whole(v(2))};
    case 7: return SmartFilterMotionBlur{whole(v(0)), whole(v(1))};
    case 8: return SmartFilterPlasticWrap{whole(v(0)), whole(v(1)), whole(v(2))};
    case 9: return SmartFilterMosaic{whole(v(0))};
    case 10: return SmartFilterEmboss{whole(v(0)), whole(v(1)), whole(v(2))};
    case 11: return SmartFilterBoxBlur{v(0)};
    // Index 1 is the blur method, which the settings do not hold.
    case 12: return SmartFilterRadialBlur{whole(v(0)), whole(v(2))};
    // The positions follow the rule order and not the order of the fields: distribution 0, amount
    // 1, monochromatic 2, seed 3.
    case 13: return SmartFilterAddNoise{v(1), v(0) != 0.0, v(2) != 0.0, whole(v(3))};
    default: return std::monostate{};
  }
}

std::string_view filter_parameter_word(const FilterParameterRule& rule, double value) {
  // The words fill the front of a fixed array, so the first empty one ends them.
  std::size_t count = 0;
  while (count < rule.words.size() && !rule.words[count].empty()) ++count;
  // Without this return, count - 1 below would wrap around for a rule that has no words.
  if (count == 0) return {};
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (value == double(i)) return rule.words[i];
  }
  // The last word also takes every value that matched no earlier one: with three quality words, 2
  // and 7 both give "Bst ". A single word is returned for any value.
  return rule.words[count - 1];
}

// Blend modes
// ===========

bool known_smart_filter_blend_mode(std::string_view name, BlendMode& mode) {
  // Every mode but pass-through, which is written as "normal", by the name the engine
  // writes or by the four-character code Photoshop writes ("Nrml", "Mltp", ...).
  for (int value = 1; value <= 27; ++value) {
    const auto candidate = static_cast<BlendMode>(value);
    const std::string_view code = blend_mode_descriptor_code(candidate);
    // Some modes may have no code; the empty test keeps such a mode from matching an empty name.
    if (blend_mode_lfx2_string(candidate) == name || (!code.empty() && code == name)) {
      mode = candidate;
      return true;
    }
  }
  // The caller's mode is left untouched when nothing matches, so the result has to be tested
  // before the mode is used.
  return false;
}

// Values and colours
// ==================

DescriptorObject descriptor_object_of_class(std::string_view class_id, bool long_class,
                                            std::string_view name) {
  DescriptorObject object;
  object.class_name = std::string(name);
  object.class_id = std::string(class_id);
  object.class_id_long_form = long_class;
  return object;
}

void add_smart_filter_value(DescriptorObject& object, std::string key, bool long_key,
                            DescriptorValue value) {
  // The order takes its copy of the key before the next line moves the key away. Each call appends
  // to the order, so a key should be added only once per object.
  object.key_order.push_back({key, long_key});
  object.values.emplace(std::move(key), std::move(value));
}

const DescriptorValue* descriptor_value_either(const DescriptorObject& object,
                                               std::string_view key,
                                               std::string_view alternative) {
  // The main key wins when both are present.
  if (const DescriptorValue* value = descriptor_value(object, key)) return value;
  return alternative.empty() ? nullptr : descriptor_value(object, alternative);
}

DescriptorValue* descriptor_value_either(DescriptorObject& object, std::string_view key,
                                         std::string_view alternative) {
  // The cast only takes off the const that as_const put on, as the caller's object is not const.
  // Without as_const this overload would call itself without end.
  return const_cast<DescriptorValue*>(
      descriptor_value_either(std::as_const(object), key, alternative));
}

namespace {

// The order is red, green, blue, and the channel arrays below are indexed in step with it.
constexpr std::array<std::string_view, 3> kChannelKeys{"Rd  ", "Grn ", "Bl  "};

const DescriptorObject* rgb_object(const DescriptorObject& object, std::string_view key) {
  const DescriptorObject* color = descriptor_object(object, key);
  // Colours of another class are not converted; they count as missing.
  return color != nullptr && color->class_id == "RGBC" ? color : nullptr;
}

}  // namespace

std::optional<RgbColor> smart_filter_rgb_color(const DescriptorObject& object,
                                               std::string_view key) {
  const DescriptorObject* color = rgb_object(object, key);
  if (color == nullptr) return std::nullopt;
  std::array<std::uint8_t, 3> channels{};
  for (std::size_t i = 0; i < 3; ++i) {
    const DescriptorValue* value = descriptor_value(*color, kChannelKeys[i]);
    double number = 0.0;
    if (value != nullptr && value->kind == kDescriptorInteger) {
      number = value->integer;
    } else if (value != nullptr && value->kind == kDescriptorDouble) {
      number = value->number;
    } else {
      return std::nullopt;
    }
    // A NaN would pass through clamp and has no valid conversion to a byte, so it is turned away
    // first.
    if (!std::isfinite(number)) return std::nullopt;
    // Rounding comes before the clamp: 127.5 becomes 128, 300 becomes 255 and -4 becomes 0.
    channels[i] = static_cast<std::uint8_t>(std::clamp(std::round(number), 0.0, 255.0));
  }
  return RgbColor{channels[0], channels[1], channels[2]};
}

DescriptorValue smart_filter_color(RgbColor color) {
  DescriptorObject object = descriptor_object_of_class("RGBC");
  add_smart_filter_value(object, "Rd  ", false, descriptor_double_value(color.r));
  add_smart_filter_value(object, "Grn ", false, descriptor_double_value(color.g));
  add_smart_filter_value(object, "Bl  ", false, descriptor_double_value(color.b));
  return descriptor_object_value(std::move(object));
}

bool set_smart_filter_color(DescriptorObject& object, std::string_view key, RgbColor color) {
  DescriptorValue* value = descriptor_value_either(object, key, {});
  // The class is checked before anything is written. A later channel can still fail after earlier
  // ones were set, so on false the caller should drop the object.
  if (value == nullptr || value->kind != kDescriptorObject || !value->object ||
      value->object->class_id != "RGBC") {
    return false;
  }
  const std::array<std::uint8_t, 3> channels{color.r, color.g, color.b};
  for (std::size_t i = 0; i < 3; ++i) {
    DescriptorValue* channel = descriptor_value_either(*value->object, kChannelKeys[i], {});
    if (channel == nullptr) return false;
    // Each channel keeps the kind it was read with, integer or double.
    if (channel->kind == kDescriptorInteger) {
      channel->integer = channels[i];
    } else if (channel->kind == kDescriptorDouble) {
      channel->number = channels[i];
    } else {
      return false;
    }
  }
  return true;
}

// One filter item
// ===============

namespace {

// The rule decides the kind of the item, which is the same kind that patching later demands of it.
DescriptorValue parameter_value(const FilterParameterRule& rule, double value) {
  switch (rule.type) {
    case Type::integer:
      return descriptor_long_value(whole(value));
    case Type::unit_float:
      return descriptor_unit_value(rule.unit, value);
    case Type::enumerated:
      return descriptor_enum_value(rule.unit, filter_parameter_word(rule, value));
    case Type::boolean:
      return descriptor_bool_value(value != 0.0);
  }
  return {};
}

// Turns 0 to 1 into percent with both ends held: 0.75 gives 75, -0.2 gives 0 and 1.4 gives 100.
double opacity_percent(double opacity) { return opacity < 0.0 ? 0.0 : std::min(opacity, 1.0) * 100.0; }

}  // namespace

std::optional<DescriptorValue> make_smart_filter_entry_descriptor(const SmartFilterEntry& entry) {
  const std::optional<SmartFilterDescriptorSpec> spec = smart_filter_descriptor_spec(entry);
  if (!spec) return std::nullopt;
  const SmartFilterKindRow& row = *spec->row;

  DescriptorObject item = descriptor_object_of_class("filterFX", true);
  // An entry without a name gets the menu name of its row.
  add_smart_filter_value(item, "Nm  ", false,
                         descriptor_text_value(entry.name.empty() ? row.menu_name : entry.name));
  // The blend options are filled completely before they are moved into the item.
  DescriptorObject blend = descriptor_object_of_class("blendOptions", true);
  add_smart_filter_value(blend, "Opct", false,
                         descriptor_unit_value("#Prc", opacity_percent(entry.opacity)));
  add_smart_filter_value(blend, "Md  ", false,
                         descriptor_enum_value("BlnM", blend_mode_lfx2_string(entry.blend_mode)));
  add_smart_filter_value(item, "blendOptions", true, descriptor_object_value(std::move(blend)));
  add_smart_filter_value(item, "enab", false, descriptor_bool_value(entry.enabled));
  add_smart_filter_value(item, "hasoptions", true, descriptor_bool_value(entry.has_options));
  add_smart_filter_value(item, "FrgC", false, smart_filter_color(entry.foreground));
  add_smart_filter_value(item, "BckC", false, smart_filter_color(entry.background));

  DescriptorObject filter = descriptor_object_of_class(row.class_id, row.long_class, row.display_name);
  for (std::size_t i = 0; i < row.parameters.size(); ++i) {
    const FilterParameterRule& rule = row.parameters[i];
    // New items use the rule's main key; the alternative only serves for finding existing ones.
    add_smart_filter_value(filter, std::string(rule.key), false, parameter_value(rule, spec->values[i]));
  }
  add_smart_filter_value(item, "Fltr", false, descriptor_object_value(std::move(filter)));
  // The packed ids start with an ASCII letter, so their top bit is clear and they stay positive as
  // signed numbers.
  add_smart_filter_value(item, "filterID", true,
                         descriptor_long_value(static_cast<std::int32_t>(row.filter_id)));
  return descriptor_object_value(std::move(item));
}

}  // namespace kestro::psd
