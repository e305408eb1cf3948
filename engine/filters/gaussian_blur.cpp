// The Gaussian renderers: separable row and column passes, one channel at a time, through an
// intermediate plane of whole numbers, kGaussianLanes lines at once.
#include "filters/gaussian_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "filters/gaussian_line_plan.h"
#include "filters/gaussian_renderers.h"
#include "filters/renderer_frame.h"

namespace kestro {
namespace {

constexpr std::size_t kRowLanes = 8;
constexpr std::size_t kColumnLanes = 64;
constexpr std::int64_t kMaxPixels = (std::int64_t{1} << 62) - 1;

void check_working_size(int width, int height) {
  if (std::int64_t{width} * height > kMaxPixels) {
    throw std::overflow_error("Smart Filter working buffer overflow");
  }
}

// A filtered value as a byte-ranged whole number; not-a-number counts as 0.
double whole_byte(double v) {
  if (!(v > 0.0)) return 0.0;
  if (v >= 255.0) return 255.0;
  return std::floor(v + 0.5);
}

// Counts the lines of all passes and reports before each one, in millionths.
class LineProgress {
 public:
  LineProgress(const FilterProgress* progress, std::int64_t total) : progress_(progress), total_(total) {}
  void before_lines(std::size_t count) {
    if (progress_ == nullptr || !progress_->callback) {
      done_ += static_cast<std::int64_t>(count);
      return;
    }
    for (std::size_t i = 0; i < count; ++i) {
      report_millionths(progress_, done_++, total_, FilterProgressStage::convolution);
    }
  }
  void finish(std::int64_t all_lines) {
    report_millionths(progress_, all_lines, total_, FilterProgressStage::convolution);
  }

 private:
  const FilterProgress* progress_;
  std::int64_t total_;
  std::int64_t done_ = 0;
};

// Runs a separable pass of one channel: rows from `row_value` into the plane, then the plane's
// columns into `column_out`. row_value(x, y) gives the row pass input; column_out(x, y, v)
// takes the column pass output.
template <typename RowValue, typename ColumnOut>
void blur_channel(int width, int height, const GaussianLinePlan& plan, std::vector<float>& plane,
                  std::vector<double>& block, std::vector<double>& scratch, LineProgress& lines,
                  RowValue row_value, ColumnOut column_out) {
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  constexpr std::size_t R = kRowLanes;
  for (std::size_t y0 = 0; y0 < h; y0 += R) {
    const std::size_t lanes = std::min(R, h - y0);
    lines.before_lines(lanes);
    for (std::size_t x = 0; x < w; ++x) {
      for (std::size_t j = 0; j < R; ++j) block[x * R + j] = row_value(x, y0 + std::min(j, lanes - 1));
    }
    filter_gaussian_lanes<R>(block.data(), scratch.data(), w, plan);
    for (std::size_t j = 0; j < lanes; ++j) {
      float* row = plane.data() + (y0 + j) * w;
      for (std::size_t x = 0; x < w; ++x) row[x] = static_cast<float>(whole_byte(block[x * R + j]));
    }
  }
  constexpr std::size_t C = kColumnLanes;
  for (std::size_t x0 = 0; x0 < w; x0 += C) {
    const std::size_t lanes = std::min(C, w - x0);
    lines.before_lines(lanes);
    for (std::size_t y = 0; y < h; ++y) {
      const float* row = plane.data() + y * w + x0;
      for (std::size_t j = 0; j < C; ++j) block[y * C + j] = row[std::min(j, lanes - 1)];
    }
    filter_gaussian_lanes<C>(block.data(), scratch.data(), h, plan);
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t j = 0; j < lanes; ++j) column_out(x0 + j, y, block[y * C + j]);
    }
  }
}

}  // namespace

