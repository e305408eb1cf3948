// The smart-filter stack: its checks, the per-entry phases and mixes, and the filter mask.
#include "filters/smart_filter_stack_renderer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "filters/filter_test_support.h"
#include "filters/gaussian_blur.h"
#include "filters/radial_blur.h"
#include "filters/renderer_frame.h"

namespace kestro {
namespace {

// Builds one entry, by default active: full opacity, normal blending, enabled. Kind and settings
// are set independently and nothing here checks that they belong together, which lets a test build
// an entry whose settings are of another kind.
SmartFilterEntry stack_entry(int kind, SmartFilterSettings settings, double opacity = 1.0,
                       BlendMode mode = BlendMode::normal, bool enabled = true) {
  SmartFilterEntry e;
  e.kind = kind;
  e.settings = std::move(settings);
  e.opacity = opacity;
  e.blend_mode = mode;
  e.enabled = enabled;
  return e;
}

// Switches the mask off in both respects, so that a test sees the filters alone. The link has to
// be cleared because the renderer refuses a linked mask even when it has no pixels. Tests about
// the mask turn it on again afterwards.
SmartFilterStack stack_of(std::vector<SmartFilterEntry> entries) {
  SmartFilterStack stack;
  stack.entries = std::move(entries);
  stack.mask_linked = false;
  stack.mask_enabled = false;
  return stack;
}

// With no transparent pixels at the border, trimming has nothing to cut, so a result that keeps
// its alpha also keeps the bounds of the preview.
PixelBuffer opaque_pattern(int w, int h) { return test::pattern_image(w, h, false); }

// Each case breaks one rule and leaves the rest valid, so the message shows which check refused
// it. The checks must come before any work: a refused call may not have reported progress.
TEST(SmartFilterStack, RefusesWhatItCannotRender) {
  const PixelBuffer preview = opaque_pattern(10, 10);
  const Rect bounds{0, 0, 10, 10};
  const SmartFilterEntry gaussian = stack_entry(1, SmartFilterGaussianBlur{2.0});
  struct Case {
    const char* name;
    PixelBuffer preview;
    Rect bounds;
    SmartFilterStack stack;
    const char* message;
  };
  // The entry itself could be rendered, so the flag alone has to cause the refusal.
  SmartFilterStack flagged = stack_of({gaussian});
  flagged.unsupported = true;
  SmartFilterStack linked = stack_of({gaussian});
  linked.mask_linked = true;
  // Ten rows of mask against bounds of eleven. mask_enabled is still false from stack_of, so the
  // renderer has to check a mask's shape even when the mask is not in use.
  SmartFilterStack mismatched = stack_of({gaussian});
  mismatched.mask = PixelBuffer(10, 10, PixelFormat::gray8());
  mismatched.mask_bounds = {0, 0, 10, 11};
  // Size and bounds agree here, which leaves the pixel format as the only reason to refuse.
  SmartFilterStack rgb_mask = stack_of({gaussian});
  rgb_mask.mask = PixelBuffer(10, 10, PixelFormat::rgb8());
  rgb_mask.mask_bounds = {0, 0, 10, 10};
  const char* preview_message = "Smart Filters require a bounds-matched RGBA8 preview";
  const char* entry_message = "Unsupported Smart Filter entry";
  // The median is disabled and stands second, so the check has to cover every entry and not just
  // the active or the first one. The NaN opacity is there because comparisons with NaN are false:
  // a test for "below 0 or above 1" would let it through.
  const Case cases[] = {
      {"RGB preview", PixelBuffer(10, 10, PixelFormat::rgb8()), bounds, stack_of({gaussian}), preview_message},
      {"bounds wider than the preview", preview, {0, 0, 11, 10}, stack_of({gaussian}), preview_message},
      {"flagged stack", preview, bounds, flagged, "Unsupported Smart Filter stack"},
      {"no entries", preview, bounds, stack_of({}), "Unsupported Smart Filter stack"},
      {"linked mask, even empty", preview, bounds, linked, "Unsupported Smart Filter stack"},
      {"mask of another size", preview, bounds, mismatched, "Unsupported Smart Filter mask"},
      {"mask not Gray8", preview, bounds, rgb_mask, "Unsupported Smart Filter mask"},
      {"disabled median of radius 0.5", preview, bounds,
       stack_of({gaussian, stack_entry(3, SmartFilterMedian{0.5}, 1.0, BlendMode::normal, false)}), entry_message},
      {"unknown kind", preview, bounds, stack_of({stack_entry(0, std::monostate{})}), entry_message},
      {"settings of another kind", preview, bounds, stack_of({stack_entry(2, SmartFilterGaussianBlur{2.0})}), entry_message},
      {"opacity NaN", preview, bounds, stack_of({stack_entry(1, SmartFilterGaussianBlur{2.0}, std::nan(""))}), entry_message},
      {"dissolve", preview, bounds, stack_of({stack_entry(1, SmartFilterGaussianBlur{2.0}, 1, BlendMode::dissolve)}),
       entry_message},
      {"infinite noise", preview, bounds, stack_of({stack_entry(13, SmartFilterAddNoise{INFINITY, false, false, 1})}),
       entry_message},
  };
  // FAIL() returns from the test at the first stack that is accepted, whereas a wrong message is
  // only recorded and the loop goes on.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::ProgressRecorder recorder;
    try {
      render_smart_filter_stack(c.preview, c.bounds, c.stack, &recorder.progress);
      FAIL();
    } catch (const std::invalid_argument& e) {
      // Compares the text; EXPECT_EQ on two char pointers would compare addresses.
      EXPECT_STREQ(e.what(), c.message);
    }
    EXPECT_TRUE(recorder.reports.empty());
  }
}

TEST(SmartFilterStack, InactiveStacksReturnThePreviewTrimmed) {
  PixelBuffer preview(8, 6, PixelFormat::rgba8());
  // The only visible pixel. With the bounds starting at 5, 5 it lies at 5 + 2 = 7 and 5 + 3 = 8 in
  // the document, hence the expected bounds of 7, 8, 1, 1.
  preview.pixel(2, 3)[3] = 200;
  // The two ways for an entry to be inactive: an opacity of zero, and the enabled flag.
  for (const SmartFilterEntry& e : {stack_entry(1, SmartFilterGaussianBlur{3.0}, 0.0),
                                    stack_entry(1, SmartFilterGaussianBlur{3.0}, 1.0, BlendMode::normal, false)}) {
    test::ProgressRecorder recorder;
    const FilterRenderResult out = render_smart_filter_stack(preview, {5, 5, 8, 6}, stack_of({e}), &recorder.progress);
    EXPECT_EQ(out.bounds, (Rect{7, 8, 1, 1}));
    // With nothing to render there is still one report, already complete: 1 of 1 at stage 0.
    EXPECT_EQ(recorder.reports, (std::vector<std::tuple<int, int, int>>{{1, 1, 0}}));
  }
}

TEST(SmartFilterStack, SpreadingFiltersPaintIntoTheCanvas) {
  const PixelBuffer preview = opaque_pattern(100, 100);
  const Rect bounds{0, 0, 100, 100};
  // Leaves 20 pixels free on each side of the preview, from -20 up to 120. The blur may spread
  // into that margin, but not past it.
  const Rect canvas{-20, -20, 140, 140};
  const FilterRenderResult out =
      render_smart_filter_stack(preview, bounds, canvas, stack_of({stack_entry(1, SmartFilterGaussianBlur{5.0})}), nullptr);
  EXPECT_LT(out.bounds.x, 0);
  EXPECT_GE(out.bounds.x, -20);
  EXPECT_GT(out.bounds.width, 100);
  EXPECT_LE(out.bounds.width, 140);
  // The blurred canvas, trimmed, as the Gaussian renders it.
  const FilterRenderResult embedded = embed_in_filter_canvas(preview, bounds, canvas);
  // Does by hand what the stack should do for one entry at full opacity: embed in the canvas,
  // blur, trim. Equal bytes show that the mix adds no change of its own.
  const FilterRenderResult expected =
      trim_transparent_result(render_photoshop_gaussian_blur(embedded.pixels, embedded.bounds, 5.0, nullptr));
  EXPECT_EQ(out.bounds, expected.bounds);
  EXPECT_EQ(test::bytes(out.pixels), test::bytes(expected.pixels));
}

TEST(SmartFilterStack, HalfOpacityMixesSixteenBitWeights) {
  const PixelBuffer preview = opaque_pattern(12, 9);
  const SmartFilterStack stack = stack_of({stack_entry(2, SmartFilterHighPass{1.5}, 0.5)});
  const FilterRenderResult out = render_smart_filter_stack(preview, {0, 0, 12, 9}, stack, nullptr);
  // The same filter at full opacity supplies the filtered value for the formula below.
  const FilterRenderResult high = render_smart_filter_stack(preview, {0, 0, 12, 9}, stack_of({stack_entry(2, SmartFilterHighPass{1.5})}), nullptr);
  ASSERT_EQ(out.bounds, (Rect{0, 0, 12, 9}));
  for (int i = 0; i < 12 * 9; ++i) {
    for (int c = 0; c < 3; ++c) {
      const std::uint64_t f = high.pixels.data()[i * 4 + c];
      const std::uint64_t u = preview.data()[i * 4 + c];
      // Half opacity becomes the weight 32768 out of 65535, as 32767.5 rounds up, and the
      // unfiltered value gets the remaining 32767. The added 32767 rounds the division to nearest.
      // The uneven weights show in the smallest step: filtered 1 over unfiltered 0 gives 65535 /
      // 65535 = 1, but 0 over 1 gives 65534 / 65535 = 0.
      EXPECT_EQ(out.pixels.data()[i * 4 + c], (f * 32768 + u * 32767 + 32767) / 65535) << i;
    }
    EXPECT_EQ(out.pixels.data()[i * 4 + 3], 255);
  }
}

TEST(SmartFilterStack, FilterMask) {
  const PixelBuffer preview = opaque_pattern(10, 8);
  SmartFilterStack hidden = stack_of({stack_entry(9, SmartFilterMosaic{4})});
  hidden.mask_enabled = true;
  hidden.mask = PixelBuffer(10, 8, PixelFormat::gray8());
  // Mask bounds are in document coordinates like those of the preview, so equal bounds lay the
  // mask exactly over it. Its untouched pixels must hide the mosaic everywhere.
  hidden.mask_bounds = {3, 3, 10, 8};
  const FilterRenderResult masked = render_smart_filter_stack(preview, {3, 3, 10, 8}, hidden, nullptr);
  EXPECT_EQ(masked.bounds, (Rect{3, 3, 10, 8}));
  EXPECT_EQ(test::bytes(masked.pixels), test::bytes(preview));
  // An enabled mask without pixels that does not extend with white shows its default (0).
  SmartFilterStack outside = stack_of({stack_entry(9, SmartFilterMosaic{4})});
  outside.mask_enabled = true;
  outside.mask_extend_with_white = false;
  outside.mask_outside_value = 0;
  EXPECT_EQ(test::bytes(render_smart_filter_stack(preview, {3, 3, 10, 8}, outside, nullptr).pixels), test::bytes(preview));
  // Half of a white mask shows the mosaic there only.
  SmartFilterStack half = outside;
  half.mask = PixelBuffer(5, 8, PixelFormat::gray8());
  half.mask.clear(255);
  // The mask covers document columns 3 to 7, which are columns 0 to 4 of the preview. Column 1,
  // checked below, lies under the white half; column 8 lies outside and takes the value 0 copied
  // from the stack above.
  half.mask_bounds = {3, 3, 5, 8};
  const FilterRenderResult mixed = render_smart_filter_stack(preview, {3, 3, 10, 8}, half, nullptr);
  const FilterRenderResult mosaic = render_smart_filter_stack(preview, {3, 3, 10, 8}, stack_of({stack_entry(9, SmartFilterMosaic{4})}), nullptr);
  EXPECT_EQ(std::memcmp(mixed.pixels.pixel(1, 1), mosaic.pixels.pixel(1, 1), 4), 0);
  EXPECT_EQ(std::memcmp(mixed.pixels.pixel(8, 1), preview.pixel(8, 1), 4), 0);
}

TEST(SmartFilterStack, TwoEntriesReportTheirPhases) {
  const PixelBuffer preview = opaque_pattern(9, 7);
  test::ProgressRecorder recorder;
  render_smart_filter_stack(preview, {0, 0, 9, 7},
                            stack_of({stack_entry(10, SmartFilterEmboss{45, 2, 100}, 0.6, BlendMode::overlay),
                                      stack_entry(3, SmartFilterMedian{1.0}, 1.0, BlendMode::normal, false),
                                      stack_entry(11, SmartFilterBoxBlur{2.5})}),
                            &recorder.progress);
  // Phases 0 and 1 for the first active entry, 2 and 3 for the second, 4 for the mask; each
  // closes at its full share of 5,000,000.
  std::vector<int> closes;
  for (const auto& [done, total, stage] : recorder.reports) {
    EXPECT_EQ(total, 5000000);
    // Keeps the full multiples of a million, without the zero at the start and without repeats,
    // since the end of one phase and the start of the next may report the same number. A phase
    // that never closes leaves a gap in the list.
    if (done % 1000000 == 0 && done > 0 && (closes.empty() || closes.back() != done)) closes.push_back(done);
  }
  EXPECT_EQ(closes, (std::vector<int>{1000000, 2000000, 3000000, 4000000, 5000000}));
}

TEST(SmartFilterStack, RadialBlurSpinsAboutTheCurrentImagesCentre) {
  // A first entry that changes nothing but trims the canvas back to the opaque preview leaves
  // the current image at {10, 10, 101, 51}: the spin turns about its centre, the canvas image's
  // pixel (60, 35).
  const PixelBuffer preview = opaque_pattern(101, 51);
  // The centre is 10 + 100 / 2 = 60 across and 10 + 50 / 2 = 35 down. The canvas has its own
  // centre at 64.5, 39.5, so a spin about the canvas would give another image.
  const Rect bounds{10, 10, 101, 51};
  const Rect canvas{0, 0, 130, 80};
  const FilterRenderResult out = render_smart_filter_stack(
      preview, bounds, canvas,
      stack_of({stack_entry(1, SmartFilterGaussianBlur{0.1}), stack_entry(12, SmartFilterRadialBlur{20, 1})}), nullptr);
  const FilterRenderResult embedded = embed_in_filter_canvas(preview, bounds, canvas);
  const FilterRenderResult kept =
      trim_transparent_result(render_photoshop_gaussian_blur(embedded.pixels, embedded.bounds, 0.1, nullptr));
  // The whole test rests on this: if the first blur changed the bounds, the centre 60, 35 would no
  // longer be the right one.
  ASSERT_EQ(kept.bounds, bounds);
  const FilterRenderResult current = embed_in_filter_canvas(kept.pixels, kept.bounds, canvas);
  // The second radial setting, 1, has to come out as 16 samples.
  const FilterRenderResult expected =
      trim_transparent_result(render_radial_blur(current.pixels, current.bounds, 20, 16, 60.0, 35.0, nullptr));
  ASSERT_EQ(out.bounds, expected.bounds);
  // The mix through the mask keeps every visible pixel and clears the colour of invisible ones.
  for (std::size_t i = 0; i < out.pixels.data().size(); i += 4) {
    // Where the expected alpha is 0 all four bytes must be 0, even if the spin left some colour
    // there.
    const bool visible = expected.pixels.data()[i + 3] != 0;
    for (std::size_t c = 0; c < 4; ++c) {
      EXPECT_EQ(out.pixels.data()[i + c], visible ? expected.pixels.data()[i + c] : 0) << i;
    }
  }
}

}  // namespace
}  // namespace kestro
