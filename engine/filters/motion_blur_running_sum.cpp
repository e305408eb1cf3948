// The motion blur's running-sum kernel: the image is cut into lines parallel to the
// direction, a quarter pixel apart; along each line prefix sums of bilinearly sampled pixels
// integrate a box of the blur's length for every pixel the line owns.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "filters/filter_blocks.h"
#include "filters/motion_blur_kernels.h"

namespace kestro {
namespace {

constexpr std::int64_t kQuarter = 16384;  // a quarter pixel in 16.16
constexpr std::int64_t kGroup = 8;        // lines whose prefixes are built together

// Floor of a / b for b != 0; the products of positions and slopes can pass 64 bits on very
// long images, so they are formed in 128 bits.
std::int64_t floor_div(__int128 a, __int128 b) {
  __int128 q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  return static_cast<std::int64_t>(q);
}

std::int64_t ceil_div(__int128 a, __int128 b) { return -floor_div(-a, b); }

// The axes: the major one is x unless the direction is steeper than 45 degrees.
struct Axes {
  bool x_major = true;
  std::int64_t major_step = 65536;  // M, 16.16
  std::int64_t minor_step = 0;      // m, 16.16
  std::int64_t major_length = 0;
  std::int64_t minor_length = 0;
};

Axes axes_of(std::int64_t width, std::int64_t height, const MotionBlurLine& line) {
  Axes axes;
  axes.x_major = std::llabs(line.step_x) >= std::llabs(line.step_y);
  axes.major_step = axes.x_major ? line.step_x : line.step_y;
  axes.minor_step = axes.x_major ? line.step_y : line.step_x;
  axes.major_length = axes.x_major ? width : height;
  axes.minor_length = axes.x_major ? height : width;
  return axes;
}

// Minor offset of a line at major coordinate i: floor(i m 65536 / M).
std::int64_t minor_offset(std::int64_t i, const Axes& axes) {
  return floor_div(static_cast<__int128>(i) * axes.minor_step * 65536, axes.major_step);
}

using PrefixEntry = std::array<std::uint64_t, 4>;

}  // namespace

RunningSumLines running_sum_lines(std::int64_t width, std::int64_t height, const MotionBlurLine& line) {
  const Axes axes = axes_of(width, height, line);
  // r is linear in i, so its extremes lie at the ends.
  const std::int64_t r_first = 0;
  const std::int64_t r_last = minor_offset(axes.major_length - 1, axes);
  const std::int64_t r_max = std::max(r_first, r_last);
  const std::int64_t r_min = std::min(r_first, r_last);
  RunningSumLines lines;
  lines.first = -ceil_div(r_max, kQuarter);
  lines.last = floor_div(static_cast<__int128>(axes.minor_length - 1) * 65536 - r_min, kQuarter);
  // The block runner counts lines in 32 bits; a transparent result would look like success.
  if (lines.last - lines.first >= 2147483647) {
    throw std::overflow_error("Motion blur line count overflow");
  }
  return lines;
}

void motion_blur_running_sum(const MotionBlurJob& job) {
  const MotionBlurLine& line = job.line;
  const Axes axes = axes_of(job.width, job.height, line);
  const std::int64_t M = axes.major_step;
  const std::int64_t lmaj = axes.major_length;
  const std::int64_t lmin = axes.minor_length;
  const std::int64_t stride = job.width * 4;
  const std::int64_t major_bytes = axes.x_major ? 4 : stride;
  const std::int64_t minor_bytes = axes.x_major ? stride : 4;

  // The window along the major axis in 1/256 pixel, covering each sample's whole pixel.
  const std::int64_t e1 = (2 * std::int64_t{line.first_tap} - 1) * M;
  const std::int64_t e2 = (2 * std::int64_t{line.last_tap} + 1) * M;
  const std::int64_t lo = floor_div(std::min(e1, e2) + 256, 512);
  const std::int64_t hi = floor_div(std::max(e1, e2) + 256, 512);
  const std::int64_t len = hi - lo;
  const std::int64_t p0 = floor_div(lo + 128, 256);
  const std::int64_t k_count = floor_div(lmaj * 256 + hi - 128, 256) + 2 - p0;

  std::vector<std::int64_t> q(static_cast<std::size_t>(k_count));
  for (std::int64_t k = 0; k < k_count; ++k) q[static_cast<std::size_t>(k)] = minor_offset(p0 + k, axes);
  std::vector<std::int64_t> r(static_cast<std::size_t>(lmaj));
  for (std::int64_t i = 0; i < lmaj; ++i) r[static_cast<std::size_t>(i)] = minor_offset(i, axes);
  const RunningSumLines lines = running_sum_lines(job.width, job.height, line);
  const std::uint64_t divisor = static_cast<std::uint64_t>(len) * 65536;
  const std::uint8_t* src = job.source;
  std::uint8_t* out = job.output;

  // Prefixes of `count` consecutive lines from line l0, built side by side: neighbouring
  // lines a quarter pixel apart read the same source pixels, so walking them together keeps
  // those pixels in cache (the sums are exact, so the order changes nothing).
  const std::size_t entries = static_cast<std::size_t>(k_count + 1);
  const auto build_prefixes = [&](std::int64_t l0, std::int64_t j_begin, std::int64_t count, PrefixEntry* prefixes) {
    std::uint64_t sums[kGroup + 1][4] = {};
    for (std::int64_t j = j_begin; j < count; ++j) prefixes[static_cast<std::size_t>(j) * entries] = PrefixEntry{0, 0, 0, 0};
    for (std::int64_t k = 0; k < k_count; ++k) {
      const std::int64_t a = std::clamp<std::int64_t>(p0 + k, 0, lmaj - 1);
      const std::uint8_t* base = src + a * major_bytes;
      const std::int64_t qk = q[static_cast<std::size_t>(k)];
      for (std::int64_t j = j_begin; j < count; ++j) {
        const std::int64_t o = (l0 + j) * kQuarter + qk;
        const std::int64_t t0 = o >> 16;
        const std::uint64_t f = static_cast<std::uint64_t>((o >> 8) & 255);
        const std::uint8_t* p = base + std::clamp<std::int64_t>(t0, 0, lmin - 1) * minor_bytes;
        const std::uint8_t* n = base + std::clamp<std::int64_t>(t0 + 1, 0, lmin - 1) * minor_bytes;
        const std::uint64_t w0 = (256 - f) * p[3];
        const std::uint64_t w1 = f * n[3];
        // Scalar stores only: reading a whole entry back after them would stall the loads.
        std::uint64_t* sum = sums[j];
        const std::uint64_t r = sum[0] + p[0] * w0 + n[0] * w1;
        const std::uint64_t g = sum[1] + p[1] * w0 + n[1] * w1;
        const std::uint64_t b = sum[2] + p[2] * w0 + n[2] * w1;
        const std::uint64_t w = sum[3] + w0 + w1;
        sum[0] = r;
        sum[1] = g;
        sum[2] = b;
        sum[3] = w;
        PrefixEntry& entry = prefixes[static_cast<std::size_t>(j) * entries + static_cast<std::size_t>(k + 1)];
        entry[0] = r;
        entry[1] = g;
        entry[2] = b;
        entry[3] = w;
      }
    }
  };
  // The integral of a prefix up to position u (1/256 pixel): whole entries plus the fraction
  // of the next; unsigned arithmetic, whose wrap-around cancels in the differences.
  const auto integral = [](const PrefixEntry* prefix, std::int64_t u, std::size_t c) {
    const std::size_t at = static_cast<std::size_t>(u / 256);
    const std::uint64_t fraction = static_cast<std::uint64_t>(u % 256);
    return 256 * prefix[at][c] + fraction * (prefix[at + 1][c] - prefix[at][c]);
  };

  const std::int64_t count = lines.last - lines.first + 1;
  // Prefixes of lines begin .. begin + count - 1, built kGroup + 1 at a time. One window is kept
  // across blocks for whichever thread holds it: the calling thread alone runs one line per
  // block, and the next block starts where the last one ended.
  struct PrefixWindow {
    std::int64_t begin = 0;
    std::int64_t count = 0;
    std::vector<PrefixEntry> data;
  };
  struct Carry {
    std::mutex mutex;
    PrefixWindow window;
  } carry;
  // Makes the window hold lines l .. last (at most kGroup + 1 of them), refilling it from l
  // with kGroup + 1 lines when it does not, and reusing its prefix of l.
  const auto ensure_lines = [&](PrefixWindow& window, std::int64_t l, std::int64_t last) {
    if (l >= window.begin && last < window.begin + window.count) return;
    const bool have_first = window.count > 0 && l >= window.begin && l < window.begin + window.count;
    if (window.data.size() < static_cast<std::size_t>(kGroup + 1) * entries) {
      window.data.resize(static_cast<std::size_t>(kGroup + 1) * entries);
    }
    PrefixEntry* data = window.data.data();
    if (have_first) std::copy_n(data + static_cast<std::size_t>(l - window.begin) * entries, entries, data);
    build_prefixes(l, have_first ? 1 : 0, kGroup + 1, data);
    window.begin = l;
    window.count = kGroup + 1;
  };
  run_filter_blocks(
      static_cast<std::int32_t>(count), static_cast<std::uint64_t>(k_count + lmaj), job.progress,
      FilterProgressStage::convolution,
      [&](std::int32_t first, std::int32_t end) {
        std::unique_lock<std::mutex> lock(carry.mutex, std::try_to_lock);
        PrefixWindow own;
        PrefixWindow& window = lock ? carry.window : own;
        // Lines a quarter pixel apart own neighbouring pixels: walking a group of them together
        // along the major axis keeps the reads and writes on a few rows at a time.
        for (std::int64_t group = first; group < end; group += kGroup) {
          const std::int64_t l0 = lines.first + group;
          const std::int64_t group_lines = std::min<std::int64_t>(kGroup, end - group);
          ensure_lines(window, l0, l0 + group_lines);
          const PrefixEntry* first_prefix = window.data.data() + static_cast<std::size_t>(l0 - window.begin) * entries;
          for (std::int64_t i = 0; i < lmaj; ++i) {
            const std::int64_t a = 256 * i + 128 + lo - 256 * p0;
            const std::int64_t b = a + len;
            for (std::int64_t j = 0; j < group_lines; ++j) {
              const std::int64_t l = l0 + j;
              const std::int64_t position = l * kQuarter + r[static_cast<std::size_t>(i)];
              const std::int64_t mp = -((-position) >> 16);  // ceil(position / 65536)
              const std::int64_t below = mp * 65536 - position;
              if (below >= kQuarter || mp < 0 || mp >= lmin) continue;
              const std::uint64_t t = static_cast<std::uint64_t>(below / 64);
              // Each line blends with the next one.
              const PrefixEntry* current = first_prefix + static_cast<std::size_t>(j) * entries;
              const PrefixEntry* next = current + entries;
              std::uint64_t v[4];
              for (std::size_t c = 0; c < 4; ++c) {
                const std::uint64_t here = integral(current, b, c) - integral(current, a, c);
                const std::uint64_t there = integral(next, b, c) - integral(next, a, c);
                v[c] = (256 - t) * here + t * there;
              }
              const std::int64_t x = axes.x_major ? i : mp;
              const std::int64_t y = axes.x_major ? mp : i;
              write_motion_blur_pixel(out + y * stride + x * 4, v[0], v[1], v[2], v[3], divisor);
            }
          }
        }
      },
      job.available_workers);
}

}  // namespace kestro
