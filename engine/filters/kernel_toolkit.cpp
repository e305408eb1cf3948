// Parameter readers, row progress, the mix toward the snapshot, child filters, RGBA8 staging
// and the edge luminance.
#include "filters/kernel_toolkit.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace kestro {

// Shared steps that filter kernels wrap around their own pixel loops. The readers look a parameter
// up by id and give the caller's fallback when the stored alternative has an unsuitable type or
// value, so kernels need no error path for settings. Both row reports go through one function that
// maps a loop's rows onto a possibly wider range. A renderer that needs RGBA8 gets its input from
// rgba_staging and its output written back by copy_rendered_pixels, while EdgeLuminance samples
// brightness straight from an image's bytes.
std::int32_t filter_value(const FilterInvocation& invocation, std::string_view id,
                          std::int32_t fallback) {
  const auto found = invocation.parameters.find(id);
  if (found == invocation.parameters.end()) return fallback;
  const auto* value = std::get_if<std::int64_t>(&found->second);
  // The range is tested before the cast, so 2147483648 gives the fallback instead of a wrapped
  // negative number.
  if (value == nullptr || *value < std::numeric_limits<std::int32_t>::min() ||
      *value > std::numeric_limits<std::int32_t>::max()) {
    return fallback;
  }
  return static_cast<std::int32_t>(*value);
}

double filter_number(const FilterInvocation& invocation, std::string_view id, double fallback) {
  const auto found = invocation.parameters.find(id);
  if (found == invocation.parameters.end()) return fallback;
  if (const auto* i = std::get_if<std::int64_t>(&found->second)) return static_cast<double>(*i);
  if (const auto* d = std::get_if<double>(&found->second)) return std::isfinite(*d) ? *d : fallback;
  return fallback;
}

std::string filter_option(const FilterInvocation& invocation, std::string_view id,
                          std::string_view fallback) {
  const auto found = invocation.parameters.find(id);
  if (found != invocation.parameters.end()) {
    if (const auto* text = std::get_if<std::string>(&found->second)) return *text;
  }
  return std::string(fallback);
}

void report_filter_row_progress(const FilterProgress* progress, int row, int height, int offset,
                                int total) {
  if (progress == nullptr || !progress->callback) return;
  // A total below 1 means the loop stands alone and runs to its height; the outer max keeps the
  // denominator at 1 for an image without rows.
  const int t = std::max(total >= 1 ? total : height, 1);
  // Added in 64 bits so that row plus offset cannot overflow. In the second of two loops over 100
  // rows, offset 100 and total 200 turn row 30 into 130 of 200.
  const std::int64_t done = std::clamp<std::int64_t>(std::int64_t{row} + offset, 0, t);
  report_filter_progress(progress, static_cast<int>(done), t, FilterProgressStage::rows);
}

void finish_filter_row_progress(const FilterProgress* progress, int height, int offset, int total) {
  report_filter_row_progress(progress, height, height, offset, total);
}

void blend_filter_with_original(PixelBuffer& target, const PixelBuffer& snapshot, int amount,
                                const FilterProgress* progress, int offset, int total) {
  const int a = std::clamp(amount, 0, 100);
  const int height = target.height();
  if (a == 100) {
    finish_filter_row_progress(progress, height, offset, total);
    return;
  }
  // Amount 100 has returned already, so a mismatch matters only below it. The assignment may
  // change the target's size, but progress keeps the height read before.
  if (a == 0 || target.format() != snapshot.format() || target.width() != snapshot.width() ||
      target.height() != snapshot.height()) {
    target = snapshot;
    finish_filter_row_progress(progress, height, offset, total);
    return;
  }
  const std::size_t channels = target.format().channels;
  const std::size_t colours = std::min<std::size_t>(channels, 3);
  const bool alpha = channels >= 4;
  const std::size_t row_bytes = static_cast<std::size_t>(target.width()) * channels;
  const std::uint8_t* original = snapshot.data().data();
  std::uint8_t* filtered = target.data().data();
  for (int y = 0; y < height; ++y) {
    report_filter_row_progress(progress, y, height, offset, total);
    const std::size_t begin = static_cast<std::size_t>(y) * row_bytes;
    for (std::size_t i = begin; i < begin + row_bytes; i += channels) {
      for (std::size_t c = 0; c < colours; ++c) {
        // The weights sum to 100 and the division truncates: original 10 and filtered 15 at amount
        // 50 give 1250 / 100 = 12.
        filtered[i + c] = static_cast<std::uint8_t>(
            std::min(255, ((100 - a) * original[i + c] + a * filtered[i + c]) / 100));
      }
      if (alpha) filtered[i + 3] = original[i + 3];
    }
  }
  finish_filter_row_progress(progress, height, offset, total);
}

