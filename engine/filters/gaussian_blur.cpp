// The Gaussian renderers: separable row and column passes over the four channels at once, the
// rows handed to the columns through a plane of whole bytes.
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
  // floor(v + 0.5): for a positive value truncation is the floor, without a library call.
  return static_cast<double>(static_cast<int>(v + 0.5));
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

constexpr std::size_t kRowsAtOnce = kRowLanes / 4;       // two rows of four channels
constexpr std::size_t kColumnsAtOnce = kColumnLanes / 4;  // sixteen columns of four channels

// Both passes of the four channels of an RGBA8 image at once. The row pass takes
// row_value(pixel, c) for channel c of a source pixel and keeps its results as whole bytes in
// an RGBA plane (the whole numbers 0..255 the passes hand on fit a byte exactly); the column
// pass hands the filtered values of a pixel, alpha first, to column_out(pixel, values), for
// the columns columns_from .. columns_end - 1 only. Every channel is filtered on its own, so
// this gives what four separate channel passes give. Progress counts `counted_channels`
// lines for each row and column.
template <typename RowValue, typename ColumnOut>
void blur_rgba(int width, int height, const GaussianLinePlan& plan, LineProgress& lines,
               std::size_t counted_channels, RowValue row_value, ColumnOut column_out,
               std::size_t columns_from, std::size_t columns_end) {
  const std::size_t w = static_cast<std::size_t>(width);
  const std::size_t h = static_cast<std::size_t>(height);
  std::vector<std::uint8_t> plane_bytes(w * h * 4);
  std::uint8_t* const plane = plane_bytes.data();
  const std::size_t longest = std::max(w, h);
  std::vector<double> block(longest * kColumnLanes);
  std::vector<double> scratch(longest * kColumnLanes);

  for (std::size_t y0 = 0; y0 < h; y0 += kRowsAtOnce) {
    const std::size_t rows = std::min(kRowsAtOnce, h - y0);
    lines.before_lines(rows * counted_channels);
    for (std::size_t x = 0; x < w; ++x) {
      double* lanes = block.data() + x * kRowLanes;
      for (std::size_t j = 0; j < kRowsAtOnce; ++j) {
        const std::size_t pixel = (y0 + std::min(j, rows - 1)) * w + x;
        for (std::size_t c = 0; c < 4; ++c) lanes[j * 4 + c] = row_value(pixel, c);
      }
    }
    filter_gaussian_lanes<kRowLanes>(block.data(), scratch.data(), w, plan);
    for (std::size_t j = 0; j < rows; ++j) {
      std::uint8_t* row = plane + (y0 + j) * w * 4;
      for (std::size_t x = 0; x < w; ++x) {
        for (std::size_t c = 0; c < 4; ++c) {
          row[x * 4 + c] = static_cast<std::uint8_t>(whole_byte(block[x * kRowLanes + j * 4 + c]));
        }
      }
    }
  }
  for (std::size_t x0 = columns_from; x0 < columns_end; x0 += kColumnsAtOnce) {
    const std::size_t columns = std::min(kColumnsAtOnce, columns_end - x0);
    lines.before_lines(columns * counted_channels);
    for (std::size_t y = 0; y < h; ++y) {
      const std::uint8_t* row = plane + (y * w + x0) * 4;
      double* lanes = block.data() + y * kColumnLanes;
      for (std::size_t j = 0; j < kColumnsAtOnce; ++j) {
        const std::uint8_t* p = row + std::min(j, columns - 1) * 4;
        for (std::size_t c = 0; c < 4; ++c) lanes[j * 4 + c] = p[c];
      }
    }
    filter_gaussian_lanes<kColumnLanes>(block.data(), scratch.data(), h, plan);
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t j = 0; j < columns; ++j) column_out(y * w + x0 + j, block.data() + y * kColumnLanes + j * 4);
    }
  }
}

// The line plans of the two blurs, with the half width ceil(3 r) they are made with.
GaussianLinePlan gaussian_plan(double radius) {
  return make_gaussian_line_plan(radius, static_cast<int>(std::ceil(3.0 * radius)));
}

GaussianLinePlan straight_gaussian_plan(double radius, bool unsharp_plan) {
  const int half_width = static_cast<int>(std::ceil(3.0 * radius));
  return unsharp_plan ? make_unsharp_mask_line_plan(radius, half_width) : make_high_pass_line_plan(radius, half_width);
}

