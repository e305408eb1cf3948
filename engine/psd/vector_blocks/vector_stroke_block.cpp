// The vector stroke block: "vstk" payloads read into a VectorStroke and written from one,
// reusing or patching the kept block.
#include "psd/vector_blocks/vector_stroke_block.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "psd/codec/blend_mode_keys.h"
#include "psd/layer_styles/descriptor_style_values.h"
#include "psd/layer_styles/layer_style_blend_names.h"
#include "psd/vector_blocks/detail/block_descriptors.h"

namespace kestro::psd {

namespace {

// Converts between "vstk" payload bytes and a VectorStroke. Reading decodes the payload into a
// descriptor, then takes each stroke property from its item, with a default where the item is
// missing. Writing first parses the template and returns its bytes if they already give the same
// stroke; otherwise it sets the stroke's items on the template's descriptor, or on an empty one,
// and encodes that. Replacing only the paint follows a shorter path that sets a single item. Both
// writing paths build the paint through paint_object, so colour items that still hold survive
// either way.
constexpr const char* kClass = "strokeStyle";

// A width-like value in pixels: "long" and "doub" as they are, "UntF" in points scaled by
// the resolution (any other unit as it is), any other kind 0.
double width_value(const DescriptorValue& value, double resolution) {
  switch (value.kind) {
    case kDescriptorInteger:
      return value.integer;
    case kDescriptorDouble:
      return value.number;
    case kDescriptorUnitFloat:
      // There are 72 points to the inch, so 3 points at a resolution of 144 give 3 * 144 / 72 = 6
      // pixels.
      return value.unit == "#Pnt" ? value.number * resolution / 72.0 : value.number;
    default:
      return 0.0;
  }
}

// Dash numbers are taken as they stand whatever their unit, unlike widths, which are scaled from
// points. Items of another kind are skipped, so the result can be shorter than the list; a missing
// or mistyped list gives no dashes.
std::vector<double> dash_lengths(const DescriptorObject& descriptor) {
  std::vector<double> dashes;
  const DescriptorValue* list = descriptor_value(descriptor, "strokeStyleLineDashSet");
  if (list == nullptr || list->kind != kDescriptorList) return dashes;
  for (const DescriptorValue& item : list->list) {
    if (item.kind == kDescriptorDouble || item.kind == kDescriptorUnitFloat) {
      dashes.push_back(item.number);
    } else if (item.kind == kDescriptorInteger) {
      dashes.push_back(item.integer);
    }
  }
  return dashes;
}

// Percent to 0..1 in single precision; a value that is not finite gives 0.
double opacity_of_percent(double percent) {
  if (!std::isfinite(percent)) return 0.0;
  const float unit = static_cast<float>(percent / 100.0);
  // Clamps after the division: 150 percent gives 1, -5 gives 0 and 50 gives 0.5.
  return unit > 0.0f ? std::min(unit, 1.0f) : 0.0f;
}

// False only for a gradient whose type is not 1 and which has no alpha stops. The writer then
// passes over its shortcut of returning the template's bytes, even when they read back equal, and
// writes the paint anew.
bool reusable(const VectorFill& paint) {
  return !(paint.kind == VectorFillKind::gradient && paint.gradient.type != 1 &&
           paint.gradient.alpha_stops.empty());
}

// The paint's content object, keeping the colour items of the kept content that still give
// the paint's colours.
DescriptorObject paint_object(const VectorFill& paint, const DescriptorObject* previous,
                              const CmykColorConverter& converter) {
  DescriptorObject content = fill_content_object(paint);
  // Colour items are carried over only between contents of the same class; after a change of paint
  // class the new content stands alone.
  if (previous == nullptr || previous->class_id != content.class_id) return content;
  for (const std::string& key : unchanged_color_items(paint, *previous, converter)) {
    // Only the listed colour items are copied, so anything else in the kept content gives way to
    // the newly built one. at() does not insert, so each key has to exist in both objects.
    content.values.at(key) = previous->values.at(key);
  }
  return content;
}

}  // namespace

// Payload: u32 16, descriptor of class "strokeStyle", zero bytes to a multiple of 4.
std::optional<VectorStroke> parse_vector_stroke_block(std::span<const std::uint8_t> payload,
                                                      const CmykColorConverter& converter,
                                                      bool* content_read) {
  // Cleared before anything can fail, so every early return leaves it false.
  if (content_read != nullptr) *content_read = false;
  const std::optional<DescriptorObject> descriptor = read_block_descriptor(payload);
  if (!descriptor || descriptor->class_id != kClass) return std::nullopt;
  const DescriptorObject& d = *descriptor;

  VectorStroke stroke;
  // Read before the width and dash offset, because both may need it to turn points into pixels.
  stroke.resolution = descriptor_number(d, "strokeStyleResolution", 72.0);
  stroke.enabled = descriptor_bool(d, "strokeEnabled", false);
  stroke.fill_enabled = descriptor_bool(d, "fillEnabled", true);
  if (const DescriptorValue* width = descriptor_value(d, "strokeStyleLineWidth")) {
    stroke.width = width_value(*width, stroke.resolution);
  }
  if (const DescriptorValue* offset = descriptor_value(d, "strokeStyleLineDashOffset")) {
    const double length = width_value(*offset, stroke.resolution);
    // The offset is held as a multiple of the stroke width, so the width has to be known by now.
    // With 6 points at resolution 144 the length is 12 pixels, and a width of 4 gives 3. A width
    // of zero gives 0 instead of a division by zero.
    stroke.dash_offset = stroke.width > 0.0 ? length / stroke.width : 0.0;
  }
  stroke.miter_limit = descriptor_number(d, "strokeStyleMiterLimit", 100.0);
  const std::string cap = descriptor_enum(d, "strokeStyleLineCapType", "strokeStyleButtCap");
  // An unrecognised name ends up as butt, the same as a missing item; join and alignment fall back
  // likewise, to miter and centre.
  stroke.cap = cap == "strokeStyleRoundCap"    ? VectorStrokeCap::round
               : cap == "strokeStyleSquareCap" ? VectorStrokeCap::square
                                               : VectorStrokeCap::butt;
  const std::string join = descriptor_enum(d, "strokeStyleLineJoinType", "strokeStyleMiterJoin");
  stroke.join = join == "strokeStyleRoundJoin"   ? VectorStrokeJoin::round
                : join == "strokeStyleBevelJoin" ? VectorStrokeJoin::bevel
                                                 : VectorStrokeJoin::miter;
  const std::string alignment =
      descriptor_enum(d, "strokeStyleLineAlignment", "strokeStyleAlignCenter");
  // Alignment is a number: 0 inside, 1 centre, 2 outside. The writer uses the same mapping.
  stroke.alignment = alignment == "strokeStyleAlignInside"    ? 0
                     : alignment == "strokeStyleAlignOutside" ? 2
                                                              : 1;
  stroke.scale_lock = descriptor_bool(d, "strokeStyleScaleLock", false);
  stroke.stroke_adjust = descriptor_bool(d, "strokeStyleStrokeAdjust", false);
  stroke.dash_pattern = dash_lengths(d);
  stroke.blend_mode = blend_mode_from_descriptor_enum(
      descriptor_enum(d, "strokeStyleBlendMode", "Nrml"), {'n', 'o', 'r', 'm'});
  stroke.opacity = opacity_of_percent(descriptor_number(d, "strokeStyleOpacity", 100.0));
  // Without a content object the stroke is still returned, with its default paint and content_read
  // left false. A content object that is present but cannot be read fails the whole parse.
  if (const DescriptorObject* content = descriptor_object(d, "strokeStyleContent")) {
    const std::uint8_t kind = fill_kind_of_class(content->class_id);
    if (kind == 0) return std::nullopt;
    std::optional<VectorFill> paint =
        parse_fill_content(static_cast<VectorFillKind>(kind), *content, converter);
    if (!paint) return std::nullopt;
    stroke.content = std::move(*paint);
    if (content_read != nullptr) *content_read = true;
  }
  return stroke;
}

std::vector<std::uint8_t> vector_stroke_block_payload(const VectorStroke& stroke,
                                                      const UnknownPsdBlock* template_block,
                                                      const CmykColorConverter& converter) {
  DescriptorObject descriptor;
  if (template_block != nullptr) {
    // Parsed through the caller's converter, so that paint colours are compared on the same terms
    // as the stroke being written.
    const std::optional<VectorStroke> read =
        parse_vector_stroke_block(template_block->payload, converter, nullptr);
    if (read && *read == stroke && reusable(stroke.content)) return template_block->payload;
    // Depends on the descriptor and its class alone, not on the parse above. A template whose
    // paint is of an unknown class therefore still passes on its other items.
    std::optional<DescriptorObject> kept = read_block_descriptor(template_block->payload);
    if (kept && kept->class_id == kClass) descriptor = std::move(*kept);
  }
  // An empty class id means that no template descriptor was taken over.
  if (descriptor.class_id.empty()) descriptor.class_id = kClass;

  // Guards the division in the dash offset below: a resolution of zero or less counts as 72 there.
  const double resolution = stroke.resolution > 0.0 ? stroke.resolution : 72.0;
  std::vector<DescriptorValue> dashes;
  for (const double dash : stroke.dash_pattern) dashes.push_back(descriptor_unit_value("#Nne", dash));
  const DescriptorValue* old_content = descriptor_value(descriptor, "strokeStyleContent");
  const DescriptorObject* previous_paint =
      old_content != nullptr && old_content->kind == kDescriptorObject ? old_content->object.get()
                                                                       : nullptr;
  // Built before the set calls, because previous_paint points into the descriptor they change and
  // must not be used once the content item is replaced.
  DescriptorValue paint = descriptor_object_value(paint_object(stroke.content, previous_paint, converter));

  descriptor.set("strokeStyleVersion", descriptor_long_value(2));
  descriptor.set("strokeEnabled", descriptor_bool_value(stroke.enabled));
  descriptor.set("fillEnabled", descriptor_bool_value(stroke.fill_enabled));
  // Written in pixels, which width_value reads back unscaled, so the width does not depend on the
  // resolution.
  descriptor.set("strokeStyleLineWidth", descriptor_unit_value("#Pxl", stroke.width));
  // Undoes the parser's conversion: offset 3 times width 4 is 12 pixels, and 12 * 72 / 144 gives 6
  // points.
  descriptor.set("strokeStyleLineDashOffset",
                 descriptor_unit_value("#Pnt", stroke.dash_offset * stroke.width * 72.0 / resolution));
  descriptor.set("strokeStyleMiterLimit", descriptor_double_value(stroke.miter_limit));
  descriptor.set("strokeStyleLineCapType",
                 descriptor_enum_value("strokeStyleLineCapType", stroke.cap == VectorStrokeCap::round
                                                          ? "strokeStyleRoundCap"
                                                      : stroke.cap == VectorStrokeCap::square
                                                          ? "strokeStyleSquareCap"
                                                          : "strokeStyleButtCap"));
  descriptor.set("strokeStyleLineJoinType",
                 descriptor_enum_value("strokeStyleLineJoinType", stroke.join == VectorStrokeJoin::round
                                                           ? "strokeStyleRoundJoin"
                                                       : stroke.join == VectorStrokeJoin::bevel
                                                           ? "strokeStyleBevelJoin"
                                                           : "strokeStyleMiterJoin"));
  descriptor.set("strokeStyleLineAlignment",
                 descriptor_enum_value("strokeStyleLineAlignment", stroke.alignment == 0
                                                            ? "strokeStyleAlignInside"
                                                        : stroke.alignment == 2
                                                            ? "strokeStyleAlignOutside"
                                                            : "strokeStyleAlignCenter"));
  descriptor.set("strokeStyleScaleLock", descriptor_bool_value(stroke.scale_lock));
  descriptor.set("strokeStyleStrokeAdjust", descriptor_bool_value(stroke.stroke_adjust));
  descriptor.set("strokeStyleLineDashSet", list_value(std::move(dashes)));
  descriptor.set("strokeStyleBlendMode",
                 descriptor_enum_value("BlnM", std::string(blend_mode_lfx2_string(stroke.blend_mode))));
  descriptor.set("strokeStyleOpacity", descriptor_unit_value("#Prc", stroke.opacity * 100.0));
  descriptor.set("strokeStyleContent", std::move(paint));
  descriptor.set("strokeStyleResolution", descriptor_double_value(stroke.resolution));
  return descriptor_block_payload(descriptor, std::nullopt);
}

// A template that was read elsewhere through another converter may not compare equal here, in
// which case it is patched instead of returned as it stands.
std::vector<std::uint8_t> vector_stroke_block_payload(const VectorStroke& stroke,
                                                      const UnknownPsdBlock* template_block) {
  return vector_stroke_block_payload(stroke, template_block, CmykColorConverter{});
}

std::optional<std::vector<std::uint8_t>> vector_stroke_block_with_paint(
    std::span<const std::uint8_t> payload, const VectorFill& paint) {
  // The parse serves only as a check and its result is dropped. It refuses a payload whose present
  // paint cannot be read, where vector_stroke_block_payload would replace that paint. A payload
  // with no paint item passes and receives one.
  if (!parse_vector_stroke_block(payload, CmykColorConverter{}, nullptr)) return std::nullopt;
  std::optional<DescriptorObject> descriptor = read_block_descriptor(payload);
  if (!descriptor) return std::nullopt;
  const DescriptorValue* old_content = descriptor_value(*descriptor, "strokeStyleContent");
  const DescriptorObject* previous_paint =
      old_content != nullptr && old_content->kind == kDescriptorObject ? old_content->object.get()
                                                                       : nullptr;
  // The new paint is complete before set runs, since arguments are evaluated first, so
  // previous_paint is still valid while its colour items are copied.
  descriptor->set("strokeStyleContent",
                  descriptor_object_value(paint_object(paint, previous_paint, CmykColorConverter{})));
  return descriptor_block_payload(*descriptor, std::nullopt);
}

}  // namespace kestro::psd
