// Median and Dust & Scratches: one serpentine sliding-window pass per channel over a plane of
// the channel's sampled values, the window counted in 256 fine and 16 coarse bins.
#include "filters/median.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "filters/renderer_frame.h"
#include "filters/renderers.h"

namespace kestro {
namespace {

// Replaces samples by the median of a square window, using a histogram that is updated as the
// window moves instead of being rebuilt. Both renderers extend the colours of transparent pixels
// first, then run median_pass on one channel plane at a time, writing into a copy of the image.
// The planes are separate from that copy, so results already written never feed later windows. The
// median renderer also filters alpha; the dust renderer leaves alpha alone and afterwards puts
// back pixels that changed too little. The public entry points check the ranges that the window
// arithmetic depends on.
constexpr FilterProgressStage kStage = FilterProgressStage::rows;

// Counts of one 8-bit channel over the window.
class WindowValueHistogram {
 public:
  void add(std::uint8_t v) {
    ++fine_[v];
    ++coarse_[v >> 4];
  }
  // The value must have been added before, otherwise the unsigned counts wrap around.
  void remove(std::uint8_t v) {
    --fine_[v];
    --coarse_[v >> 4];
  }
  // The smallest value whose cumulative count reaches the 1-based rank.
  std::uint8_t median(std::uint32_t rank) const {
    // Skips whole groups of 16 values, then scans inside one group. With four samples of 10 and
    // five of 40, rank 5 passes group 0 (rank becomes 1) and the empty group 1, then stops at 40
    // in group 2.
    int bin = 0;
    while (bin < 15 && coarse_[static_cast<std::size_t>(bin)] < rank) rank -= coarse_[static_cast<std::size_t>(bin++)];
    int value = bin * 16;
    while (value < bin * 16 + 15 && fine_[static_cast<std::size_t>(value)] < rank) {
      rank -= fine_[static_cast<std::size_t>(value++)];
    }
    return static_cast<std::uint8_t>(value);
  }