FilterRenderResult gaussian_over_columns(const FilterRenderResult& image, double radius,
                                         const FilterProgress* progress, int first_column, int end_column) {
  const int width = image.bounds.width;
  const int height = image.bounds.height;
  check_working_size(width, height);
  const GaussianLinePlan plan = gaussian_plan(radius);
  PixelBuffer output(width, height, PixelFormat::rgba8());
  const std::int64_t all_lines = 4 * (std::int64_t{width} + height);
  LineProgress lines(progress, all_lines);
  if (width > 0 && height > 0) {
    const std::uint8_t* src = image.pixels.data().data();
    std::uint8_t* dst = output.data().data();
    // Lane 0 is alpha, lanes 1 to 3 the colours premultiplied by it.
    const auto row_value = [src](std::size_t pixel, std::size_t lane) -> double {
      const std::uint8_t* p = src + pixel * 4;
      if (lane == 0) return p[3];
      return static_cast<double>(p[3] * p[lane - 1]) / 255.0;
    };
    const auto column_out = [dst](std::size_t pixel, const double* v) {
      std::uint8_t* p = dst + pixel * 4;
      const auto alpha = static_cast<std::uint8_t>(whole_byte(v[0]));
      p[3] = alpha;
      for (std::size_t c = 0; c < 3; ++c) {
        if (alpha == 0) {
          p[c] = 0;
          continue;
        }
        const double premultiplied = whole_byte(v[c + 1]) * 255.0;
        p[c] = static_cast<std::uint8_t>(whole_byte(premultiplied / alpha));
      }
    };
    const std::size_t from = static_cast<std::size_t>(std::clamp(first_column, 0, width));
    const std::size_t end = static_cast<std::size_t>(std::clamp(end_column, 0, width));
    blur_rgba(width, height, plan, lines, 4, row_value, column_out, from, std::max(from, end));
  }
  lines.finish(all_lines);
  return {std::move(output), image.bounds};
}

}  // namespace

FilterRenderResult render_gaussian(const FilterRenderResult& image, double radius,
                                   const FilterProgress* progress) {
  return gaussian_over_columns(image, radius, progress, 0, image.bounds.width);
}

FilterRenderResult render_gaussian_columns(const FilterRenderResult& image, double radius, int first_column,
                                           int end_column, const FilterProgress* progress) {
  return gaussian_over_columns(image, radius, progress, first_column, end_column);
}

FilterRenderResult render_straight_gaussian(const FilterRenderResult& image, double radius,
                                            const FilterProgress* progress, bool unsharp_plan) {
  const int width = image.bounds.width;
  const int height = image.bounds.height;
  const GaussianLinePlan plan = straight_gaussian_plan(radius, unsharp_plan);
  PixelBuffer output = image.pixels;
  check_working_size(width, height);
  const std::int64_t all_lines = 3 * (std::int64_t{width} + height);
  LineProgress lines(progress, all_lines);
  if (width > 0 && height > 0) {
    const std::uint8_t* src = image.pixels.data().data();
    std::uint8_t* dst = output.data().data();
    // The colours as stored; the fourth lane is filtered along and dropped.
    const auto row_value = [src](std::size_t pixel, std::size_t lane) -> double {
      return lane < 3 ? src[pixel * 4 + lane] : 0.0;
    };
    const auto column_out = [dst](std::size_t pixel, const double* v) {
      for (std::size_t c = 0; c < 3; ++c) dst[pixel * 4 + c] = static_cast<std::uint8_t>(whole_byte(v[c]));
    };
    blur_rgba(width, height, plan, lines, 3, row_value, column_out, 0, static_cast<std::size_t>(width));
  }
  lines.finish(all_lines);
  return {std::move(output), image.bounds};
}

int gaussian_reach(double radius) { return gaussian_line_plan_reach(gaussian_plan(radius)); }

int straight_gaussian_reach(double radius, bool unsharp_plan) {
  return gaussian_line_plan_reach(straight_gaussian_plan(radius, unsharp_plan));
}

FilterRenderResult render_photoshop_gaussian_blur(const PixelBuffer& source, Rect bounds,
                                                  double radius, const FilterProgress* progress) {
  check_render_input(source, bounds, std::isfinite(radius) && radius >= 0.1 && radius <= 1000.0,
                     "Invalid Photoshop Gaussian Blur input");
  return render_gaussian({source, bounds}, radius, progress);
}

}  // namespace kestro
