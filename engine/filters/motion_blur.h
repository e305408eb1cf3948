// The motion blur renderer: every pixel the alpha-weighted average of distance + 1 samples one
// pixel apart along a direction.
#pragma once

#include <cstdint>

#include "filters/filter_progress.h"
#include "filters/filter_render_result.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// Which kernel computes the blur: `automatic` takes the exact axis box for the multiples of
// 90 degrees, bilinear taps up to distance 64 and running sums beyond; `taps` always the
// taps; any other value the running sums (except on the axes).
enum class MotionBlurKernel : std::int32_t { automatic = 0, taps = 1, running_sum = 2 };

// A new RGBA8 image of the source's size at `bounds`: the angle (-360 to 360 degrees, counter-
// clockwise on screen, 0 pointing right) and distance (1 to 2000 pixels) give the samples;
// colours are averaged premultiplied. Runs on up to 16 threads (the calling thread and workers
// of the engine's pool), with the same bytes for any number. Throws std::invalid_argument
// "Invalid Photoshop Motion Blur input"; std::overflow_error "Motion blur line count overflow"
// when the running sums would need 2^31 or more lines; FilterCancelled (stage 1) after every
// worker has stopped; a worker's exception (std::bad_alloc) likewise. progress may be null.
FilterRenderResult render_photoshop_motion_blur(const PixelBuffer& source, Rect bounds, int angle,
                                                int distance, const FilterProgress* progress,
                                                MotionBlurKernel kernel);

}  // namespace kestro
