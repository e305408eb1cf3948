// Auto Tone, Auto Contrast and Auto Color on layer buffers: histograms, level tables from the
// auto-levels analysis, the mapping pass and the mix by amount.
#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "filters/auto_levels.h"
#include "filters/inline_filters.h"
#include "filters/kernel_toolkit.h"

namespace kestro {

// Stretches a buffer's tones in place: one pass counts R, G and B, tables are built from the
// counts, and a second pass maps the pixels. Contrast mode pools the channels into one histogram
// and one table; the other modes treat each channel separately. auto_levels_filter_pixels runs
// this and then blends with the snapshot, which must hold the pixels from before the call.
void auto_levels_pixels(PixelBuffer& target, AutoLevelsMode mode, const FilterProgress* progress) {
  const int width = target.width();
  const int height = target.height();
  // Both passes here fill two thirds of the progress, and the blend continues from 2 * height.
  const int total = 3 * height;
  const std::size_t channels = target.format().channels;
  const bool shared = mode == AutoLevelsMode::contrast;
  std::array<LevelsHistogram, 3> histograms{};
  const std::uint8_t* in = std::as_const(target).data().data();
  for (int y = 0; y < height; ++y) {
    report_filter_row_progress(progress, y, height, 0, total);
    for (int x = 0; x < width; ++x, in += channels) {
      for (std::size_t c = 0; c < 3; ++c) ++histograms[shared ? 0 : c][in[c]];
    }
  }
  const unsigned long long pixels = static_cast<unsigned long long>(width) * static_cast<unsigned long long>(height);
  std::array<LevelsLut, 3> tables{};
  for (std::size_t c = 0; c < (shared ? 1u : 3u); ++c) {
    // The pooled histogram holds three samples per pixel, so its total is tripled: 100 x 100
    // pixels give 30000 samples and a clip of 30.
    const std::optional<LevelsRecord> record =
        mode == AutoLevelsMode::color ? auto_color_channel_record(histograms[c], pixels)
                                      : auto_levels_clip_scan(histograms[c], shared ? 3 * pixels : pixels);
    // A channel without a usable range passes through unchanged.
    tables[c] = record ? auto_levels_lut(*record) : auto_levels_identity_lut();
  }
  if (shared) tables[1] = tables[2] = tables[0];
  std::uint8_t* out = target.data().data();
  for (int y = 0; y < height; ++y) {
    report_filter_row_progress(progress, y, height, height, total);
    for (int x = 0; x < width; ++x, out += channels) {
      for (std::size_t c = 0; c < 3; ++c) out[c] = tables[c][out[c]];
    }
  }
}

void auto_levels_filter_pixels(PixelBuffer& target, const PixelBuffer& snapshot, AutoLevelsMode mode, int amount,
                               const FilterProgress* progress) {
  auto_levels_pixels(target, mode, progress);
  blend_filter_with_original(target, snapshot, amount, progress, 2 * target.height(), 3 * target.height());
}

}  // namespace kestro
