// Compound vector layers: group-kind markers, the content of one part, merging vector
// layers into parts and pushing appearance edits into the parts.
#include "vector/vector_compound.h"

#include <algorithm>
#include <array>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "model/effects_reference_point.h"
#include "model/vector_layer.h"

namespace kestro {

namespace {

// Marks groups that stand for vector layers, splits compound content into plain content part by
// part, and merges vector layers into one compound content. Parts refer to subpaths and live-shape
// records by shape group number, so splitting selects by that number and merging renumbers path,
// records and parts through one map per layer. A group's kind is held either in its metadata or in
// a preserved block, and the setter clears both places before it writes. Edits of the content's
// own fill and stroke reach the parts only through the update at the end.
constexpr const char* kOpenPathStrokesKey = "kestro.psd.openPathStrokes";

// "KVCL" and version 1, big-endian: the whole payload of a marker block.
const std::array<std::uint8_t, 8> kCompoundPayload{0x4B, 0x56, 0x43, 0x4C, 0, 0, 0, 1};

bool is_marker_payload(const std::vector<std::uint8_t>& payload) {
  // The four-iterator form also compares lengths, so a payload with bytes after the eight expected
  // ones does not match.
  return std::equal(payload.begin(), payload.end(), kCompoundPayload.begin(), kCompoundPayload.end());
}

bool contains(const std::vector<std::int32_t>& groups, std::int32_t group) {
  return std::find(groups.begin(), groups.end(), group) != groups.end();
}

bool any_compound(const std::vector<Layer>& layers) {
  for (const Layer& layer : layers) {
    // Children are searched whatever the kind of their layer, and the first hit ends the search.
    if (layer_is_compound_vector(layer) || any_compound(layer.children())) return true;
  }
  return false;
}

}  // namespace

CompoundVectorGroupKind compound_vector_group_kind(const Layer& layer) {
  if (layer.kind() != LayerKind::group) return CompoundVectorGroupKind::ordinary;
  // The metadata is looked at first and wins over any marker block the group also holds.
  if (layer.metadata().count(kOpenPathStrokesKey) != 0) {
    return CompoundVectorGroupKind::open_path_strokes;
  }
  for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
    // A block with a marker key but another payload does not end the search, so a later valid
    // block can still decide the kind.
    if (!is_marker_payload(block.payload)) continue;
    if (block.key == "kvcl") return CompoundVectorGroupKind::compound;
    if (block.key == "kvfi") return CompoundVectorGroupKind::nested_fill_opacity;
  }
  return CompoundVectorGroupKind::ordinary;
}

void set_compound_vector_group_kind(Layer& layer, CompoundVectorGroupKind kind) {
  // Old markers go first, since the reader takes the metadata before blocks and the first valid
  // block before later ones; a leftover would hide the marker added below.
  layer.metadata().erase(kOpenPathStrokesKey);
  std::erase_if(layer.unknown_psd_blocks(), [](const UnknownPsdBlock& block) {
    return block.key == "kvcl" || block.key == "kvfi";
  });
  const auto marker = [](std::string key) {
    return UnknownPsdBlock{std::move(key),
                           std::vector<std::uint8_t>(kCompoundPayload.begin(), kCompoundPayload.end()),
                           false, -1};
  };
  switch (kind) {
    case CompoundVectorGroupKind::open_path_strokes:
      layer.metadata().insert_or_assign(kOpenPathStrokesKey, std::string("1"));
      break;
    case CompoundVectorGroupKind::compound:
      layer.unknown_psd_blocks().push_back(marker("kvcl"));
      break;
    case CompoundVectorGroupKind::nested_fill_opacity:
      layer.unknown_psd_blocks().push_back(marker("kvfi"));
      break;
    // An ordinary group is one without a marker, so the removal above is all it needs.
    default:
      break;
  }
}

bool layer_is_compound_vector(const Layer& layer) {
  return layer_is_vector_shape(layer) && !layer.vector_shape()->parts.empty();
}

bool document_has_compound_vectors(const Document& document) {
  return any_compound(document.layers());
}

VectorShapeContent vector_shape_part_content(const VectorShapeContent& content,
                                             const VectorShapePart& part) {
  VectorShapeContent result;
  result.fill = part.fill;
  result.stroke = part.stroke;
  result.disabled = part.disabled;
  result.invert = part.invert;
  result.density = content.density;
  result.feather = content.feather;
  for (const PathSubpath& subpath : content.path.subpaths) {
    // The subpaths keep the order of the content's path, not that of the part's group list, and a
    // group listed by two parts shows up in the content of both.
    if (contains(part.shape_groups, subpath.shape_group)) result.path.subpaths.push_back(subpath);
  }
  for (const LiveShapeParams& shape : content.origination) {
    if (contains(part.shape_groups, shape.origin_index)) result.origination.push_back(shape);
  }
  // A part that had a path but finds none of its subpaths here must not paint as if its path had
  // been empty from the start. Parts flagged as empty or disabled keep their fill and stroke.
  if (result.path.empty() && !part.source_path_empty && !part.disabled) {
    result.fill.kind = static_cast<VectorFillKind>(0);
    result.stroke.enabled = false;
  }
  return result;
}

