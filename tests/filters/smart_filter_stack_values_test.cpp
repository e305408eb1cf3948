// The smart-filter stack's values: every kind of entry rendered by its renderer (on the grown
// canvas for the spreading blurs), composited over the image it received with a 16-bit
// opacity and a blend mode, and mixed with the preview through the filter mask, all against
// independent references.
#include <gtest/gtest.h>

#include <functional>

#include "filters/reference_gaussian.h"
#include "filters/reference_motion.h"
#include "filters/reference_registry.h"
#include "filters/reference_renderers.h"
#include "filters/reference_stack.h"
#include "filters/smart_filter_stack_renderer.h"

namespace kestro {
namespace {

// Builds the smallest stack the tests need: one entry, with the mask off and unlinked. Callers
// change the returned stack afterwards, either switching the mask on or pushing a second entry.
// The type held in settings has to be the one that belongs to kind, since nothing here checks the
// pair.
SmartFilterStack stack_of_one(int kind, SmartFilterSettings settings, double opacity, BlendMode mode) {
  SmartFilterEntry entry;
  entry.kind = kind;
  entry.settings = std::move(settings);
  entry.opacity = opacity;
  entry.blend_mode = mode;
  SmartFilterStack stack;
  stack.entries = {entry};
  stack.mask_linked = false;
  stack.mask_enabled = false;
  return stack;
}

// The renderer of an entry on an image; it also receives the image the entry received and the
// canvas it was embedded in (radial blur spins about the centre of the received image).
using KindRender = std::function<ref::Image(const ref::Image&, const ref::Placed& received, const ref::Placed& canvas)>;

// One filter under test beside its reference. The same numbers are written twice, once in settings
// for the stack renderer and once inside the render lambda, so a changed setting must be changed
// in both places or the case compares two different filters.
struct KindCase {
  const char* name;
  int kind;
  SmartFilterSettings settings;
  // True for the kinds whose expected result is cut down with ref::trimmed before it is
  // composited; the others keep the full extent of the image they received.
  bool on_canvas;
  KindRender render;
};

// Picks the reference by the shape of the blur. Multiples of 90 degrees and distances up to 64 use
// separate taps, and longer slanted blurs use running sums. The two table cases take one branch
// each: -35 degrees over 6 is short, so it goes to the taps, while 120 degrees over 70 is slanted
// (120 % 90 = 30) and longer than 64, so it goes to the sums.
ref::Image motion_reference(const ref::Image& in, int angle, int distance) {
  if (angle % 90 == 0 || distance <= 64) return ref::motion_taps(in, angle, distance);
  return ref::motion_running_sums(in, angle, distance);
}

// Lists the entry kinds with settings chosen to reach their different paths, which is why motion
// blur and radial blur appear twice. Box blur is set to 2.7 but compared with a window of 2, so
// the fraction has to be dropped and not rounded up to 3.
std::vector<KindCase> kind_cases() {
  using namespace ref;
  return {
      {"gaussian", 1, SmartFilterGaussianBlur{1.7}, true, [](const Image& in, const Placed&, const Placed&) { return gaussian_blurred(in, 1.7); }},
      {"high pass", 2, SmartFilterHighPass{2.2}, false, [](const Image& in, const Placed&, const Placed&) { return high_passed(in, 2.2); }},
      {"median", 3, SmartFilterMedian{1.5}, false, [](const Image& in, const Placed&, const Placed&) { return median_filtered(in, 1.5); }},
      {"dust", 4, SmartFilterDustAndScratches{2, 12}, false, [](const Image& in, const Placed&, const Placed&) { return dust_removed(in, 2, 12); }},
      {"surface", 5, SmartFilterSurfaceBlur{2.0, 30}, true, [](const Image& in, const Placed&, const Placed&) { return surface_blurred(in, 2.0, 30); }},
      {"unsharp", 6, SmartFilterUnsharpMask{180, 1.5, 4}, false,
       [](const Image& in, const Placed&, const Placed&) { return unsharp_masked(in, 180, 1.5, 4); }},
      {"motion taps", 7, SmartFilterMotionBlur{-35, 6}, true, [](const Image& in, const Placed&, const Placed&) { return motion_reference(in, -35, 6); }},
      {"motion sums", 7, SmartFilterMotionBlur{120, 70}, true, [](const Image& in, const Placed&, const Placed&) { return motion_reference(in, 120, 70); }},
      {"plastic wrap", 8, SmartFilterPlasticWrap{15, 5, 7}, false,
       [](const Image& in, const Placed&, const Placed&) { return plastic_wrapped(in, 15, 5, 7); }},
      {"mosaic", 9, SmartFilterMosaic{3}, false, [](const Image& in, const Placed&, const Placed&) { return mosaic_cells(in, 3); }},
      {"emboss", 10, SmartFilterEmboss{60, 3, 140}, false,
       [](const Image& in, const Placed&, const Placed&) { return embossed_renderer(in, 60, 3, 140); }},
      {"box", 11, SmartFilterBoxBlur{2.7}, true, [](const Image& in, const Placed&, const Placed&) { return window_mean(in, 2, false); }},
      {"radial draft", 12, SmartFilterRadialBlur{30, 0}, true,
       [](const Image& in, const Placed& received, const Placed& canvas) {
         // The centre lies midway between the first and last pixel of the received image, moved
         // into canvas coordinates by the difference of the two origins. A 24 by 19 image with the
         // canvas's own origin gives 11.5 and 9. Sizes below 2 count as an extent of 0, so an
         // empty image does not put the centre at -0.5.
         const double cx = (received.image.w < 2 ? 0 : received.image.w - 1) * 0.5 + (received.x - canvas.x);
         const double cy = (received.image.h < 2 ? 0 : received.image.h - 1) * 0.5 + (received.y - canvas.y);
         // The 8 belongs to the settings' second value 0, as 32 belongs to 2 in the next case;
         // change them together.
         return spun_renderer(in, 30, 8, cx, cy);
       }},
      {"radial best", 12, SmartFilterRadialBlur{15, 2}, true,
       [](const Image& in, const Placed& received, const Placed& canvas) {
         const double cx = (received.image.w < 2 ? 0 : received.image.w - 1) * 0.5 + (received.x - canvas.x);
         const double cy = (received.image.h < 2 ? 0 : received.image.h - 1) * 0.5 + (received.y - canvas.y);
         return spun_renderer(in, 15, 32, cx, cy);
       }},
      {"noise", 13, SmartFilterAddNoise{35, true, false, 77}, false,
       [](const Image& in, const Placed&, const Placed&) { return noise_added(in, 35, true, false, 77); }},
  };
}

// Gives the per-pixel blend for the modes these tests use. Other modes return an empty function,
// which the tests use for normal, so a new mode in the tests needs its own branch here first, or
// its reference is composited as normal.
ref::BlendFunction blend_of(BlendMode mode) {
  if (mode == BlendMode::darken) {
    return [](std::array<std::uint64_t, 3> s, std::array<std::uint64_t, 3> b) {
      return std::array<std::uint64_t, 3>{std::min(s[0], b[0]), std::min(s[1], b[1]), std::min(s[2], b[2])};
    };
  }
  if (mode == BlendMode::difference) {
    return [](std::array<std::uint64_t, 3> s, std::array<std::uint64_t, 3> b) {
      // The values are unsigned, so the smaller is taken from the larger: 3 and 5 give 2 in either
      // order, where a plain 3 - 5 would wrap to a huge number.
      const auto d = [](std::uint64_t p, std::uint64_t q) { return p > q ? p - q : q - p; };
      return std::array<std::uint64_t, 3>{d(s[0], b[0]), d(s[1], b[1]), d(s[2], b[2])};
    };
  }
  return nullptr;
}

// Checks position and size first, and compares pixels only when the size agrees, so a wrong size
// is reported as wrong bounds without reading past the smaller image. A result that is merely
// shifted still has its pixels compared.
void expect_placed(const FilterRenderResult& actual, const ref::Placed& expected, const std::string& what) {
  EXPECT_EQ(actual.bounds, (Rect{expected.x, expected.y, expected.image.w, expected.image.h})) << what;
  if (actual.bounds.width == expected.image.w && actual.bounds.height == expected.image.h) {
    ref::expect_image(actual.pixels, expected.image, what);
  }
}

struct Mixing {
  double opacity;
  BlendMode mode;
};

// Runs each kind through each mixing twice, first without a mask and then with one. The reference
// repeats the renderer's stages in order: filter the embedded image, trim, composite over the
// base, then mix with the base through the mask.
TEST(SmartFilterStackValues, EveryKindCompositedAndMasked) {
  const ref::Image preview = ref::noise_image(15, 12, 21);
  const ref::Placed placed{preview, 5, -3};
  const Rect preview_bounds{5, -3, 15, 12};
  // Larger than the preview on all sides: 4 pixels on the left, 5 on the right, 3 above and 4
  // below. The spreading blurs therefore have room to grow, and the uneven margins expose swapped
  // or missing offsets.
  const Rect canvas{1, -6, 24, 19};
  const ref::Placed base = ref::embedded(placed, canvas.x, canvas.y, canvas.width, canvas.height);
  // A mask over part of the canvas that ramps across it; white beyond it.
  PixelBuffer mask(11, 9, PixelFormat::gray8());
  for (int y = 0; y < 9; ++y) {
    // The ramp wraps at 256, so neighbouring pixels can differ sharply: at x = 10, row 3 holds 251
    // and row 4 holds 2.
    for (int x = 0; x < 11; ++x) mask.pixel(x, y)[0] = static_cast<std::uint8_t>((x * 23 + y * 7) % 256);
  }
  const Rect mask_bounds{8, -4, 11, 9};
  // Takes coordinates in the space of the bounds, not of the mask buffer: (10, -2) reads mask
  // pixel (2, 2), which is 46 + 14 = 60. The 255 outside must agree with mask_extend_with_white
  // being set on the stack below.
  const auto mask_value = [&](int x, int y) {
    const int lx = x - mask_bounds.x, ly = y - mask_bounds.y;
    if (lx >= 0 && ly >= 0 && lx < 11 && ly < 9) return int{mask.pixel(lx, ly)[0]};
    return 255;
  };
  for (const KindCase& c : kind_cases()) {
    for (const Mixing mixing : {Mixing{1.0, BlendMode::normal}, Mixing{0.7, BlendMode::normal}, Mixing{0.8, BlendMode::darken},
                                Mixing{1.0, BlendMode::difference}}) {
      const std::string what = std::string(c.name) + " opacity " + std::to_string(mixing.opacity) + " mode " +
                               std::to_string(static_cast<int>(mixing.mode));
      // The base serves as both received image and canvas, because a single entry receives the
      // embedded preview itself. Rounding comes before compositing, so fractions from the filter
      // do not leak into the blend.
      ref::Placed filtered{ref::rounded(c.render(base.image, base, base)), base.x, base.y};
      if (c.on_canvas) filtered = ref::trimmed(filtered);
      // Only normal mode at full opacity takes the filtered image as it is. Difference at 1.0
      // still has to be composited, since its result depends on the backdrop.
      const bool replaces = mixing.mode == BlendMode::normal && mixing.opacity >= 1;
      const ref::Placed current = replaces ? filtered : ref::composited(base, filtered, mixing.opacity, blend_of(mixing.mode));
      SmartFilterStack stack = stack_of_one(c.kind, c.settings, mixing.opacity, mixing.mode);
      // The renderer gets the bare preview with its bounds and must do the embedding in the canvas
      // itself, which the reference did up front in base.
      const FilterRenderResult unmasked = render_smart_filter_stack(ref::to_buffer(preview), preview_bounds, canvas, stack, nullptr);
      // A constant 255 sends the unmasked case through the same reference step as the masked one,
      // so both expectations are formed alike.
      expect_placed(unmasked, ref::masked(base, current, [](int, int) { return 255; }), what);
      stack.mask_enabled = true;
      stack.mask = mask;
      stack.mask_bounds = mask_bounds;
      stack.mask_extend_with_white = true;
      const FilterRenderResult through_mask = render_smart_filter_stack(ref::to_buffer(preview), preview_bounds, canvas, stack, nullptr);
      expect_placed(through_mask, ref::masked(base, current, mask_value), what + " through the mask");
    }
  }
}

// Two entries: the second filters what the first made, the mask outside its pixels takes the
// stack's outside value.
TEST(SmartFilterStackValues, EntriesChainAndTheMaskOutsideValue) {
  const ref::Image preview = ref::scene_image(14, 10, 1);
  const Rect bounds{0, 0, 14, 10};
  // An opacity of 0.5 keeps the first entry from simply replacing its input, so the second entry
  // must receive a true composite.
  SmartFilterStack stack = stack_of_one(11, SmartFilterBoxBlur{1.0}, 0.5, BlendMode::normal);
  SmartFilterEntry second;
  second.kind = 10;
  second.settings = SmartFilterEmboss{-45, 2, 80};
  second.opacity = 0.75;
  second.blend_mode = BlendMode::darken;
  stack.entries.push_back(second);
  stack.mask_enabled = true;
  stack.mask_extend_with_white = false;
  stack.mask_outside_value = 90;
  stack.mask = PixelBuffer(4, 3, PixelFormat::gray8());
  stack.mask.clear(200);
  // Covers x 6 to 9 and y 2 to 4; the lambda that builds the expected image repeats these limits.
  stack.mask_bounds = {6, 2, 4, 3};
  const ref::Placed base{preview, 0, 0};
  const ref::Placed boxed = ref::trimmed({ref::rounded(ref::window_mean(preview, 1, false)), 0, 0});
  const ref::Placed first = ref::composited(base, boxed, 0.5, nullptr);
  // The emboss reads the composite left by the first entry, not the preview, and keeps that
  // image's origin. It is not trimmed, in line with its on_canvas value of false in the table
  // above.
  const ref::Placed relief{ref::rounded(ref::embossed_renderer(first.image, -45, 2, 80)), first.x, first.y};
  const ref::Placed both = ref::composited(first, relief, 0.75, blend_of(BlendMode::darken));
  // The mask is applied once, after both entries, and mixes with the original preview. Inside the
  // mask's rectangle the weight is 200, elsewhere the outside value 90.
  const ref::Placed expected = ref::masked(base, both, [](int x, int y) { return x >= 6 && x < 10 && y >= 2 && y < 5 ? 200 : 90; });
  expect_placed(render_smart_filter_stack(ref::to_buffer(preview), bounds, stack, nullptr), expected, "box then emboss");
}

}  // namespace
}  // namespace kestro
