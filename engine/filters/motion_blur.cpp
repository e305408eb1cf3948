// The motion blur renderer: entry checks, the direction and the choice of kernel.
#include "filters/motion_blur.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "filters/motion_blur_kernels.h"
#include "filters/renderer_frame.h"
#include "model/environment.h"

namespace kestro {

namespace {

using MotionBlurRun = void (*)(const MotionBlurJob&);

// The kernel that computes the blur along this line.
MotionBlurRun motion_blur_kernel(const MotionBlurLine& line, int distance, MotionBlurKernel kernel) {
  const bool horizontal = std::llabs(line.step_x) == 65536 && line.step_y == 0;
  const bool vertical = line.step_x == 0 && std::llabs(line.step_y) == 65536;
  if (kernel == MotionBlurKernel::taps) return motion_blur_taps;
  if (horizontal || vertical) return motion_blur_axis;
  if (kernel == MotionBlurKernel::automatic && distance <= 64) return motion_blur_taps;
  return motion_blur_running_sum;
}

}  // namespace

MotionBlurLine motion_blur_line(int angle, int distance) {
  const double radians = angle * 3.141592653589793 / 180.0;
  MotionBlurLine line;
  line.step_x = std::llround(std::cos(radians) * 65536.0);
  // Image y grows downwards: positive angles point up.
  line.step_y = std::llround(std::sin(radians) * -65536.0);
  line.first_tap = -(distance / 2);
  line.last_tap = distance - distance / 2;
  return line;
}

std::optional<int> motion_blur_reach(int angle, int distance) {
  const MotionBlurLine line = motion_blur_line(angle, distance);
  // The axis box and the taps read at most the farthest tap away, and the taps one pixel more
  // for their bilinear neighbours; the running sums lay their lines from the image's corner.
  if (motion_blur_kernel(line, distance, MotionBlurKernel::automatic) == motion_blur_running_sum) {
    return std::nullopt;
  }
  return std::max(std::abs(line.first_tap), std::abs(line.last_tap)) + 1;
}

FilterRenderResult render_motion_blur(const FilterRenderResult& source, int angle, int distance,
                                      const FilterProgress* progress, MotionBlurKernel kernel,
                                      int available_workers) {
  const int width = source.bounds.width;
  const int height = source.bounds.height;
  if (width < 1 || height < 1) {
    report_filter_progress(progress, 1, 1, FilterProgressStage::convolution);
    return {PixelBuffer(std::max(width, 0), std::max(height, 0), PixelFormat::rgba8()), source.bounds};
  }
  MotionBlurJob job;
  job.width = width;
  job.height = height;
  job.line = motion_blur_line(angle, distance);
  job.progress = progress;
  job.available_workers = available_workers;
  const MotionBlurRun run = motion_blur_kernel(job.line, distance, kernel);
  if (run == motion_blur_running_sum) {
    // Refuses an image with too many lines before any work or allocation.
    running_sum_lines(width, height, job.line);
  }
  PixelBuffer output(width, height, PixelFormat::rgba8());
  job.source = source.pixels.data().data();
  // Taken once, before any worker starts; blocks write disjoint pixels.
  job.output = output.data().data();
  run(job);
  return {std::move(output), source.bounds};
}

FilterRenderResult render_photoshop_motion_blur(const PixelBuffer& source, Rect bounds, int angle,
                                                int distance, const FilterProgress* progress,
                                                MotionBlurKernel kernel) {
  check_render_input(source, bounds, angle >= -360 && angle <= 360 && distance >= 1 && distance <= 2000,
                     "Invalid Photoshop Motion Blur input");
  return render_motion_blur({source, bounds}, angle, distance, progress, kernel,
                            hardware_worker_threads());
}

}  // namespace kestro