 private:
  std::array<std::uint32_t, 256> fine_{};
  std::array<std::uint32_t, 16> coarse_{};
};

// Writes the window median of every pixel of the plane into channel `channel` of `out`, walking
// rows in serpentine order so that the window is built once. Reports each row in millionths.
void median_pass(const std::vector<std::uint8_t>& plane, int width, int height, int r, std::uint32_t rank,
                 std::uint8_t* out, int channel, const FilterProgress* progress) {
  const auto at = [&](int x, int y) {
    return plane[static_cast<std::size_t>(std::clamp(y, 0, height - 1)) * static_cast<std::size_t>(width) +
                 static_cast<std::size_t>(std::clamp(x, 0, width - 1))];
  };
  WindowValueHistogram histogram;
  // Positions outside the image count the nearest edge sample again, so the window holds (2r +
  // 1)^2 samples everywhere and one rank serves every pixel.
  for (int j = -r; j <= r; ++j) {
    for (int i = -r; i <= r; ++i) histogram.add(at(i, j));
  }
  std::vector<const std::uint8_t*> rows(static_cast<std::size_t>(2 * r + 1));
  // Kept across rows: a row starts in the column where the previous one ended, which is what lets
  // the window slide straight down.
  int x = 0;
  for (int y = 0; y < height; ++y) {
    const bool rightward = y % 2 == 0;
    for (int j = -r; j <= r; ++j) {
      rows[static_cast<std::size_t>(j + r)] =
          plane.data() + static_cast<std::size_t>(std::clamp(y + j, 0, height - 1)) * static_cast<std::size_t>(width);
    }
    for (int step = 0; step < width; ++step) {
      if (step == 0) report_millionths(progress, y, height, kStage);
      out[(static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4 +
          static_cast<std::size_t>(channel)] = histogram.median(rank);
      if (step + 1 == width) break;
      // Clamped just as when the samples were added, so each removal matches an earlier addition.
      // With r = 2 and width 10, moving right from x = 0 drops column 0 and adds column 3; from x
      // = 8 it drops column 6 and adds column 9.
      const int leaving = std::clamp(rightward ? x - r : x + r, 0, width - 1);
      const int entering = std::clamp(rightward ? x + 1 + r : x - 1 - r, 0, width - 1);
      for (const std::uint8_t* row : rows) {
        histogram.remove(row[leaving]);
        histogram.add(row[entering]);
      }
      x += rightward ? 1 : -1;
    }
    if (y + 1 == height) break;
    // The row pointers still belong to row y, so the front one is the top row of the window being
    // left.
    const std::uint8_t* leaving = rows.front();
    const std::uint8_t* entering =
        plane.data() + static_cast<std::size_t>(std::min(y + 1 + r, height - 1)) * static_cast<std::size_t>(width);
    for (int i = x - r; i <= x + r; ++i) {
      const int column = std::clamp(i, 0, width - 1);
      histogram.remove(leaving[column]);
      histogram.add(entering[column]);
    }
  }
  report_filter_progress(progress, 1000000, 1000000, kStage);
}

struct Window {
  int r;
  std::uint32_t rank;
};

// The window size n is odd and n >> 1 is even, so setting the low bit gives the exact middle rank:
// r = 1 has n = 9 and rank 5, r = 2 has n = 25 and rank 13.
Window window_of(int r) {
  const std::uint32_t n = static_cast<std::uint32_t>(2 * r + 1) * static_cast<std::uint32_t>(2 * r + 1);
  return {r, (n >> 1) | 1u};
}

}  // namespace

FilterRenderResult render_median(const FilterRenderResult& image, double radius, const FilterProgress* progress) {
  if (image.pixels.empty()) {
    report_filter_progress(progress, 1, 1, kStage);
    return image;
  }
  // A fractional radius is cut down, so 2.9 works as 2, and anything below 1 still uses a 3 x 3
  // window.
  const Window window = window_of(std::max(1, static_cast<int>(std::floor(radius))));
  const int width = image.pixels.width();
  const int height = image.pixels.height();
  const TransparentColorExtension extension = extend_transparent_colors(image, RendererPhase(progress, 0, 5).get());
  FilterRenderResult out = image;
  std::uint8_t* bytes = out.pixels.data().data();
  median_pass(extended_channel_plane(image.pixels, extension, 3), width, height, window.r, window.rank, bytes, 3,
              RendererPhase(progress, 1, 5).get());
  // With no visible pixels the colour passes are skipped: the result has filtered alpha and the
  // source's colour bytes.
  if (extension.no_visible_pixels) {
    report_filter_progress(progress, 1, 1, kStage);
    return out;
  }
  for (int c = 0; c < 3; ++c) {
    median_pass(extended_channel_plane(image.pixels, extension, c), width, height, window.r, window.rank, bytes, c,
                RendererPhase(progress, 2 + c, 5).get());
  }
  return out;
}

FilterRenderResult render_dust_and_scratches(const FilterRenderResult& image, int radius, int threshold,
                                             const FilterProgress* progress) {
  const std::optional<TransparentColorExtension> extension = visible_color_extension(image, progress, 5);
  if (!extension) return image;
  const Window window = window_of(radius);
  const int width = image.pixels.width();
  const int height = image.pixels.height();
  FilterRenderResult out = image;
  std::uint8_t* bytes = out.pixels.data().data();
  std::array<std::vector<std::uint8_t>, 3> sampled;
  for (int c = 0; c < 3; ++c) {
    // Kept after the pass because the threshold test needs the unfiltered samples once the output
    // bytes are overwritten.
    sampled[static_cast<std::size_t>(c)] = extended_channel_plane(image.pixels, *extension, c);
    median_pass(sampled[static_cast<std::size_t>(c)], width, height, window.r, window.rank, bytes, c,
                RendererPhase(progress, 1 + c, 5).get());
  }
  const RendererPhase last(progress, 4, 5);
  for (int y = 0; y < height; ++y) {
    report_filter_progress(last.get(), y, height, kStage);
    for (int x = 0; x < width; ++x) {
      const std::size_t i = static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
      std::uint8_t* p = bytes + i * 4;
      int difference = 0;
      for (std::size_t c = 0; c < 3; ++c) difference = std::max(difference, std::abs(p[c] - sampled[c][i]));
      // The largest channel difference decides for all three channels together. At threshold 20,
      // samples (100, 100, 100) with medians (110, 95, 130) differ by 30 and keep the medians;
      // with a last median of 115 the difference is 15 and the samples return. Threshold 255
      // therefore undoes every change.
      if (difference <= threshold) {
        for (std::size_t c = 0; c < 3; ++c) p[c] = sampled[c][i];
      }
    }
  }
  report_filter_progress(last.get(), height, height, kStage);
  return out;
}

FilterRenderResult render_photoshop_median(const PixelBuffer& source, Rect bounds, double radius,
                                           const FilterProgress* progress) {
  check_render_input(source, bounds, std::isfinite(radius) && radius >= 1.0 && radius <= 500.0,
                     "Invalid Photoshop Median input");
  return render_median({source, bounds}, radius, progress);
}

FilterRenderResult render_photoshop_dust_and_scratches(const PixelBuffer& source, Rect bounds, int radius,
                                                       int threshold, const FilterProgress* progress) {
  // window_of does not clamp its argument, so the radius limits are enforced here; at 500 the
  // window holds 1002001 samples, well within 32 bits.
  check_render_input(source, bounds, radius >= 1 && radius <= 500 && threshold >= 0 && threshold <= 255,
                     "Invalid Photoshop Dust & Scratches input");
  return render_dust_and_scratches({source, bounds}, radius, threshold, progress);
}

}  // namespace kestro