PixelBuffer rgba_staging(const PixelBuffer& target) {
  // An RGBA8 target is its own staging buffer: renderers never change their source.
  if (target.format() == PixelFormat::rgba8()) return target;
  PixelBuffer staging(target.width(), target.height(), PixelFormat::rgba8());
  const std::size_t channels = target.format().channels;
  const std::size_t pixels = static_cast<std::size_t>(target.width()) * static_cast<std::size_t>(target.height());
  const std::uint8_t* in = target.data().data();
  std::uint8_t* out = staging.data().data();
  // Needs one byte per channel and at least three channels, since in[2] is read unconditionally.
  for (std::size_t i = 0; i < pixels; ++i, in += channels, out += 4) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    out[3] = channels >= 4 ? in[3] : 255;
  }
  return staging;
}

void copy_rendered_pixels(PixelBuffer& target, PixelBuffer rendered) {
  // The rendered RGBA8 bytes are exactly what copying channel by channel would give.
  if (target.format() == PixelFormat::rgba8()) {
    target = std::move(rendered);
    return;
  }
  const std::size_t channels = target.format().channels;
  const std::size_t pixels = static_cast<std::size_t>(target.width()) * static_cast<std::size_t>(target.height());
  const std::uint8_t* in = rendered.data().data();
  std::uint8_t* out = target.data().data();
  for (std::size_t i = 0; i < pixels; ++i, in += 4, out += channels) {
    out[0] = in[0];
    out[1] = in[1];
    out[2] = in[2];
    if (channels >= 4) out[3] = in[3];
  }
}

void apply_child_filter(const FilterRegistry& registry, std::string_view id, PixelBuffer& target,
                        const FilterInvocation& parent,
                        const std::vector<std::pair<std::string, std::int32_t>>& overrides,
                        const FilterProgress* progress) {
  FilterInvocation child = registry.default_invocation(id, parent.foreground, parent.background);
  // Stored as int64 because filter_value accepts only that alternative. When a parameter is listed
  // twice, the last override wins.
  for (const auto& [parameter, value] : overrides) child.parameters.insert_or_assign(parameter, std::int64_t{value});
  registry.apply(child, target, progress);
}

// Keeps a bare pointer into the image, which must outlive this object and keep its storage;
// writing to the image between calls changes later samples.
EdgeLuminance::EdgeLuminance(const PixelBuffer& image)
    : bytes_(image.data().data()), width_(image.width()), height_(image.height()), channels_(image.format().channels) {}

int EdgeLuminance::at(int x, int y) const {
  const std::uint8_t* p = bytes_ + (static_cast<std::size_t>(std::clamp(y, 0, height_ - 1)) * static_cast<std::size_t>(width_) +
                                    static_cast<std::size_t>(std::clamp(x, 0, width_ - 1))) * channels_;
  // The weights sum to 100, so white stays 255; the division truncates, pure blue giving 2805 /
  // 100 = 28.
  return (30 * p[0] + 59 * p[1] + 11 * p[2]) / 100;
}

// Flat areas give (0, 0), and a step from black on the left to white on the right gives gx = 4 x
// 255 = 1020, the largest magnitude. Rows grow downward, so gy is positive where the image
// brightens toward the bottom.
std::pair<int, int> EdgeLuminance::sobel(int x, int y) const {
  const int tl = at(x - 1, y - 1), t = at(x, y - 1), tr = at(x + 1, y - 1);
  const int l = at(x - 1, y), r = at(x + 1, y);
  const int bl = at(x - 1, y + 1), b = at(x, y + 1), br = at(x + 1, y + 1);
  return {(tr + 2 * r + br) - (tl + 2 * l + bl), (bl + 2 * b + br) - (tl + 2 * t + tr)};
}

}  // namespace kestro
