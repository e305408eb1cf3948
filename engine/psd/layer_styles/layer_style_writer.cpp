// Writing a LayerStyle as the payload of an 'lfx2' layer-effects block.
#include "psd/layer_styles/layer_style_writer.h"

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "psd/codec/big_endian_writer.h"
#include "psd/codec/descriptor_writer.h"
#include "psd/codec/sections.h"
#include "psd/layer_styles/detail/effect_fields.h"
#include "psd/layer_styles/detail/style_descriptors.h"
#include "psd/layer_styles/layer_style_blend_names.h"

namespace kestro::psd {
namespace {

// Serialises a LayerStyle into descriptor bytes appended to one BigEndianWriter. The payload
// function visits the effect kinds twice, first to count the non-empty lists for the outer
// descriptor's head and then to write them. Within the second pass write_effect_list picks the
// single or list form, write_effect writes a record's head, and the kind's own field description
// drives an EffectFieldWriter that appends the items and counts them. The inner count is patched
// in afterwards, but the outer one is fixed up front, so both passes must agree on which lists
// produce an item.
constexpr std::array<char, 4> kPercent{'#', 'P', 'r', 'c'};
constexpr std::array<char, 4> kAngle{'#', 'A', 'n', 'g'};
constexpr std::array<char, 4> kPixels{'#', 'P', 'x', 'l'};
constexpr std::array<char, 4> kObject{'O', 'b', 'j', 'c'};

// Writes the items an effect's description names, counting them for the descriptor's head.
// Fractions are written as percent; the fallbacks and bounds only matter for reading.
class EffectFieldWriter {
 public:
  explicit EffectFieldWriter(BigEndianWriter& writer) : w_(writer) {}

  std::uint32_t items() const { return items_; }

  void boolean(std::string_view key, bool value, bool = false) {
    write_descriptor_bool_item(w_, key, value);
    ++items_;
  }
  void constant(std::string_view key, bool value) { boolean(key, value); }
  void constant_percent(std::string_view key, double percent) {
    write_descriptor_unit_float_item(w_, key, kPercent, percent);
    ++items_;
  }
  void blend(std::string_view key, BlendMode mode, const std::array<char, 4>&) {
    write_descriptor_enum_item(w_, key, "BlnM", blend_mode_lfx2_string(mode));
    ++items_;
  }
  void color(std::string_view key, RgbColor color, RgbColor, ColorItem form) {
    if (form == ColorItem::units) {
      write_rgb_color_units_item(w_, key, color);
    } else {
      // With black_doubles the colour passed in is ignored and black is stored; the remaining form
      // stores the colour itself.
      write_rgb_color_doubles_item(w_, key,
                                   form == ColorItem::black_doubles ? RgbColor{0, 0, 0} : color);
    }
    ++items_;
  }
  void opacity(std::string_view key, float fraction, double) { percent(key, fraction); }
  // A fraction of 0.75 is stored as 75.0. The item is counted inside constant_percent, so counting
  // it here as well would make the head announce too many items.
  void percent(std::string_view key, float fraction, double = 0.0, float = 0.0f, float = 0.0f) {
    constant_percent(key, static_cast<double>(fraction) * 100.0);
  }
  // The value is already a percentage and must not be scaled: 75 is stored as 75, where percent()
  // would store 7500.
  void percent_number(std::string_view key, float percent, double, float, float) {
    constant_percent(key, percent);
  }
  void pixels(std::string_view key, float value, double, float, float) {
    write_descriptor_unit_float_item(w_, key, kPixels, value);
    ++items_;
  }
  void angle(std::string_view key, float degrees, double = 0.0) {
    write_descriptor_unit_float_item(w_, key, kAngle, degrees);
    ++items_;
  }
  template <typename Value, std::size_t N>
  void choice(std::string_view key, std::string_view type_id, const Value& value,
              const EnumCode<Value> (&codes)[N]) {
    write_descriptor_enum_item(w_, key, type_id, enum_code(codes, value));
    ++items_;
  }
  void contour(std::string_view key, const StyleContour& contour) {
    write_shape_contour_descriptor_item(w_, key, contour);
    ++items_;
  }
  // The inner object's head announces 2 items and must match the two text items below. For the
  // surrounding effect the whole object is a single item.
  void pattern(const std::string& name, const std::string& id) {
    write_descriptor_item_header(w_, "Ptrn", kObject);
    write_descriptor_object_header(w_, "", "Ptrn", 2);
    write_descriptor_text_item(w_, "Nm  ", name);
    write_descriptor_text_item(w_, "Idnt", id);
    ++items_;
  }
  void point(std::string_view key, float x, float y) {
    write_descriptor_item_header(w_, key, kObject);
    write_descriptor_object_header(w_, "", "Pnt ", 2);
    write_descriptor_double_item(w_, "Hrzn", x);
    write_descriptor_double_item(w_, "Vrtc", y);
    ++items_;
  }
  // Items behind a false condition are neither written nor counted, which is why a record's item
  // count is known only after its fields have run.
  template <typename Fields>
  void when(bool condition, Fields fields) {
    if (condition) {
      fields();
    }
  }

