// Posterize, threshold luminance and the legacy and modern brightness/contrast curves.
#include "color/channel_adjustments.h"

#include <algorithm>
#include <cmath>

namespace kestro {

namespace {

std::uint8_t round_to_byte(double value) {
  return static_cast<std::uint8_t>(std::clamp<long>(std::lround(value), 0, 255));
}

// The brightening curve F_n: a straight line of slope m from 0 to (c, 0.5), then a
// cubic Hermite segment to (1, 1) whose end slope s flattens as m grows.
double brightness_curve(int n, double x) {
  double m = 1.0;
  double c = 0.5;
  double w = 0.5;
  double s = 1.0;
  if (n == 100) {
    // The curve of full brightness, which stronger amounts apply twice.
    m = 1.8778618213234166;
    c = 0.2662602723599901;
    w = 0.7337397276400099;
    s = 0.1;
  } else {
    for (int i = 0; i < n; ++i) {
      m *= 1.006321233202252;
    }
    c = 0.5 / m;
    w = 1.0 - c;
    s = std::max(0.1, 1.0 / (12.0 * (m - 1.0) + 1.0));
  }
  if (x <= c) {
    return m * x;
  }
  const double t = (x - c) / (1.0 - c);
  const double t2 = t * t;
  const double t3 = t2 * t;
  return std::min(1.0, 0.5 * (2.0 * t3 - 3.0 * t2 + 1.0) + m * w * (t3 - 2.0 * t2 + t) +
                           (3.0 * t2 - 2.0 * t3) + s * w * (t3 - t2));
}

double modern_brightness_positive(int amount, double x) {
  if (amount <= 100) {
    return brightness_curve(amount, x);
  }
  return brightness_curve(amount - 100, brightness_curve(100, x));
}

std::uint8_t legacy_brightness_contrast(std::uint8_t value, int brightness, int contrast) {
  const int b = std::clamp(brightness, -100, 100);
  const int c = std::clamp(contrast, -100, 100);
  const int v = value;
  if (c == 0) {
    return static_cast<std::uint8_t>(std::clamp(v + b, 0, 255));
  }
  if (c >= 100) {
    return v + b >= 127 ? 255 : 0;
  }
  if (c > 0) {
    return round_to_byte((v + b - 127.5) * 100.0 / (100 - c) + 127.5);
  }
  // Negative contrast flattens first and adds the brightness afterwards.
  const long flattened = std::lround((c + 100) * (v - 127.5) / 100.0 + 127.5);
  return static_cast<std::uint8_t>(std::clamp<long>(flattened + b, 0, 255));
}

std::uint8_t modern_brightness_contrast(std::uint8_t value, int brightness, int contrast) {
  const int b = std::clamp(brightness, -150, 150);
  const int c = std::clamp(contrast, -50, 100);
  const double x = value / 255.0;
  double g = x;
  if (b > 0) {
    g = modern_brightness_positive(b, x);
  } else if (b < 0) {
    // Darkening is the inverse of the brightening curve, found by bisection.
    if (x <= 0.0) {
      g = 0.0;
    } else if (x >= 1.0) {
      g = 1.0;
    } else {
      double lo = 0.0;
      double hi = 1.0;
      for (int i = 0; i < 64; ++i) {
        const double mid = (lo + hi) / 2.0;
        if (x > modern_brightness_positive(-b, mid)) {
          lo = mid;
        } else {
          hi = mid;
        }
      }
      g = (lo + hi) / 2.0;
    }
  }
  const double k = 1.0 - 0.0076 * c;
  const double f = g <= 0.5 ? ((2.0 - 2.0 * k) * g + k) * g
                            : 1.0 - ((2.0 - 2.0 * k) * (1.0 - g) + k) * (1.0 - g);
  return round_to_byte(f * 255.0);
}

}  // namespace

std::uint8_t posterize_channel_value(std::uint8_t value, int levels) {
  // The range splits into `levels` equal bins of the 256 input values; bin k of n maps to
  // floor(k·255/(n − 1)), so the first bin is black and the last white.
  const long n = std::max(levels, 2);
  const long bin = value * n / 256;
  return static_cast<std::uint8_t>(std::min<long>(bin * 255 / (n - 1), 255));
}

std::uint8_t threshold_luminance(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Nearest integer of 0.30·r + 0.59·g + 0.11·b, halves rounding down.
  return static_cast<std::uint8_t>((30 * r + 59 * g + 11 * b + 49) / 100);
}

std::uint8_t brightness_contrast_channel_value(std::uint8_t value, int brightness, int contrast,
                                               bool use_legacy) {
  return use_legacy ? legacy_brightness_contrast(value, brightness, contrast)
                    : modern_brightness_contrast(value, brightness, contrast);
}

}  // namespace kestro