VectorShapeContent combine_vector_appearances(std::span<const Layer* const> layers) {
  VectorShapeContent result;
  std::int64_t next_group = 0;
  for (const Layer* layer : layers) {
    if (layer == nullptr || !layer_is_vector_shape(*layer)) {
      throw std::runtime_error("Expected an editable vector layer");
    }
    const VectorShapeContent& content = *layer->vector_shape();
    // Made anew for each layer, so equal numbers in two layers stay apart, while next_group runs
    // on. Groups are numbered as they first appear in the path: 5, 2, 5 in the first layer become
    // 0, 1, 0, and group 5 of the next layer becomes 2.
    std::map<std::int32_t, std::int32_t> renumbered;
    for (const PathSubpath& subpath : content.path.subpaths) {
      auto found = renumbered.find(subpath.shape_group);
      if (found == renumbered.end()) {
        // The highest number given out is 2147483646; one more new group throws.
        if (next_group > 2147483646) throw std::runtime_error("Too many vector shape groups");
        found = renumbered.emplace(subpath.shape_group, static_cast<std::int32_t>(next_group++)).first;
      }
      PathSubpath copy = subpath;
      copy.shape_group = found->second;
      result.path.subpaths.push_back(std::move(copy));
    }
    for (const LiveShapeParams& shape : content.origination) {
      const auto found = renumbered.find(shape.origin_index);
      // A record whose group has no subpath in this layer has no new number and is dropped.
      if (found == renumbered.end() || (shape.kind == 5 && !shape.raw_descriptor.empty())) continue;
      LiveShapeParams copy = shape;
      copy.origin_index = found->second;
      result.origination.push_back(std::move(copy));
    }
    std::vector<VectorShapePart> parts;
    if (!content.parts.empty()) {
      // The layer's opacity applies to its parts together. Moved into each part it would give
      // another result where they overlap: two opaque parts at 0.5 each cover 0.75 there, not 0.5.
      if (layer->opacity() != 1.0f || layer->fill_opacity() != 1.0f) {
        throw std::runtime_error("Cannot remove a vector opacity boundary");
      }
      parts = content.parts;
    } else {
      VectorShapePart part;
      // The layer's old numbers go in here, because the loop below renames the groups of plain and
      // compound parts alike; new numbers would be mapped twice.
      for (const auto& [own, renamed] : renumbered) part.shape_groups.push_back(own);
      part.source_path_empty = content.path.empty();
      part.disabled = content.disabled;
      part.invert = content.invert;
      part.fill = content.fill;
      part.stroke = content.stroke;
      const auto [x, y] = layer_effects_reference_point(*layer);
      part.reference_x = x;
      part.reference_y = y;
      parts.push_back(std::move(part));
    }
    for (VectorShapePart& part : parts) {
      std::vector<std::int32_t> groups;
      for (const std::int32_t group : part.shape_groups) {
        const auto found = renumbered.find(group);
        // Groups without a subpath drop out, so a part can end up with no groups and still be
        // kept.
        if (found != renumbered.end()) groups.push_back(found->second);
      }
      part.shape_groups = std::move(groups);
      // For a compound layer both factors are exactly 1 after the check above, so its parts keep
      // their own opacities.
      part.opacity *= layer->opacity();
      part.fill_opacity *= layer->fill_opacity();
      result.parts.push_back(std::move(part));
    }
  }
  // Only an empty list of layers leaves no parts, and then the default content is returned.
  if (!result.parts.empty()) {
    result.fill = result.parts.front().fill;
    result.stroke = result.parts.front().stroke;
  }
  return result;
}

// Compares the new values with the former ones, not with those of the part, so settings that were
// not edited may go on differing between parts. With widths 1 and 3 in two parts, an edit from 2
// to 5 makes both 5, while each keeps its own cap. The former values must be taken before the
// edit, or nothing counts as changed.
void update_vector_part_appearance(VectorShapeContent& content, const VectorFill& previous_fill,
                                   const VectorStroke& previous_stroke) {
  const VectorStroke& now = content.stroke;
  for (VectorShapePart& part : content.parts) {
    // The fill is copied whole, so a change to one field of it replaces everything the part's fill
    // held.
    if (!(content.fill == previous_fill)) part.fill = content.fill;
    VectorStroke& stroke = part.stroke;
    if (!(now.content == previous_stroke.content)) stroke.content = now.content;
    // Each stroke setting needs its own call below; one without a call would keep its old value in
    // the parts after an edit.
    const auto follow = [](auto& mine, const auto& current, const auto& previous) {
      if (!(current == previous)) mine = current;
    };
    follow(stroke.enabled, now.enabled, previous_stroke.enabled);
    follow(stroke.fill_enabled, now.fill_enabled, previous_stroke.fill_enabled);
    follow(stroke.width, now.width, previous_stroke.width);
    follow(stroke.dash_offset, now.dash_offset, previous_stroke.dash_offset);
    follow(stroke.miter_limit, now.miter_limit, previous_stroke.miter_limit);
    follow(stroke.cap, now.cap, previous_stroke.cap);
    follow(stroke.join, now.join, previous_stroke.join);
    follow(stroke.alignment, now.alignment, previous_stroke.alignment);
    follow(stroke.scale_lock, now.scale_lock, previous_stroke.scale_lock);
    follow(stroke.stroke_adjust, now.stroke_adjust, previous_stroke.stroke_adjust);
    follow(stroke.dash_pattern, now.dash_pattern, previous_stroke.dash_pattern);
    follow(stroke.blend_mode, now.blend_mode, previous_stroke.blend_mode);
    follow(stroke.opacity, now.opacity, previous_stroke.opacity);
    follow(stroke.resolution, now.resolution, previous_stroke.resolution);
  }
}

}  // namespace kestro
