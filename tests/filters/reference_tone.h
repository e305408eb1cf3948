// References of the per-pixel filters: the adjustments, the mix by amount, the tone kernels of
// the looks and the automatic levels.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "filters/reference_image.h"

namespace kestro::ref {

// Each colour channel through f(r, g, b, k); alpha kept.
template <typename F>
Image per_pixel(const Image& in, F f) {
  // The copy carries alpha over. The image needs at least three channels, since channels 0 to 2
  // are read and written without looking at in.c.
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      // All three colours are read from the input before any is written, so f sees unfiltered
      // values for each k.
      const int r = in.i(x, y, 0), g = in.i(x, y, 1), b = in.i(x, y, 2);
      for (int k = 0; k < 3; ++k) out.at(x, y, k) = f(r, g, b, k);
    }
  }
  return out;
}

// The filtered colours mixed back toward the unfiltered ones by amount percent, truncating;
// alpha from the unfiltered image.
inline Image mix_by_amount(const Image& filtered, const Image& original, int amount) {
  const int a = std::clamp(amount, 0, 100);
  if (a == 100) return filtered;
  if (a == 0) return original;
  Image out = filtered;
  for (int y = 0; y < out.h; ++y) {
    for (int x = 0; x < out.w; ++x) {
      for (int k = 0; k < 3; ++k) {
        // The division drops the fraction: original 10 and filtered 22 at 30 percent give 1360 /
        // 100 = 13, where mixed_toward gives 14.
        out.at(x, y, k) = std::min(255, ((100 - a) * original.i(x, y, k) + a * filtered.i(x, y, k)) / 100);
      }
      if (out.alpha()) out.at(x, y, 3) = original.at(x, y, 3);
    }
  }
  return out;
}

inline Image inverted(const Image& in) {
  return per_pixel(in, [](int r, int g, int b, int k) { return 255 - std::array{r, g, b}[std::size_t(k)]; });
}

inline Image greyed(const Image& in) {
  return per_pixel(in, [](int r, int g, int b, int) { return luma(r, g, b); });
}

// The red and green weights add up to more than 1000, so bright pixels need the cap: white gives
// 344 for red before it. The blue weights add up to 937, which keeps blue at 238 or less without
// one.
inline Image sepia_toned(const Image& in) {
  return per_pixel(in, [](int r, int g, int b, int k) {
    if (k == 0) return std::min(255, (393 * r + 769 * g + 189 * b) / 1000);
    if (k == 1) return std::min(255, (349 * r + 686 * g + 168 * b) / 1000);
    return (272 * r + 534 * g + 131 * b) / 1000;
  });
}

// The comparison includes the threshold itself: at 128 a luma of 128 turns white and 127 black.
inline Image thresholded(const Image& in, int threshold) {
  return per_pixel(in, [=](int r, int g, int b, int) { return luma(r, g, b) >= threshold ? 255 : 0; });
}

inline Image posterized(const Image& in, int levels) {
  // n counts the steps between levels. Fewer than three levels all mean one step, that is black
  // and white, which also keeps the divisor from reaching 0.
  const int n = levels < 3 ? 1 : levels - 1;
  return per_pixel(in, [=](int r, int g, int b, int k) {
    const double v = std::array{r, g, b}[std::size_t(k)];
    // The inner rounding picks the step, the outer one its level: with four levels 100 * 3 / 255 =
    // 1.18 goes to step 1, which is 85.
    return round255(std::round(std::round(v * n / 255.0) * 255.0 / n));
  });
}

inline Image brightness_contrast(const Image& in, int brightness, int contrast) {
  const double f = 1 + contrast / 100.0;
  return per_pixel(in, [=](int r, int g, int b, int k) {
    // Brightness is added after the scaling, so contrast does not amplify it: 100 with contrast 50
    // and brightness 10 gives -28 * 1.5 + 138 = 96.
    return round255((std::array{r, g, b}[std::size_t(k)] - 128) * f + 128 + brightness);
  });
}