  // The satin's own contour is not kept, so the linear one is written.
  void satin_contour(bool) {
    write_linear_contour_item(w_, "MpgS", "$$$/Contours/Defaults/Linear=Linear");
    ++items_;
  }
  void stroke_paint(bool gradient, bool pattern) {
    // Gradient takes precedence when both flags are set, and "SClr" is the result when neither is.
    write_descriptor_enum_item(w_, "PntT", "FrFl", gradient ? "GrFl" : pattern ? "Ptrn" : "SClr");
    ++items_;
  }
  // The "Grad" descriptor and its placement. The two item sets differ in the gradient's
  // form, the interpolation key and where it stands, and the order of "Algn" and "Scl ".
  void gradient(const LayerStyleGradient& gradient, GradientItems items) {
    const bool stroke = items == GradientItems::stroke;
    write_descriptor_item_header(w_, "Grad", kObject);
    if (stroke) {
      write_stroke_gradient_descriptor(w_, gradient);
    } else {
      write_layer_style_gradient_descriptor(w_, gradient);
    }
    // Counts the "Grad" object alone; the angle, type, flag and scale items below count themselves
    // through the methods they use. Either item set adds up to nine.
    ++items_;
    constexpr std::string_view kInterpolationType = "gradientInterpolationMethodType";
    if (stroke) {
      choice("gradientsInterpolationMethod", kInterpolationType, gradient.interpolation,
             kGradientInterpolations);
    }
    angle("Angl", gradient.angle);
    choice("Type", "GrdT", gradient.style, kGradientStyles);
    boolean("Rvrs", gradient.reverse);
    boolean("Dthr", gradient.dither);
    if (stroke) {
      percent("Scl ", gradient.scale);
      boolean("Algn", gradient.align);
    } else {
      choice("gs99", kInterpolationType, gradient.interpolation, kGradientInterpolations);
      boolean("Algn", gradient.align);
      percent("Scl ", gradient.scale);
    }
    // Built by hand rather than with point(), because these coordinates are percent unit values
    // and not plain doubles. The offsets are stored unscaled, so they must already be percentages.
    write_descriptor_item_header(w_, "Ofst", kObject);
    write_descriptor_object_header(w_, "", "Pnt ", 2);
    write_descriptor_unit_float_item(w_, "Hrzn", kPercent, gradient.offset_x);
    write_descriptor_unit_float_item(w_, "Vrtc", kPercent, gradient.offset_y);
    ++items_;
  }

 private:
  // Borrowed, so the writer must outlive this object.
  BigEndianWriter& w_;
  // Counts the items of the effect's own descriptor only, not those nested inside its objects.
  std::uint32_t items_ = 0;
};

// A record's descriptor: the head with the kind's class id, then its items; the item count
// is filled in once they are written.
template <typename Kind, typename Record>
void write_effect(BigEndianWriter& w, const Kind& kind, const Record& record) {
  // The zero is a placeholder that the patch at the end replaces.
  write_descriptor_object_header(w, "", kind.key, 0);
  // The count is the last four bytes of the head, so its position has to be taken before any item
  // is appended.
  const std::size_t count_at = w.size() - 4;
  EffectFieldWriter fields(w);
  kind.fields(fields, record);
  w.patch_u32(count_at, fields.items());
}

// One record as an object item, several as a "VlLs" list of objects.
template <typename Kind>
void write_effect_list(BigEndianWriter& w, const LayerStyle& style, const Kind& kind) {
  // The kind holds a pointer to the LayerStyle member with its records, which lets one template
  // serve every kind. An empty list falls through both branches and writes nothing, as the outer
  // count expects.
  const auto& records = style.*kind.records;
  if (records.size() == 1) {
    write_descriptor_item_header(w, kind.key, kObject);
    write_effect(w, kind, records.front());
  } else if (records.size() > 1) {
    write_descriptor_item_header(w, kind.list_key, {'V', 'l', 'L', 's'});
    w.write_u32(checked_u32(records.size(), "layer effect list"));
    for (const auto& record : records) {
      // List elements carry a type signature but no key, unlike the item header used for a single
      // record.
      write_signature(w, kObject);
      write_effect(w, kind, record);
    }
  }
}

}  // namespace

std::vector<std::uint8_t> photoshop_lfx2_layer_style_payload(const LayerStyle& style) {
  BigEndianWriter w;
  w.write_u32(0);
  w.write_u32(16);
  unsigned lists = 0;
  // Adds 1 for a non-empty list however many records it has, because several records still form
  // one item.
  for_each_effect_kind([&](const auto& kind) { lists += !(style.*kind.records).empty(); });
  // The 2 stands for "Scl " and "masterFXSwitch". Three records of one kind and one of another
  // give 2 + 2 = 4 items. Adding another fixed item below means raising this number too.
  write_descriptor_object_header(w, "", "null", 2 + lists);
  write_descriptor_unit_float_item(w, "Scl ", kPercent, 100.0);
  write_descriptor_bool_item(w, "masterFXSwitch", style.enabled);
  for_each_effect_kind([&](const auto& kind) { write_effect_list(w, style, kind); });
  return std::move(w.bytes());
}

}  // namespace kestro::psd
