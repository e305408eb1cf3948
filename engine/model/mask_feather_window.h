// The feather blur over a window of a plane that is uniform outside one rectangle, worked out
// without the rest of the plane.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

#include "model/export.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// A width x height plane of 16-bit samples that holds `beyond` at every sample outside
// `varying`. `varying_row(y, samples)` writes the varying.width samples of the plane's row
// varying.y + y to `samples`. Rectangles are in plane samples, (0, 0) being the top-left one.
struct UniformBeyondPlane {
  int width = 0;
  int height = 0;
  Rect varying;
  std::uint16_t beyond = 0;
  std::function<void(int y, std::uint16_t* samples)> varying_row;
};

struct FeatherBlurStores;

// Memory a blur works in, kept for the next blur that is given the same room: planes of one
// drawing blurred in turn then touch it once. Empty at first; one thread at a time.
struct FeatherBlurRoom {
  std::shared_ptr<FeatherBlurStores> stores;
};

// The plane blurred as mask_feather_blur blurs it, to the sample, given over `window` alone:
// `take(y, samples)` once for each y from 0 to window.height - 1, with the window.width samples
// of the blurred plane's row window.y + y. A large blur is shared out among the engine's
// workers, so `take` may be called from several threads at once (for different rows, in no set
// order), and so may varying_row. Each pass is worked out only where its
// result can differ from `beyond` and the passes after it read it for the window, each
// distinct row once, so the work and memory follow the varying rectangle, the window and the
// radii rather than the plane; varying_row is called at most once for each row. Where that
// result can differ is found from the samples themselves: a pass of radius r leaves a sample at
// `beyond` when its window's departures from `beyond` hold r or less in absolute value, so a line
// whose departures hold r or less comes out uniform (a radius far larger than what a drawing
// departs by wipes the drawing out in one pass, read once), and after each pass the rows and
// columns that came out uniform are dropped. Throws
// std::invalid_argument "Mask feather window lies outside its plane" when the window, or the
// varying rectangle when not empty, leaves the plane.
// `room`, when given, lends the blur the memory an earlier blur in it left and keeps what this
// one leaves.
void mask_feather_blur_window(const UniformBeyondPlane& plane, const std::array<int, 3>& radii, Rect window,
                              const std::function<void(int y, const std::uint16_t* samples)>& take,
                              FeatherBlurRoom* room = nullptr);

// The samples the feather blurs have worked out in this process so far: for each pass of
// mask_feather_blur_window, the samples of the rows it stored or handed to the pass after it
// (the means it worked out, and the uniform value written around them in a stored row), and
// for each pass of mask_feather_blur its whole plane. A measure of their work that tests
// compare before and after a command; it only grows (by one relaxed atomic add for each band of
// rows a pass works on), and other threads' blurs add to it too.
std::uint64_t feather_blur_samples_worked();

}  // namespace kestro
