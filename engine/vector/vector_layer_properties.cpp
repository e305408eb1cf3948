// The layer state that compound and open-path-stroke groups copy from the layer they stand
// for, and back.
#include <utility>

#include "model/blend_if.h"
#include "model/layer_vector_mask.h"
#include "vector/detail/vector_psd_groups.h"

namespace kestro {

// Copies layer state between a vector layer and the group that stands for it, and tests whether a
// group's child has such state of its own. Metadata and preserved blocks are replaced whole, so a
// group marker set on the target earlier is lost and has to be set after the copy.
void copy_vector_layer_properties(const Layer& from, Layer& to) {
  to.set_visible(from.visible());
  to.set_clipped(from.clipped());
  to.set_opacity(from.opacity());
  to.set_fill_opacity(from.fill_opacity());
  to.set_blend_mode(from.blend_mode());
  to.set_lock_flags(from.lock_flags());
  to.set_bounds(from.bounds());
  to.set_blend_if_payload(from.raw_psd_blending_ranges(), from.blend_if_rgb_compatible());
  if (from.channel_restriction_supported()) {
    to.set_restricted_channels(from.restricted_channels());
  } else {
    to.set_channel_restriction_unsupported();
  }
  to.metadata() = from.metadata();
  to.unknown_psd_blocks() = from.unknown_psd_blocks();
  to.layer_style() = from.layer_style();
  // A source without a mask leaves the target's mask as it was; the same holds for the vector
  // mask.
  if (from.mask()) to.set_mask(*from.mask());
  if (from.vector_mask()) to.set_vector_mask(*from.vector_mask());
}

// One differing value is enough for false, and opacities are compared exactly. Bounds, metadata
// and preserved blocks are not looked at.
bool plain_vector_group_child(const Layer& layer) {
  return layer.visible() && layer.opacity() == 1.0f && layer.fill_opacity() == 1.0f &&
         !layer.clipped() && layer.lock_flags() == 0 && !layer.mask() && !layer.vector_mask() &&
         layer.layer_style().empty() && !layer.smart_filter_stack() &&
         layer.blend_mode() == BlendMode::normal && layer.restricted_channels() == 0 &&
         layer.channel_restriction_supported() &&
         !blend_if_payload_has_non_identity_or_unsupported(layer.raw_psd_blending_ranges());
}

}  // namespace kestro