FilterRenderResult render_gaussian(const FilterRenderResult& image, double radius,
                                   const FilterProgress* progress) {
  const int width = image.bounds.width;
  const int height = image.bounds.height;
  check_working_size(width, height);
  const GaussianLinePlan plan =
      make_gaussian_line_plan(radius, static_cast<int>(std::ceil(3.0 * radius)));
  PixelBuffer output(width, height, PixelFormat::rgba8());
  const std::size_t w = static_cast<std::size_t>(width);
  const std::int64_t all_lines = 4 * (std::int64_t{width} + height);
  LineProgress lines(progress, all_lines);
  if (width > 0 && height > 0) {
    std::vector<float> plane(w * static_cast<std::size_t>(height));
    const std::size_t longest = static_cast<std::size_t>(std::max(width, height));
    std::vector<double> block(longest * kColumnLanes);
    std::vector<double> scratch(longest * kColumnLanes);
    const std::uint8_t* src = image.pixels.data().data();
    std::uint8_t* dst = output.data().data();
    const auto at = [w](std::size_t x, std::size_t y) { return (y * w + x) * 4; };
    for (const int channel : {3, 0, 1, 2}) {
      const auto row_value = [&](std::size_t x, std::size_t y) -> double {
        const std::uint8_t* p = src + at(x, y);
        if (channel == 3) return p[3];
        return static_cast<double>(p[3] * p[channel]) / 255.0;
      };
      const auto column_out = [&](std::size_t x, std::size_t y, double v) {
        std::uint8_t* p = dst + at(x, y);
        if (channel == 3) {
          p[3] = static_cast<std::uint8_t>(whole_byte(v));
          return;
        }
        const int alpha = p[3];
        if (alpha == 0) {
          p[channel] = 0;
          return;
        }
        const double premultiplied = whole_byte(v) * 255.0;
        p[channel] = static_cast<std::uint8_t>(whole_byte(premultiplied / alpha));
      };
      blur_channel(width, height, plan, plane, block, scratch, lines, row_value, column_out);
    }
  }
  lines.finish(all_lines);
  return {std::move(output), image.bounds};
}

FilterRenderResult render_straight_gaussian(const FilterRenderResult& image, double radius,
                                            const FilterProgress* progress, bool unsharp_plan) {
  const int width = image.bounds.width;
  const int height = image.bounds.height;
  const int half_width = static_cast<int>(std::ceil(3.0 * radius));
  const GaussianLinePlan plan = unsharp_plan ? make_unsharp_mask_line_plan(radius, half_width)
                                             : make_high_pass_line_plan(radius, half_width);
  PixelBuffer output = image.pixels;
  check_working_size(width, height);
  const std::size_t w = static_cast<std::size_t>(width);
  const std::int64_t all_lines = 3 * (std::int64_t{width} + height);
  LineProgress lines(progress, all_lines);
  if (width > 0 && height > 0) {
    std::vector<float> plane(w * static_cast<std::size_t>(height));
    const std::size_t longest = static_cast<std::size_t>(std::max(width, height));
    std::vector<double> block(longest * kColumnLanes);
    std::vector<double> scratch(longest * kColumnLanes);
    const std::uint8_t* src = image.pixels.data().data();
    std::uint8_t* dst = output.data().data();
    for (const int channel : {0, 1, 2}) {
      const auto row_value = [&](std::size_t x, std::size_t y) -> double {
        return src[(y * w + x) * 4 + static_cast<std::size_t>(channel)];
      };
      const auto column_out = [&](std::size_t x, std::size_t y, double v) {
        dst[(y * w + x) * 4 + static_cast<std::size_t>(channel)] = static_cast<std::uint8_t>(whole_byte(v));
      };
      blur_channel(width, height, plan, plane, block, scratch, lines, row_value, column_out);
    }
  }
  lines.finish(all_lines);
  return {std::move(output), image.bounds};
}

FilterRenderResult render_photoshop_gaussian_blur(const PixelBuffer& source, Rect bounds,
                                                  double radius, const FilterProgress* progress) {
  check_render_input(source, bounds, std::isfinite(radius) && radius >= 0.1 && radius <= 1000.0,
                     "Invalid Photoshop Gaussian Blur input");
  return render_gaussian({source, bounds}, radius, progress);
}

}  // namespace kestro
