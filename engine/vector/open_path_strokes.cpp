// Open-path stroke layers: splitting a stroked layer with open subpaths into a marked group
// for PSD, and rebuilding it from such a group's members.
#include "vector/open_path_strokes.h"

#include <utility>

#include "model/blend_if.h"
#include "model/layer_vector_mask.h"
#include "model/effects_reference_point.h"
#include "model/vector_layer.h"
#include "vector/detail/vector_psd_groups.h"
#include "vector/shape_raster.h"
#include "vector/vector_compound.h"

namespace kestro {

namespace {

// Stroked shapes with an open subpath are replaced, in a copy of the document, by a marked group
// holding an optional fill layer and one stroke layer for each subpath; the reverse path rebuilds
// the single shape from such members. One predicate decides which layers qualify, and the
// expansion, the document query and the record count all rely on it. The rebuild accepts only what
// the expansion could have produced and otherwise returns nothing, so a change to how the group is
// built must be matched in both the record count and the rebuild.
constexpr const char* kShapeKey = "kestro.vector.shape";

bool needs_open_path_strokes(const Layer& layer) {
  if (!layer_is_vector_shape(layer) || !vector_lock_reason(layer).empty()) return false;
  const VectorShapeContent& content = *layer.vector_shape();
  const VectorStroke& stroke = content.stroke;
  if (!content.parts.empty() || content.disabled) return false;
  // Writing the width test as a negated comparison also turns away a NaN width, which `width <=
  // 0.0` would let through.
  if (!stroke.enabled || !(stroke.width > 0.0) || stroke.content.kind != VectorFillKind::solid ||
      stroke.alignment != 1) {
    return false;
  }
  const auto& subpaths = content.path.subpaths;
  if (subpaths.size() < 2) return false;
  for (const PathSubpath& subpath : subpaths) {
    if (!subpath.closed) return true;
  }
  return false;
}

bool any_needs(const std::vector<Layer>& layers) {
  for (const Layer& layer : layers) {
    if (needs_open_path_strokes(layer) || any_needs(layer.children())) return true;
  }
  return false;
}

// Carries the document copy being changed, which supplies new layer ids and the patterns, and the
// canvas the new rasters are drawn for. It holds a reference, so the copy must outlive it.
struct Expansion {
  Document& document;
  Rect canvas;
};

// Builds one shape layer of the group with the source's name, bounds and effects reference point.
// The content has to be set before the raster update at the end, which draws from it.
Layer make_child(const Layer& source, VectorShapeContent content, Expansion& e) {
  Layer child(e.document.allocate_layer_id(), source.name(), PixelBuffer());
  child.set_bounds(source.bounds());
  const auto [x, y] = layer_effects_reference_point(source);
  set_layer_effects_reference_point(child, x, y);
  child.metadata()[kShapeKey] = "1";
  child.set_vector_shape(std::move(content));
  mark_layer_vector_block_dirty(child);
  update_vector_shape_raster(child, e.canvas, &e.document.metadata().patterns);
  return child;
}

Layer expand_layer(const Layer& layer, Expansion& e) {
  const VectorShapeContent& content = *layer.vector_shape();
  const VectorStroke& stroke = content.stroke;
  Layer group(layer.id(), layer.name(), LayerKind::group);
  copy_vector_layer_properties(layer, group);
  strip_layer_vector_data(group);
  // The mask is set again after the strip, so the group carries it whatever the strip removed from
  // the copied state.
  if (layer.vector_mask()) group.set_vector_mask(*layer.vector_mask());
  set_compound_vector_group_kind(group, CompoundVectorGroupKind::open_path_strokes);
  // The layer's fill opacity is not lost: when it is not 1 it becomes the opacity of the nested
  // group made below.
  group.set_fill_opacity(1.0f);

  // A fill layer is made even when the fill is switched off if the shape is inverted or has
  // origination data, because the stroke pieces carry neither. Its `fill_enabled` flag keeps the
  // original value for the rebuild to read.
  if (stroke.fill_enabled || content.invert || !content.origination.empty()) {
    VectorShapeContent fill = content;
    fill.stroke.enabled = false;
    group.add_child(make_child(layer, std::move(fill), e));
  }
  Layer strokes(e.document.allocate_layer_id(), layer.name(), LayerKind::group);
  strokes.set_opacity(static_cast<float>(stroke.opacity));
  strokes.set_blend_mode(stroke.blend_mode);
  // The opacity is compared as a float because that is how the layer stores it; a double that
  // rounds to 1.0f needs no group of its own.
  const bool stroke_group = static_cast<float>(stroke.opacity) != 1.0f ||
                            stroke.blend_mode != BlendMode::normal;
  for (const PathSubpath& subpath : content.path.subpaths) {
    VectorShapeContent piece;
    piece.path.subpaths.push_back(subpath);
    piece.fill = content.fill;
    piece.stroke = stroke;
    piece.stroke.fill_enabled = false;
    // Opacity and blend mode belong to the enclosing group, so they apply once to all strokes
    // together. Left on the pieces, two 50% strokes would build up to 75% where they cross.
    piece.stroke.opacity = 1.0;
    piece.stroke.blend_mode = BlendMode::normal;
    Layer child = make_child(layer, std::move(piece), e);
    (stroke_group ? strokes : group).add_child(std::move(child));
  }
  if (stroke_group) group.add_child(std::move(strokes));
  if (layer.fill_opacity() != 1.0f) {
    Layer nested(e.document.allocate_layer_id(), layer.name(), LayerKind::group);
    nested.set_opacity(layer.fill_opacity());
    set_compound_vector_group_kind(nested, CompoundVectorGroupKind::nested_fill_opacity);
    for (Layer& child : group.children()) nested.add_child(std::move(child));
    // The children have been moved from, so the emptied layers are cleared before the nested group
    // is added as the only child.
    group.children().clear();
    group.add_child(std::move(nested));
  }
  return group;
}

void expand_list(std::vector<Layer>& layers, Expansion& e) {
  for (Layer& layer : layers) {
    if (needs_open_path_strokes(layer)) {
      // The new group is complete before it replaces the layer it was read from. It is not
      // descended into, so its pieces are not examined again.
      layer = expand_layer(layer, e);
    } else if (layer.kind() == LayerKind::group) {
      expand_list(layer.children(), e);
    }
  }
}

// A group's identity Blend If, its layer-record one and its closing record's one.
bool group_blends_plainly(const Layer& group) {
  return !blend_if_payload_has_non_identity_or_unsupported(group.raw_psd_blending_ranges()) &&
         !blend_if_payload_has_non_identity_or_unsupported(
             group.raw_psd_group_boundary_blending_ranges());
}

// Opacity and blend mode are deliberately not tested here, since the rebuild takes them as the
// stroke's own.
bool plain_stroke_group(const Layer& group) {
  return group.visible() && !group.clipped() && group.fill_opacity() == 1.0f &&
         group.lock_flags() == 0 && !group.mask() && !group.vector_mask() &&
         group.layer_style().empty() && !group.smart_filter_stack() &&
         group.restricted_channels() == 0 && group.channel_restriction_supported() &&
         group_blends_plainly(group);
}

bool same_outline(const PathSubpath& a, const PathSubpath& b) {
  return a.closed == b.closed && a.anchors == b.anchors;
}

}  // namespace

bool document_has_open_path_strokes(const Document& document) {
  return any_needs(document.layers());
}

std::size_t open_path_stroke_records(const Layer& layer) {
  if (!needs_open_path_strokes(layer)) return 0;
  // As expand_layer builds it.
  const VectorShapeContent& content = *layer.vector_shape();
  const VectorStroke& stroke = content.stroke;
  // A group takes two records, one to open and one to close it, and each piece takes one. Three
  // subpaths with a fill, stroke opacity 0.5 and fill opacity 0.8 give 2 + 3 + 1 + 2 + 2 = 10.
  std::size_t records = 2 + content.path.subpaths.size();
  if (stroke.fill_enabled || content.invert || !content.origination.empty()) ++records;
  if (static_cast<float>(stroke.opacity) != 1.0f || stroke.blend_mode != BlendMode::normal) records += 2;
  if (layer.fill_opacity() != 1.0f) records += 2;
  return records;
}

Document expand_open_path_strokes(const Document& document) {
  Document copy = document;
  Expansion e{copy, Rect::from_size(copy.width(), copy.height())};
  expand_list(copy.layers(), e);
  return copy;
}

std::optional<VectorShapeContent> restored_open_path_strokes(const std::vector<Layer>& members) {
  if (members.empty()) return std::nullopt;
  const Layer* fill_child = nullptr;
  const Layer& first = members.front();
  // A leading shape with its stroke disabled can only be the fill layer, as every stroke piece has
  // its stroke enabled.
  if (first.vector_shape() && !first.vector_shape()->stroke.enabled) {
    if (!plain_vector_group_child(first) || !layer_is_vector_shape(first) ||
        !first.vector_shape()->parts.empty() || first.vector_shape()->path.subpaths.size() < 2) {
      return std::nullopt;
    }
    fill_child = &first;
  }
  const std::size_t skip = fill_child != nullptr ? 1 : 0;
  if (members.size() == skip) return std::nullopt;

  std::vector<const Layer*> strokes;
  double opacity = 1.0;
  BlendMode blend_mode = BlendMode::normal;
  if (members.size() - skip == 1 && members[skip].kind() == LayerKind::group) {
    const Layer& group = members[skip];
    if (!plain_stroke_group(group)) return std::nullopt;
    for (const Layer& child : group.children()) strokes.push_back(&child);
    // The opacity has been through a float, so 0.3 comes back as about 0.30000001.
    opacity = group.opacity();
    blend_mode = group.blend_mode();
  } else {
    for (std::size_t i = skip; i < members.size(); ++i) strokes.push_back(&members[i]);
  }
  if (strokes.size() < 2) return std::nullopt;

  VectorShapeContent result;
  if (fill_child != nullptr) {
    // Pieces are matched to the fill's subpaths by position, so the counts must agree before the
    // loop indexes them.
    if (strokes.size() != fill_child->vector_shape()->path.subpaths.size()) return std::nullopt;
    result = *fill_child->vector_shape();
  }
  const VectorStroke* common = nullptr;
  for (std::size_t i = 0; i < strokes.size(); ++i) {
    const Layer& layer = *strokes[i];
    if (!plain_vector_group_child(layer) || !layer_is_vector_shape(layer) ||
        layer_is_compound_vector(layer) || !vector_lock_reason(layer).empty()) {
      return std::nullopt;
    }
    const VectorShapeContent& piece = *layer.vector_shape();
    const VectorStroke& stroke = piece.stroke;
    if (piece.path.subpaths.size() != 1 || piece.disabled || piece.invert || !stroke.enabled ||
        stroke.fill_enabled || stroke.opacity != 1.0 || stroke.blend_mode != BlendMode::normal ||
        stroke.content.kind != VectorFillKind::solid || stroke.alignment != 1) {
      return std::nullopt;
    }
    const PathSubpath& subpath = piece.path.subpaths.front();
    if (fill_child != nullptr) {
      if (!same_outline(subpath, fill_child->vector_shape()->path.subpaths[i])) return std::nullopt;
    } else {
      // Without a fill layer the outline and fill come from the pieces themselves. Origination
      // data is refused here because the expansion would have made a fill layer to hold it.
      if (!piece.origination.empty()) return std::nullopt;
      if (i == 0) {
        result.fill = piece.fill;
      } else if (!(piece.fill == result.fill)) {
        return std::nullopt;
      }
      result.path.subpaths.push_back(subpath);
    }
    if (common == nullptr) {
      common = &stroke;
    } else if (!(stroke == *common)) {
      return std::nullopt;
    }
  }
  const bool fill_enabled = fill_child != nullptr && fill_child->vector_shape()->stroke.fill_enabled;
  // At least two strokes passed the loop, so `common` is set. The whole stroke is copied first
  // because the pieces hold opacity 1, normal blending and no fill, which the next lines replace
  // with the group's and the fill layer's values.
  result.stroke = *common;
  result.stroke.opacity = opacity;
  result.stroke.blend_mode = blend_mode;
  result.stroke.fill_enabled = fill_enabled;
  return result;
}

}  // namespace kestro
