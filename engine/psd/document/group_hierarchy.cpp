// Rebuilding groups from the section-divider records of a flat layer list, and copying a
// layer's state onto another layer.
#include "model/layer_flags.h"
#include "model/layer_locks.h"
#include "model/layer_vector_mask.h"
#include "model/smart_filter_stack.h"
#include "model/vector_shape_content.h"
#include "psd/document/detail/layer_info.h"

namespace kestro::psd {

namespace {

// The root and 64 nested groups.
constexpr std::size_t kMaxOpenFrames = 65;

struct GroupFrame {
  std::vector<Layer> children;
  std::vector<std::uint8_t> boundary_ranges;  // of the divider that opened the frame
};

}  // namespace

std::vector<Layer> build_group_hierarchy(std::vector<DecodedLayer> decoded, bool* damaged) {
  std::vector<GroupFrame> frames(1);
  std::size_t ignored_dividers = 0;
  bool broken = false;
  for (DecodedLayer& entry : decoded) {
    const std::int32_t type = entry.section_divider;
    if (type == 3) {
      if (frames.size() >= kMaxOpenFrames) {
        ++ignored_dividers;
        continue;
      }
      GroupFrame frame;
      frame.boundary_ranges = entry.layer.raw_psd_blending_ranges();
      frames.push_back(std::move(frame));
    } else if (type == 1 || type == 2) {
      if (ignored_dividers > 0) {
        // The group's divider was dropped for depth: its contents stay where they are.
        --ignored_dividers;
        continue;
      }
      GroupFrame closed;
      if (frames.size() > 1) {
        closed = std::move(frames.back());
        frames.pop_back();
      } else {
        // The group's start was lost: its contents are somewhere below, outside it.
        broken = true;
      }
      Layer group(0, entry.layer.name(), LayerKind::group);
      copy_layer_state(group, entry.layer);
      group.raw_psd_group_boundary_blending_ranges() = std::move(closed.boundary_ranges);
      set_layer_group_expanded(group, type == 1);
      for (Layer& child : closed.children) {
        group.add_child(std::move(child));
      }
      frames.back().children.push_back(std::move(group));
    } else {
      // A type the format does not have stands where a divider or a group record was.
      if (type != 0) broken = true;
      frames.back().children.push_back(std::move(entry.layer));
    }
  }
  if (frames.size() > 1) broken = true;
  while (frames.size() > 1) {
    GroupFrame open = std::move(frames.back());
    frames.pop_back();
    for (Layer& child : open.children) {
      frames.back().children.push_back(std::move(child));
    }
  }
  if (damaged != nullptr) *damaged = broken;
  return std::move(frames.front().children);
}

void copy_layer_state(Layer& target, const Layer& source) {
  target.set_bounds(source.bounds());
  target.set_blend_mode(source.blend_mode());
  target.set_opacity(source.opacity());
  target.set_fill_opacity(source.fill_opacity());
  target.set_visible(source.visible());
  target.set_clipped(source.clipped());
  set_layer_lock_flags(target, source.lock_flags());
  target.layer_style() = source.layer_style();
  target.metadata() = source.metadata();
  target.mask() = source.mask();
  target.raw_psd_blending_ranges() = source.raw_psd_blending_ranges();
  target.set_blend_if_rgb_compatible(source.blend_if_rgb_compatible());
  if (source.channel_restriction_supported()) {
    target.set_restricted_channels(source.restricted_channels());
  } else {
    target.set_channel_restriction_unsupported();
  }
  target.raw_psd_group_boundary_blending_ranges() = source.raw_psd_group_boundary_blending_ranges();
  target.unknown_psd_blocks() = source.unknown_psd_blocks();
  if (source.smart_filter_stack()) {
    target.set_smart_filter_stack(*source.smart_filter_stack());
  }
  if (source.vector_shape()) {
    target.set_vector_shape(*source.vector_shape());
  }
  if (source.vector_mask()) {
    target.set_vector_mask(*source.vector_mask());
  }
}

}  // namespace kestro::psd
