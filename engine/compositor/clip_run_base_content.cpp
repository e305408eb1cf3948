// Drawing a styled run base's own pixels into its run.
#include "compositor/clip_run_base_content.h"

#include "model/pixel_format.h"

namespace kestro::render_detail {

void composite_clip_base_content(IsolatedClipGroupTarget& target, const Layer&,
                                 const PixelBuffer& pixels, Rect pixels_rect, Rect clip, bool,
                                 std::optional<Rect>, StyleMaskProvider*, const PatternStore*) {
  // The base's fill effects are layer-style drawing; without it the folded and the plain
  // content are the same pixels.
  if (pixels.empty() || pixels.format().depth != BitDepth::u8 || pixels.format().channels < 3) {
    return;
  }
  // Cut to the pixels the buffer holds, whatever its placement claims.
  const Rect held{pixels_rect.x, pixels_rect.y, pixels.width(), pixels.height()};
  const Rect rect = intersect_rect(intersect_rect(clip, pixels_rect), held);
  if (rect.empty()) return;
  const unsigned short channels = pixels.format().channels;
  const std::uint8_t* data = pixels.const_bytes().data();
  const auto stride = static_cast<std::size_t>(pixels.stride_bytes());
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    const std::uint8_t* row = data + static_cast<std::size_t>(y - pixels_rect.y) * stride +
                              static_cast<std::size_t>(rect.x - pixels_rect.x) * channels;
    target.composite_blended_row(rect.x, y, row, nullptr, rect.width, channels, 1.0f,
                                 BlendMode::normal);
  }
}

}  // namespace kestro::render_detail