// The tone kernels of the looks.
inline Image tinted(const Image& in, int dr, int dg, int db) {
  return per_pixel(in, [=](int r, int g, int b, int k) {
    return clamp255(std::array{r, g, b}[std::size_t(k)] + std::array{dr, dg, db}[std::size_t(k)]);
  });
}

inline Image contrasted(const Image& in, double factor, int pivot) {
  return per_pixel(in, [=](int r, int g, int b, int k) {
    // Truncation comes after the pivot is added back. 101 at factor 1.2 around 128 is 95.6 and
    // gives 95; truncating the scaled difference first would give 96.
    return clamp255(static_cast<long>(std::trunc((std::array{r, g, b}[std::size_t(k)] - pivot) * factor + pivot)));
  });
}

// Factor 0 gives the whole-number luma, 1 the input, and larger factors push channels away from
// the luma: 200 at luma 150 and factor 1.5 gives 225.
inline Image saturated(const Image& in, double factor) {
  return per_pixel(in, [=](int r, int g, int b, int k) {
    const int l = luma(r, g, b);
    return clamp255(static_cast<long>(std::trunc((std::array{r, g, b}[std::size_t(k)] - l) * factor + l)));
  });
}

// A rounded linear mix toward a second image by amount percent.
inline Image mixed_toward(const Image& in, const Image& layer, int amount) {
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      // Adding 50 rounds the positive sum to the nearest level. The amount is not clamped here, so
      // callers must keep it within 0 to 100.
      for (int k = 0; k < 3; ++k) out.at(x, y, k) = ((100 - amount) * in.i(x, y, k) + amount * layer.i(x, y, k) + 50) / 100;
    }
  }
  return out;
}

// Shadows cooled and highlights warmed from the luma sum, every channel lifted.
inline Image split_toned(const Image& in) {
  return per_pixel(in, [](int r, int g, int b, int k) {
    // The weights add up to 100, so y is a hundred times the luma and runs from 0 to 25500.
    const int y = 30 * r + 59 * g + 11 * b;
    // The shadow weight s falls to 0 at luma 160 and the highlight weight h grows from 96, so both
    // act on the midtones between.
    const int s = y < 16100 ? 160 - y / 100 : 0;
    const int h = y >= 9600 ? y / 100 - 96 : 0;
    // Only the upper end needs a cap, because the constant lift outweighs the largest subtraction:
    // black gives red 0 - 11 + 18 = 7, green 20 and blue 32.
    if (k == 0) return std::min(255, r - s / 14 + h / 18 + 18);
    if (k == 1) return std::min(255, g + s / 18 + h / 30 + 12);
    return std::min(255, b + s / 11 - h / 24 + 18);
  });
}

inline Image faded(const Image& in, const Image& input) {
  Image out = in;
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      for (int k = 0; k < 3; ++k) {
        const int lifted = std::min(255, in.i(x, y, k) + 16);
        // The lifted value is capped before the mix, and 50 rounds the result: 100 over an input
        // of 50 gives (88 * 116 + 600 + 50) / 100 = 108.
        out.at(x, y, k) = (88 * lifted + 12 * input.i(x, y, k) + 50) / 100;
      }
    }
  }
  return out;
}

// Automatic levels: a record {black, white, gamma percent} found in a histogram, and its table.
struct Levels {
  int black = 0;
  int white = 255;
  int gamma = 100;
};

inline std::optional<Levels> clip_levels(const std::array<std::uint64_t, 256>& histogram, std::uint64_t total) {
  // A thousandth of the samples may be ignored at each end, and at least one, so a lone stray
  // sample cannot set a level. With 100000 samples the count must pass 100.
  const std::uint64_t clip = std::max<std::uint64_t>(total / 1000, 1);
  std::uint64_t sum = 0;
  int black = -1;
  for (int v = 0; v < 256 && black < 0; ++v) {
    sum += histogram[std::size_t(v)];
    if (sum > clip) black = v;
  }
  // White must lie at least two levels above black, which is impossible from 254 on.
  if (black < 0 || black >= 254) return std::nullopt;
  sum = 0;
  // Stopping at black + 2 keeps that gap, so colour_levels never divides by zero; a flat image
  // ends with no record.
  for (int v = 255; v >= black + 2; --v) {
    sum += histogram[std::size_t(v)];
    if (sum > clip) return Levels{black, v, 100};
  }
  return std::nullopt;
}

