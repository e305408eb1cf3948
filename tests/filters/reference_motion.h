// References of the motion blur: the samples one pixel apart along the direction, taken
// bilinearly at their clamped 16.16 positions, and the continuous box of the running sums
// integrated along lines a quarter pixel apart, each pixel blending the two lines beside it.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "filters/reference_image.h"

namespace kestro::ref {

// Steps are 16.16 fixed point per sample; first and last are sample indices relative to the pixel,
// both included.
struct MotionLine {
  std::int64_t step_x;
  std::int64_t step_y;
  std::int64_t first;
  std::int64_t last;
};

// The y step is negated because rows count downwards, so 90 degrees points up. Distance 5 gives
// indices -2 to 3: distance + 1 samples, the extra one on the positive side.
inline MotionLine motion_line_of(int angle, int distance) {
  const double radians = angle * 3.141592653589793 / 180;
  return {std::llround(std::cos(radians) * 65536), std::llround(std::sin(radians) * -65536), -(distance / 2),
          distance - distance / 2};
}

// Plain division truncates towards zero, which would misplace negative positions: -7 / 2 is -3,
// but the floor is -4.
inline std::int64_t floor_div(std::int64_t a, std::int64_t b) {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// Sums (R a w, G a w, B a w, a w) normalised: colours rounded half up, alpha over n.
inline void write_motion_pixel(Image& out, int x, int y, const unsigned __int128 s[4], unsigned __int128 n) {
  // Dividing by the alpha-weighted total undoes the premultiplication. With no alpha at all the
  // colour is 0.
  for (int k = 0; k < 3; ++k) {
    out.at(x, y, k) = s[3] == 0 ? 0.0 : double(std::min<unsigned __int128>(255, (s[k] + s[3] / 2) / s[3]));
  }
  out.at(x, y, 3) = double(std::min<unsigned __int128>(255, (s[3] + n / 2) / n));
}

inline Image motion_taps(const Image& in, int angle, int distance) {
  const MotionLine line = motion_line_of(angle, distance);
  const std::int64_t w = in.w, h = in.h;
  Image out(in.w, in.h, 4);
  for (std::int64_t y = 0; y < h; ++y) {
    for (std::int64_t x = 0; x < w; ++x) {
      unsigned __int128 s[4] = {0, 0, 0, 0};
      for (std::int64_t t = line.first; t <= line.last; ++t) {
        // Clamping the position rather than the pixel keeps it non-negative, so / and % split it
        // correctly, and leaves a zero fraction at the far edge.
        const std::int64_t sx = std::clamp<std::int64_t>(x * 65536 + t * line.step_x, 0, (w - 1) * 65536);
        const std::int64_t sy = std::clamp<std::int64_t>(y * 65536 + t * line.step_y, 0, (h - 1) * 65536);
        const std::int64_t ix = sx / 65536, iy = sy / 65536, fx = sx % 65536, fy = sy % 65536;
        // The four weights add up to 65536 * 65536, that is 2^32, hence the shift by 32 in the
        // final divisor.
        const std::int64_t corners[4][3] = {{ix, iy, (65536 - fx) * (65536 - fy)},
                                            {std::min(ix + 1, w - 1), iy, fx * (65536 - fy)},
                                            {ix, std::min(iy + 1, h - 1), (65536 - fx) * fy},
                                            {std::min(ix + 1, w - 1), std::min(iy + 1, h - 1), fx * fy}};
        for (const auto& c : corners) {
          const int px = int(c[0]), py = int(c[1]);
          const unsigned __int128 aw = static_cast<unsigned __int128>(in.i(px, py, 3)) * std::uint64_t(c[2]);
          for (int k = 0; k < 3; ++k) s[k] += std::uint64_t(in.i(px, py, k)) * aw;
          s[3] += aw;
        }
      }
      write_motion_pixel(out, int(x), int(y), s, static_cast<unsigned __int128>(distance + 1) << 32);
    }
  }
  return out;
}

// The running sums, pixel by pixel: the line owning the pixel and the next one each integrate
// a box of the blur's length over bilinear samples two minor pixels apart, weighted by the
// pixel's distance from them.
inline Image motion_running_sums(const Image& in, int angle, int distance) {
  const MotionLine line = motion_line_of(angle, distance);
  // The axis with the larger step becomes the major one, so M is never 0 and the slope m / M stays
  // within -1 to 1.
  const bool x_major = std::llabs(line.step_x) >= std::llabs(line.step_y);
  const std::int64_t M = x_major ? line.step_x : line.step_y;
  const std::int64_t m = x_major ? line.step_y : line.step_x;
  const std::int64_t major_length = x_major ? in.w : in.h;
  const std::int64_t minor_length = x_major ? in.h : in.w;
  // The box extends half a sample past both end samples. These ends are in 1/131072 pixel, and
  // dividing by 512 rounds them to 1/256 pixel. Angle 0 and distance 4 give lo = -640 and hi =
  // 640, five pixels long. min and max cover a negative M.
  const std::int64_t e1 = (2 * line.first - 1) * M, e2 = (2 * line.last + 1) * M;
  const std::int64_t lo = floor_div(std::min(e1, e2) + 256, 512), hi = floor_div(std::max(e1, e2) + 256, 512);
  const std::int64_t len = hi - lo;
  // The first major pixel that the box around pixel 0 touches, whose centre lies at 128; it is the
  // origin of the prefix sums.
  const std::int64_t p0 = floor_div(lo + 128, 256);
  // Enough entries for integral to read j + 1 at the right end of the last pixel's box.
  const std::int64_t K = floor_div(major_length * 256 + hi - 128, 256) + 2 - p0;
  const auto pixel = [&](std::int64_t major, std::int64_t minor, int k) {
    return x_major ? in.i(int(major), int(minor), k) : in.i(int(minor), int(major), k);
  };
  // The prefix sums along line L, four sums per entry.
  const auto prefix = [&](std::int64_t L) {
    std::vector<std::array<unsigned __int128, 4>> p(std::size_t(K + 1));
    for (std::int64_t k = 0; k < K; ++k) {
      const std::int64_t a = std::clamp<std::int64_t>(p0 + k, 0, major_length - 1);
      // Lines lie 16384, a quarter pixel, apart. The slant uses the unclamped major position, so
      // it continues outside the image while the edge pixels repeat.
      const std::int64_t o = L * 16384 + floor_div((p0 + k) * m * 65536, M);
      const std::int64_t t0 = floor_div(o, 65536);
      const std::int64_t f = floor_div(o, 256) - 256 * floor_div(o, 65536);
      const std::int64_t m0 = std::clamp<std::int64_t>(t0, 0, minor_length - 1);
      const std::int64_t m1 = std::clamp<std::int64_t>(t0 + 1, 0, minor_length - 1);
      const std::uint64_t w0 = std::uint64_t(256 - f) * std::uint64_t(pixel(a, m0, 3));
      const std::uint64_t w1 = std::uint64_t(f) * std::uint64_t(pixel(a, m1, 3));
      // Entry k holds the sum of the k samples before it, so a difference of two entries covers
      // the samples between them.
      p[std::size_t(k + 1)] = p[std::size_t(k)];
      for (int c = 0; c < 3; ++c) p[std::size_t(k + 1)][std::size_t(c)] += std::uint64_t(pixel(a, m0, c)) * w0 + std::uint64_t(pixel(a, m1, c)) * w1;
      p[std::size_t(k + 1)][3] += w0 + w1;
    }
    return p;
  };
  // Sum up to u, in 1/256 pixel, taking a partial share of the last sample: u = 640 is 256 times
  // entry 2 plus 128 times the sample after it.
  const auto integral = [](const std::vector<std::array<unsigned __int128, 4>>& p, std::int64_t u, int c) {
    const std::size_t j = std::size_t(u / 256);
    return 256 * p[j][std::size_t(c)] + std::uint64_t(u % 256) * (p[j + 1][std::size_t(c)] - p[j][std::size_t(c)]);
  };
  Image out(in.w, in.h, 4);
  for (std::int64_t i = 0; i < major_length; ++i) {
    // The same floored slant as in prefix, so a pixel's offset from its line is exact.
    const std::int64_t r = floor_div(i * m * 65536, M);
    for (std::int64_t mp = 0; mp < minor_length; ++mp) {
      const std::int64_t L = floor_div(mp * 65536 - r, 16384);
      const std::int64_t t = (mp * 65536 - (L * 16384 + r)) / 64;
      const auto own = prefix(L), next = prefix(L + 1);
      const std::int64_t a = 256 * i + 128 + lo - 256 * p0, b = a + len;
      unsigned __int128 s[4];
      for (int c = 0; c < 4; ++c) {
        const unsigned __int128 w_own = integral(own, b, c) - integral(own, a, c);
        const unsigned __int128 w_next = integral(next, b, c) - integral(next, a, c);
        s[c] = std::uint64_t(256 - t) * w_own + std::uint64_t(t) * w_next;
      }
      const int x = int(x_major ? i : mp), y = int(x_major ? mp : i);
      // The divisor is the box length times 256 for the minor interpolation and 256 for the blend
      // of the two lines.
      write_motion_pixel(out, x, y, s, static_cast<unsigned __int128>(len) * 65536);
    }
  }
  return out;
}

}  // namespace kestro::ref
