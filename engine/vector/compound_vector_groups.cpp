// Compound vector groups: expanding compound layers into marked groups and folding marked
// groups back into single vector layers.
#include "vector/compound_vector_groups.h"

#include <utility>
#include <vector>

#include "model/blend_if.h"
#include "model/layer_vector_mask.h"
#include "model/effects_reference_point.h"
#include "model/layer_tree.h"
#include "model/vector_layer.h"
#include "vector/detail/vector_psd_groups.h"
#include "vector/shape_raster.h"
#include "vector/vector_compound.h"

namespace kestro {

namespace {

// Set to "1" on each layer that is given a vector shape here, both the parts of an expansion and
// the layer a fold makes.
constexpr const char* kShapeKey = "kestro.vector.shape";
constexpr const char* kOpenPathStrokesKey = "kestro.psd.openPathStrokes";

// The moved-from children stay in the source's list as empty shells until the clear drops them.
void move_children_into(Layer& from, Layer& to) {
  for (Layer& child : from.children()) to.add_child(std::move(child));
  from.children().clear();
}

// A layer takes its id before its children are visited, so a nested group is numbered ahead of the
// parts inside it. The expanded group itself is not in this list and keeps the id of the layer it
// stands for.
void renumber(std::vector<Layer>& layers, Document& document, bool rasterize) {
  const Rect canvas = Rect::from_size(document.width(), document.height());
  for (Layer& layer : layers) {
    layer = layer.clone_with_id(document.allocate_layer_id());
    if (layer.kind() == LayerKind::group) {
      renumber(layer.children(), document, rasterize);
    } else if (rasterize) {
      update_vector_shape_raster(layer, canvas, &document.metadata().patterns);
    }
  }
}

// The children of a freshly expanded layer go to renumber and not back through this function; only
// groups that were already in the document are searched further.
void expand_list(std::vector<Layer>& layers, Document& document, bool rasterize) {
  for (Layer& layer : layers) {
    if (layer_is_compound_vector(layer)) {
      layer = expand_compound_vector_layer(layer);
      renumber(layer.children(), document, rasterize);
    } else if (layer.kind() == LayerKind::group) {
      expand_list(layer.children(), document, rasterize);
    }
  }
}

// Anything a part could not carry through a fold rules the layer out. Opacity and fill opacity are
// not tested, since the expansion itself writes them from the part and values below 1 are
// expected.
bool plain_part_layer(const Layer& layer) {
  return layer_is_vector_shape(layer) && layer.vector_shape()->parts.empty() && layer.visible() &&
         layer.lock_flags() == 0 && !layer.clipped() && !layer.mask() && !layer.vector_mask() &&
         layer.layer_style().empty() && !layer.smart_filter_stack() &&
         layer.blend_mode() == BlendMode::normal && vector_lock_reason(layer).empty() &&
         layer.restricted_channels() == 0 && layer.channel_restriction_supported() &&
         !blend_if_payload_has_non_identity_or_unsupported(layer.raw_psd_blending_ranges());
}

// The group's opacity is not tested: folded_content reads it as the fill opacity of the folded
// layer.
bool plain_fill_opacity_group(const Layer& group) {
  return group.lock_flags() == 0 && !group.mask() && !group.vector_mask() &&
         group.layer_style().empty() && group.blend_mode() == BlendMode::normal &&
         group.visible() && !group.clipped() && group.restricted_channels() == 0 &&
         group.channel_restriction_supported() &&
         !blend_if_payload_has_non_identity_or_unsupported(group.raw_psd_blending_ranges());
}

// The content and fill opacity of the one layer a marked group stands for.
struct Folded {
  VectorShapeContent content;
  float fill_opacity = 1.0f;
};

// Only reads the group; an empty result makes collapse_list leave it untouched.
std::optional<Folded> folded_content(const Layer& group) {
  const CompoundVectorGroupKind kind = compound_vector_group_kind(group);
  if (kind != CompoundVectorGroupKind::compound && kind != CompoundVectorGroupKind::open_path_strokes) {
    return std::nullopt;
  }
  if (group.children().empty() ||
      blend_if_payload_has_non_identity_or_unsupported(group.raw_psd_group_boundary_blending_ranges())) {
    return std::nullopt;
  }
  const std::vector<Layer>* members = &group.children();
  float fill_opacity = 1.0f;
  // A lone nested group marked for fill opacity is looked through: with opacity 0.5 it yields
  // fill_opacity 0.5 and its children become the members. Any other lone group ends a compound
  // fold, but for open path strokes it stays a member for restored_open_path_strokes to judge.
  if (members->size() == 1 && members->front().kind() == LayerKind::group) {
    const Layer& nested = members->front();
    if (compound_vector_group_kind(nested) == CompoundVectorGroupKind::nested_fill_opacity) {
      if (!plain_fill_opacity_group(nested)) return std::nullopt;
      fill_opacity = nested.opacity();
      members = &nested.children();
    } else if (kind == CompoundVectorGroupKind::compound) {
      return std::nullopt;
    }
  }
  if (kind == CompoundVectorGroupKind::compound) {
    // The outer group had a child, but the nested group now looked into may have none.
    if (members->empty()) return std::nullopt;
    std::vector<const Layer*> parts;
    for (const Layer& member : *members) {
      if (!plain_part_layer(member)) return std::nullopt;
      parts.push_back(&member);
    }
    return Folded{combine_vector_appearances(parts), fill_opacity};
  }
  std::optional<VectorShapeContent> restored = restored_open_path_strokes(*members);
  if (!restored) return std::nullopt;
  return Folded{std::move(*restored), fill_opacity};
}

void collapse_list(std::vector<Layer>& layers, Document& document) {
  const Rect canvas = Rect::from_size(document.width(), document.height());
  for (Layer& group : layers) {
    if (group.kind() != LayerKind::group) continue;
    collapse_list(group.children(), document);
    std::optional<Folded> folded = folded_content(group);
    if (!folded) continue;
    // Looked up while the group still has its children; once it is replaced, the active layer's
    // place in it can no longer be found.
    const std::optional<std::uint64_t> active = document.active_layer_id();
    const bool active_inside = active && layer_contains_descendant(group, *active);
    Layer layer(group.id(), group.name(), PixelBuffer());
    copy_vector_layer_properties(group, layer);
    // Runs after the properties are copied, as does the block removal below, so that group marks
    // brought along do not stay on a plain layer.
    layer.metadata().erase(kOpenPathStrokesKey);
    layer.set_fill_opacity(folded->fill_opacity);
    std::erase_if(layer.unknown_psd_blocks(), [](const UnknownPsdBlock& block) {
      return block.key == "kvcl" || block.key == "lsct" || block.key == "lsdk";
    });
    layer.metadata()[kShapeKey] = "1";
    layer.set_vector_shape(std::move(folded->content));
    mark_layer_vector_block_dirty(layer);
    update_vector_shape_raster(layer, canvas, &document.metadata().patterns);
    // Read before the move, which leaves the layer's own state unreliable.
    const std::uint64_t id = layer.id();
    group = std::move(layer);
    if (active_inside) document.set_active_layer(id);
  }
}

}  // namespace

// The shape is dereferenced unchecked. With two parts and fill opacity 0.4, the result is a group
// of fill opacity 1 holding one nested group of opacity 0.4, which holds the two parts.
Layer expand_compound_vector_layer(const Layer& layer) {
  const VectorShapeContent& content = *layer.vector_shape();
  Layer group(layer.id(), layer.name(), LayerKind::group);
  copy_vector_layer_properties(layer, group);
  strip_layer_vector_data(group);
  if (layer.vector_mask()) group.set_vector_mask(*layer.vector_mask());
  set_compound_vector_group_kind(group, CompoundVectorGroupKind::compound);
  // The layer's fill opacity goes to the nested group's opacity below; left here too, it would
  // count twice.
  group.set_fill_opacity(1.0f);
  for (const VectorShapePart& part : content.parts) {
    Layer child(0, layer.name(), PixelBuffer());
    child.set_bounds(layer.bounds());
    child.set_opacity(part.opacity);
    child.set_fill_opacity(part.fill_opacity);
    set_layer_effects_reference_point(child, part.reference_x, part.reference_y);
    child.metadata()[kShapeKey] = "1";
    child.set_vector_shape(vector_shape_part_content(content, part));
    mark_layer_vector_block_dirty(child);
    group.add_child(std::move(child));
  }
  if (layer.fill_opacity() != 1.0f) {
    Layer nested(0, layer.name(), LayerKind::group);
    nested.set_opacity(layer.fill_opacity());
    set_compound_vector_group_kind(nested, CompoundVectorGroupKind::nested_fill_opacity);
    // The parts must leave before the nested group is added, or it would be among the children
    // moved into itself.
    move_children_into(group, nested);
    group.add_child(std::move(nested));
  }
  return group;
}

// Fresh ids are drawn from the copy, so the source document's id allocation does not advance.
Document expand_compound_vectors(const Document& document, bool rasterize) {
  Document copy = document;
  expand_list(copy.layers(), copy, rasterize);
  return copy;
}

void collapse_compound_vector_groups(Document& document) {
  collapse_list(document.layers(), document);
}

}  // namespace kestro