// The gamma percent (10 to 999) whose power x^(100 / g) lies nearest 128 / 255, the smaller
// on a tie, found by trying every percent.
inline int gamma_percent_by_search(double x) {
  // No power moves 0 or 1, so these and values outside the range get the neutral 100. The negated
  // form also catches NaN.
  if (!(x > 0 && x < 1)) return 100;
  const double target = 128.0 / 255.0;
  int best = 10;
  double best_distance = std::abs(std::pow(x, 100.0 / 10) - target);
  for (int g = 11; g <= 999; ++g) {
    const double d = std::abs(std::pow(x, 100.0 / g) - target);
    // The strict comparison over rising g keeps the smaller percent on a tie.
    if (d < best_distance) {
      best = g;
      best_distance = d;
    }
  }
  return best;
}

inline std::optional<Levels> colour_levels(const std::array<std::uint64_t, 256>& histogram, std::uint64_t total) {
  if (total == 0) return std::nullopt;
  std::optional<Levels> record = clip_levels(histogram, total);
  if (!record) return record;
  std::uint64_t weighted = 0;
  for (int v = 0; v < 256; ++v) weighted += std::uint64_t(v) * histogram[std::size_t(v)];
  const double mean = static_cast<double>(weighted) / static_cast<double>(total);
  // The mean covers all samples, clipped ones included, and is placed between black and white.
  // Black 20, white 220 and mean 70 give 0.25, for which the search finds 201; a mean outside the
  // two keeps gamma at 100.
  record->gamma = gamma_percent_by_search((mean - record->black) / (record->white - record->black));
  return record;
}

inline std::array<int, 256> levels_table(const std::optional<Levels>& record) {
  std::array<int, 256> table{};
  // Without a record the table maps each level to itself.
  for (int v = 0; v < 256; ++v) table[std::size_t(v)] = v;
  if (!record) return table;
  const int black = std::clamp(record->black, 0, 254);
  // White is held above black so that the division below has a positive divisor.
  const int white = std::clamp(record->white, black + 1, 255);
  const double exponent = 100.0 / std::clamp(record->gamma, 10, 999);
  for (int v = 0; v < 256; ++v) {
    const double t = std::clamp((v - black) / double(white - black), 0.0, 1.0);
    // With black 20, white 220 and gamma 201, level 70 has t = 0.25 and maps to 128.
    table[std::size_t(v)] = clamp255(std::lroundf(static_cast<float>(std::pow(t, exponent) * 255)));
  }
  return table;
}

// tone clips each channel by itself, contrast uses one table for all three so that they move
// together, and color adds a gamma per channel to the clipping.
enum class AutoMode { tone, contrast, color };

inline Image auto_levelled(const Image& in, AutoMode mode) {
  std::array<std::array<std::uint64_t, 256>, 3> histograms{};
  for (int y = 0; y < in.h; ++y) {
    for (int x = 0; x < in.w; ++x) {
      // Contrast pools the three channels in the first histogram, which is why its total below is
      // 3 * pixels.
      for (int k = 0; k < 3; ++k) histograms[mode == AutoMode::contrast ? 0 : std::size_t(k)][std::size_t(in.i(x, y, k))]++;
    }
  }
  const std::uint64_t pixels = std::uint64_t(in.w) * std::uint64_t(in.h);
  std::array<std::array<int, 256>, 3> tables{};
  for (std::size_t k = 0; k < 3; ++k) {
    if (mode == AutoMode::contrast) {
      tables[k] = levels_table(clip_levels(histograms[0], 3 * pixels));
    } else if (mode == AutoMode::tone) {
      tables[k] = levels_table(clip_levels(histograms[k], pixels));
    } else {
      tables[k] = levels_table(colour_levels(histograms[k], pixels));
    }
  }
  return per_pixel(in, [&](int r, int g, int b, int k) {
    return tables[std::size_t(k)][std::size_t(std::array{r, g, b}[std::size_t(k)])];
  });
}

}  // namespace kestro::ref
