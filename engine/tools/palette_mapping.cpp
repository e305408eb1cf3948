// Buffer conversion to a palette with dithering, the clean test and colour replacement.
#include "tools/palette_mapping.h"

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "tools/palette_quantization.h"

namespace kestro {
namespace {

// Rewrites 8-bit buffers in place to fit a palette, tests whether one already fits, and swaps one
// exact colour for another. Both rewriting functions pass this format check first and collect the
// pixels they alter in a box, whose rectangle they return. Conversion settles alpha first, then
// snaps the colour through the lookup table. Error diffusion has a loop of its own because each
// pixel depends on those visited before it, while ordered dithering needs only the position.
bool eight_bit_colour(const PixelBuffer& pixels) {
  return pixels.format().depth == BitDepth::u8 && pixels.format().channels >= 3 &&
         !pixels.empty();
}

// Bounding box of the changed pixels.
struct ChangeBox {
  // A maximum below the minimum marks the empty box, so the first pixel replaces these values
  // instead of stretching the box to the origin. The bounds are inclusive: (2, 5) and (4, 3) give
  // x 2, y 3, width 3 and height 3.
  int min_x = 0, min_y = 0, max_x = -1, max_y = -1;

  void add(int x, int y) {
    if (max_x < min_x) {
      min_x = max_x = x;
      min_y = max_y = y;
      return;
    }
    min_x = std::min(min_x, x);
    max_x = std::max(max_x, x);
    min_y = std::min(min_y, y);
    max_y = std::max(max_y, y);
  }
  Rect rect() const {
    if (max_x < min_x) return {};
    return {min_x, min_y, max_x - min_x + 1, max_y - min_y + 1};
  }
};

int clamp_channel(int v) { return std::clamp(v, 0, 255); }

// The ordered-dither offset of (x, y), or 0 for no dither.
int bayer_offset(PaletteDither dither, int x, int y) {
  // Subtracting 720, which is 96 * 7.5, centres the entries 0..15 on zero. Division truncates
  // towards zero, so offsets run from -22 to 22; entry 8 gives 48 / 32 = 1. The 8 x 8 case works
  // alike and spans -23 to 23.
  if (dither == PaletteDither::bayer4) return (kBayer4[(y & 3) * 4 + (x & 3)] * 96 - 720) / 32;
  if (dither == PaletteDither::bayer8) return (kBayer8[(y & 7) * 8 + (x & 7)] * 96 - 3024) / 128;
  return 0;
}

}  // namespace

Rect apply_palette_to_pixels(PixelBuffer& pixels, const PaletteLut& lut, PaletteDither dither,
                             std::uint8_t alpha_threshold) {
  if (lut.palette.empty() || !eight_bit_colour(pixels)) return {};
  const int channels = pixels.format().channels;
  const bool has_alpha = channels >= 4;
  const int width = pixels.width();
  ChangeBox changed;
  // Applies the alpha step; returns whether the pixel's colour takes part.
  const auto alpha_step = [&](std::uint8_t* p, bool& pixel_changed) {
    // Without alpha each pixel takes part, and the change flag is left to the colour comparison.
    if (!has_alpha) return true;
    const std::uint8_t before = p[3];
    p[3] = before >= alpha_threshold ? 255 : 0;
    pixel_changed = p[3] != before;
    return before >= alpha_threshold;
  };

  if (dither == PaletteDither::floyd_steinberg) {
    // Error accumulators in sixteenths, three per pixel, for this row and the next.
    std::vector<int> current(std::size_t(width) * 3, 0), next(std::size_t(width) * 3, 0);
    for (int y = 0; y < pixels.height(); ++y) {
      std::fill(next.begin(), next.end(), 0);
      std::uint8_t* row = pixels.row(y).data();
      const int dir = (y % 2 == 0) ? 1 : -1;
      for (int i = 0; i < width; ++i) {
        // Odd rows run right to left, which keeps the diffused error from drifting to one side.
        // The neighbours ahead and behind swap sides with the direction.
        const int x = dir > 0 ? i : width - 1 - i;
        std::uint8_t* p = row + std::size_t(x) * channels;
        bool pixel_changed = false;
        if (alpha_step(p, pixel_changed)) {
          int v[3];
          // The stored error is divided only here, so small shares can add up first: -40
          // sixteenths shift the channel by -2.
          for (int c = 0; c < 3; ++c) v[c] = clamp_channel(p[c] + current[x * 3 + c] / 16);
          const RgbColor s = lut.snap(std::uint8_t(v[0]), std::uint8_t(v[1]), std::uint8_t(v[2]));
          const std::uint8_t out[3] = {s.r, s.g, s.b};
          // Compared before the copy, while p still holds the old colour.
          if (std::memcmp(p, out, 3) != 0) pixel_changed = true;
          std::memcpy(p, out, 3);
          const int ahead = x + dir;
          const int behind = x - dir;
          for (int c = 0; c < 3; ++c) {
            // The error is taken from the clamped value, which bounds it to -255..255. Its shares
            // of 7, 1, 3 and 5 add up to sixteen; those that would fall outside the row are
            // dropped. An error of 10 puts 70 on the pixel ahead, which reads it as 4.
            const int err = v[c] - out[c];
            if (ahead >= 0 && ahead < width) {
              current[ahead * 3 + c] += 7 * err;
              next[ahead * 3 + c] += err;
            }
            if (behind >= 0 && behind < width) next[behind * 3 + c] += 3 * err;
            next[x * 3 + c] += 5 * err;
          }
        }
        if (pixel_changed) changed.add(x, y);
      }
      // The errors gathered for the row below become current; the spent row is zeroed at the top
      // of the loop.
      std::swap(current, next);
    }
    return changed.rect();
  }

  for (int y = 0; y < pixels.height(); ++y) {
    std::uint8_t* p = pixels.row(y).data();
    for (int x = 0; x < width; ++x, p += channels) {
      bool pixel_changed = false;
      if (alpha_step(p, pixel_changed)) {
        // The offset only steers the lookup and is never stored. It can also move a pixel that
        // already holds a palette colour to another entry.
        const int o = bayer_offset(dither, x, y);
        const RgbColor s = lut.snap(std::uint8_t(clamp_channel(p[0] + o)),
                                    std::uint8_t(clamp_channel(p[1] + o)),
                                    std::uint8_t(clamp_channel(p[2] + o)));
        const std::uint8_t out[3] = {s.r, s.g, s.b};
        if (std::memcmp(p, out, 3) != 0) pixel_changed = true;
        std::memcpy(p, out, 3);
      }
      if (pixel_changed) changed.add(x, y);
    }
  }
  return changed.rect();
}

bool pixels_are_palette_clean(const PixelBuffer& pixels, const PaletteLut& lut) {
  if (lut.palette.empty()) return false;
  const int channels = pixels.format().channels;
  if (channels < 3 || pixels.format().depth != BitDepth::u8) return true;
  for (int y = 0; y < pixels.height(); ++y) {
    const std::uint8_t* p = pixels.row(y).data();
    for (int x = 0; x < pixels.width(); ++x, p += channels) {
      if (channels >= 4) {
        // The colour under zero alpha is ignored, as conversion leaves such colours unsnapped.
        if (p[3] == 0) continue;
        if (p[3] != 255) return false;
      }
      // Asks for exact membership, since a table lookup would find an entry for a foreign colour
      // too.
      if (!lut.contains({p[0], p[1], p[2]})) return false;
    }
  }
  return true;
}

Rect remap_exact_color(PixelBuffer& pixels, RgbColor from, RgbColor to) {
  if (from == to || !eight_bit_colour(pixels)) return {};
  const int channels = pixels.format().channels;
  ChangeBox changed;
  for (int y = 0; y < pixels.height(); ++y) {
    // Rows are searched through the const view first, so a buffer without the colour is
    // never detached from the copies that share it.
    const std::uint8_t* in = std::as_const(pixels).row(y).data();
    bool any = false;
    for (int x = 0; x < pixels.width() && !any; ++x) {
      const std::uint8_t* p = in + std::size_t(x) * channels;
      any = p[0] == from.r && p[1] == from.g && p[2] == from.b;
    }
    if (!any) continue;
    // Starts again from the first column through a writable pointer, as the search stopped at the
    // first match.
    std::uint8_t* p = pixels.row(y).data();
    for (int x = 0; x < pixels.width(); ++x, p += channels) {
      // Alpha is not looked at, so transparent pixels of this colour are replaced and counted too.
      if (p[0] == from.r && p[1] == from.g && p[2] == from.b) {
        p[0] = to.r;
        p[1] = to.g;
        p[2] = to.b;
        changed.add(x, y);
      }
    }
  }
  return changed.rect();
}

}  // namespace kestro
