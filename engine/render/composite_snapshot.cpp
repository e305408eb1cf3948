// CompositeSnapshot storage and reads; taking a snapshot is a template over the target.
#include "render/composite_snapshot.h"

#include "render/scratch_planes.h"

namespace kestro::render_detail {

void CompositeSnapshot::allocate() {
  const std::size_t w = rect_.width >= 1 ? static_cast<std::size_t>(rect_.width) : 0;
  const std::size_t h = rect_.height >= 1 ? static_cast<std::size_t>(rect_.height) : 0;
  rgb_ = take_byte_plane(w * h * 3, 0);
  alpha_ = take_float_plane(w * h, 0.0f);
}

CompositeSnapshot::~CompositeSnapshot() {
  give_back_plane(std::move(rgb_));
  give_back_plane(std::move(alpha_));
}

}  // namespace kestro::render_detail
