// The smart-filter stack: validation, one filter and one blend phase per active entry, the mix
// through the filter mask, in 16-bit opacity weights and integer arithmetic.
#include "filters/smart_filter_stack_renderer.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include "color/blend_modes.h"
#include "filters/filter_recipe.h"
#include "filters/gaussian_renderers.h"
#include "filters/motion_blur_kernels.h"
#include "filters/renderer_frame.h"
#include "filters/renderers.h"
#include "model/environment.h"

namespace kestro {
namespace {

// Runs a stack of filters over a preview, feeding each active entry's output to the next one. The
// whole input is validated first, then the preview is placed on the canvas as the base. Each
// active entry takes two progress phases: filter_entry renders it from the current image, then
// composite_entry lays the result over that image, unless it simply replaces it. After the last
// entry, mix_through_mask blends the final image with the untouched base and cuts the result to
// its visible box. Images may have different bounds along the way, so both mixing steps walk the
// union of two bounds in document space through mix_over_union.
constexpr FilterProgressStage kStage = FilterProgressStage::rows;
constexpr std::uint64_t kFull = 16711425;  // 255 x 65535

bool in_range(double value, double lower, double upper) { return std::isfinite(value) && value >= lower && value <= upper; }
bool in_range(int value, int lower, int upper) { return value >= lower && value <= upper; }

// The settings are those of the entry's kind and within the renderers' ranges.
bool settings_accepted(const SmartFilterEntry& entry) {
  // The variant's index must equal the kind, so that the std::get calls in filter_entry, which are
  // chosen by kind alone, cannot throw. The test also comes before std::visit, which would throw
  // on a valueless variant.
  if (entry.kind < 1 || entry.kind > 13 || static_cast<int>(entry.settings.index()) != entry.kind) return false;
  return std::visit(
      [](const auto& s) -> bool {
        using T = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<T, SmartFilterGaussianBlur> || std::is_same_v<T, SmartFilterHighPass>) {
          return in_range(s.radius, 0.1, 1000.0);
        } else if constexpr (std::is_same_v<T, SmartFilterMedian>) {
          return in_range(s.radius, 1.0, 500.0);
        } else if constexpr (std::is_same_v<T, SmartFilterDustAndScratches>) {
          return in_range(s.radius, 1, 500) && in_range(s.threshold, 0, 255);
        } else if constexpr (std::is_same_v<T, SmartFilterSurfaceBlur>) {
          return in_range(s.radius, 1.0, 100.0) && in_range(s.threshold, 2, 255);
        } else if constexpr (std::is_same_v<T, SmartFilterUnsharpMask>) {
          return in_range(s.amount, 1.0, 500.0) && in_range(s.radius, 0.1, 1000.0) && in_range(s.threshold, 0, 255);
        } else if constexpr (std::is_same_v<T, SmartFilterMotionBlur>) {
          return in_range(s.angle, -360, 360) && in_range(s.distance, 1, 2000);
        } else if constexpr (std::is_same_v<T, SmartFilterPlasticWrap>) {
          return in_range(s.highlights, 0, 20) && in_range(s.detail, 1, 15) && in_range(s.smoothness, 1, 15);
        } else if constexpr (std::is_same_v<T, SmartFilterMosaic>) {
          return in_range(s.cell_size, 2, 200);
        } else if constexpr (std::is_same_v<T, SmartFilterEmboss>) {
          return in_range(s.angle, -360, 360) && in_range(s.height, 1, 100) && in_range(s.amount, 1, 500);
        } else if constexpr (std::is_same_v<T, SmartFilterBoxBlur>) {
          // The radius is a fraction here and is rounded down in filter_entry. The lower limit of
          // 1.0 keeps the rounded value at 1 or more.
          return in_range(s.radius, 1.0, 2000.0);
        } else if constexpr (std::is_same_v<T, SmartFilterRadialBlur>) {
          return in_range(s.amount, 1, 100);
        } else if constexpr (std::is_same_v<T, SmartFilterAddNoise>) {
          return in_range(s.amount, 0.1, 400.0) && in_range(s.seed, 0, 999999999);
        } else {
          return false;
        }
      },
      entry.settings);
}

// Runs before any pixel work, so a refused stack throws without a progress report. A preview of
// zero width or height passes as long as the buffer agrees with its bounds.
void validate(const PixelBuffer& preview, Rect preview_bounds, const SmartFilterStack& stack) {
  if (preview_bounds.width < 0 || preview_bounds.height < 0 || preview.format() != PixelFormat::rgba8() ||
      preview.width() != preview_bounds.width || preview.height() != preview_bounds.height) {
    throw std::invalid_argument("Smart Filters require a bounds-matched RGBA8 preview");
  }
  if (stack.unsupported || stack.entries.empty() || stack.mask_linked) {
    throw std::invalid_argument("Unsupported Smart Filter stack");
  }
  // An empty mask is accepted whatever its bounds say, since mask_value then reads no mask bytes
  // and uses the outside value. A mask with pixels must match its bounds exactly, because
  // mask_value computes its index from the bounds' width.
  if (!stack.mask.empty() &&
      (stack.mask.format() != PixelFormat::gray8() || stack.mask_bounds.width < 0 || stack.mask_bounds.height < 0 ||
       stack.mask_bounds.width != stack.mask.width() || stack.mask_bounds.height != stack.mask.height())) {
    throw std::invalid_argument("Unsupported Smart Filter mask");
  }
  // Entries that are switched off or have opacity 0 are checked too, so one bad entry refuses the
  // stack even if it would never run. The opacity check also rejects NaN, which composite_entry
  // could not convert to an integer weight.
  for (const SmartFilterEntry& entry : stack.entries) {
    const auto mode = static_cast<std::int32_t>(entry.blend_mode);
    if (!settings_accepted(entry) || !in_range(entry.opacity, 0.0, 1.0) || mode < 1 || mode > 26) {
      throw std::invalid_argument("Unsupported Smart Filter entry");
    }
  }
}

// Used both to count the entries and to skip them in the loop. The two must agree, or the phase
// numbers would not fit the phase count.
bool active(const SmartFilterEntry& entry) { return entry.enabled && entry.opacity > 0.0; }

// Reads a pixel of an image at a document point; (0, 0, 0, 0) outside it.
class DocumentPixels {
 public:
  // Keeps a reference and a raw pointer, so the image must outlive the reader and keep its buffer.
  explicit DocumentPixels(const FilterRenderResult& image) : image_(image), bytes_(image.pixels.data().data()) {}
  const std::uint8_t* at(std::int64_t x, std::int64_t y) const {
    static constexpr std::uint8_t kClear[4] = {0, 0, 0, 0};
    // 64-bit differences, as a document point minus a far-off origin can leave the int range.
    const std::int64_t column = x - image_.bounds.x;
    const std::int64_t row = y - image_.bounds.y;
    // Also guards an image without pixels: its width or height is 0, so each point counts as
    // outside and bytes_ is not read.
    if (column < 0 || row < 0 || column >= image_.bounds.width || row >= image_.bounds.height) return kClear;
    return bytes_ + (row * image_.bounds.width + column) * 4;
  }

 private:
  const FilterRenderResult& image_;
  const std::uint8_t* bytes_;
};

// The filtered image of one entry over the current image, through the entry's renderer.
FilterRenderResult filter_entry(const SmartFilterEntry& entry, const FilterRenderResult& current, Rect canvas,
                                const FilterProgress* progress) {
  // For filters that need room around the current image: it may have been trimmed by an earlier
  // entry, and the canvas lets the result spread into the transparent area again. Trimming
  // afterwards brings the bounds back to the visible pixels. The kinds that do not use this render
  // on the current bounds and cannot grow.
  const auto on_canvas = [&](auto render) {
    const FilterRenderResult embedded = embed_in_filter_canvas(current.pixels, current.bounds, canvas);
    return trim_transparent_result(render(embedded));
  };
  switch (entry.kind) {
    case 1: {
      const double radius = std::get<SmartFilterGaussianBlur>(entry.settings).radius;
      return on_canvas([&](const FilterRenderResult& image) { return render_gaussian(image, radius, progress); });
    }
    case 2:
      return render_high_pass(current, std::get<SmartFilterHighPass>(entry.settings).radius, progress);
    case 3:
      return render_median(current, std::get<SmartFilterMedian>(entry.settings).radius, progress);
    case 4: {
      const auto& s = std::get<SmartFilterDustAndScratches>(entry.settings);
      return render_dust_and_scratches(current, s.radius, s.threshold, progress);
    }
    case 5: {
      const auto& s = std::get<SmartFilterSurfaceBlur>(entry.settings);
      return on_canvas(
          [&](const FilterRenderResult& image) { return render_surface_blur(image, s.radius, s.threshold, progress); });
    }
    case 6: {
      const auto& s = std::get<SmartFilterUnsharpMask>(entry.settings);
      return render_unsharp_mask(current, s.amount, s.radius, s.threshold, progress);
    }
    case 7: {
      const auto& s = std::get<SmartFilterMotionBlur>(entry.settings);
      return on_canvas([&](const FilterRenderResult& image) {
        return render_motion_blur(image, s.angle, s.distance, progress, MotionBlurKernel::automatic,
                                  hardware_worker_threads());
      });
    }
    case 8: {
      const auto& s = std::get<SmartFilterPlasticWrap>(entry.settings);
      return render_plastic_wrap_effect(current, s.highlights, s.detail, s.smoothness, progress);
    }
    case 9:
      return render_mosaic_effect(current, std::get<SmartFilterMosaic>(entry.settings).cell_size, progress);
    case 10: {
      const auto& s = std::get<SmartFilterEmboss>(entry.settings);
      return render_emboss_effect(current, s.angle, s.height, s.amount, progress);
    }
    case 11: {
      // A radius of 2.9 blurs with 2.
      const int radius = static_cast<int>(std::floor(std::get<SmartFilterBoxBlur>(entry.settings).radius));
      return on_canvas([&](const FilterRenderResult& image) { return render_box_blur_effect(image, radius, progress); });
    }
    case 12: {
      const auto& s = std::get<SmartFilterRadialBlur>(entry.settings);
      // Quality is not range-checked by settings_accepted, so each value other than 0 and 1 lands
      // on 32 samples. All three counts lie within the renderer's 4 to 32.
      const int samples = s.quality == 0 ? 8 : s.quality == 1 ? 16 : 32;
      return on_canvas([&](const FilterRenderResult& image) {
        // The spin centre is the centre of the current image, in the canvas image's pixels.
        const double cx = (current.bounds.width < 2 ? 0 : current.bounds.width - 1) * 0.5 +
                          (std::int64_t{current.bounds.x} - image.bounds.x);
        // Pixel centres are whole numbers, so 5 rows have their centre at row 2. If they start at
        // y = 12 on a canvas starting at y = 10, the centre is row 2 + 2 = 4 of the canvas image.
        // For the first active entry the current image is the whole canvas, so the spin is around
        // the canvas centre.
        const double cy = (current.bounds.height < 2 ? 0 : current.bounds.height - 1) * 0.5 +
                          (std::int64_t{current.bounds.y} - image.bounds.y);
        return render_radial_blur_effect(image, s.amount, samples, cx, cy, progress);
      });
    }
    // Only kind 13 gets here, as validate has refused kinds outside 1 to 13.
    default: {
      const auto& s = std::get<SmartFilterAddNoise>(entry.settings);
      return render_add_noise_effect(current, s.amount, s.gaussian, s.monochromatic, s.seed, progress);
    }
  }
}

// A pixel of the union of two images' document bounds: (x, y) in the union's pixels, (dx, dy) in
// document space.
struct UnionPixel {
  int x;
  int y;
  std::int64_t dx;
  std::int64_t dy;
};

// Walks the union of the two images' bounds row by row, reporting each row: mix(at, under, over,
// out) for each pixel, with the two images' pixels there (clear outside them) and the output
// pixel of an RGBA8 image of the union's size that starts clear.
template <typename Mix>
FilterRenderResult mix_over_union(const FilterRenderResult& under, const FilterRenderResult& over,
                                  const FilterProgress* progress, Mix mix) {
  const Rect united = checked_union_bounds(under.bounds, over.bounds, "Smart Filter result bounds overflow");
  PixelBuffer out(united.width, united.height, PixelFormat::rgba8());
  // The pointer runs through the output without gaps, one pixel per step, which works because the
  // walk is row-major over the full width.
  std::uint8_t* p = united.width > 0 && united.height > 0 ? out.data().data() : nullptr;
  const DocumentPixels under_pixels(under);
  const DocumentPixels over_pixels(over);
  for (int y = 0; y < united.height; ++y) {
    report_filter_progress(progress, y, united.height, kStage);
    const std::int64_t dy = std::int64_t{united.y} + y;
    for (int x = 0; x < united.width; ++x, p += 4) {
      const std::int64_t dx = std::int64_t{united.x} + x;
      // A mixer may return without writing, which leaves the output pixel transparent black.
      mix(UnionPixel{x, y, dx, dy}, under_pixels.at(dx, dy), over_pixels.at(dx, dy), p);
    }
  }
  report_filter_progress(progress, united.height, united.height, kStage);
  return {std::move(out), united};
}

// The filtered image over the current one with the entry's opacity and blend mode.
FilterRenderResult composite_entry(const FilterRenderResult& filtered, const FilterRenderResult& current,
                                   double opacity, BlendMode mode, const FilterProgress* progress) {
  // Rounds to the nearest of 65,536 steps: opacity 0.5 gives 32,768. A tiny opacity can round to 0
  // although the entry counts as active, and the entry then adds no weight.
  const std::uint64_t o16 = static_cast<std::uint64_t>(std::floor(opacity * 65535 + 0.5));
  const auto over = [&](UnionPixel, const std::uint8_t* b, const std::uint8_t* s, std::uint8_t* p) {
    const Rgb8 source{s[0], s[1], s[2]};
    // Blending needs a colour on both sides. Where either is fully transparent its colour bytes
    // mean nothing, so the filtered colour is used unblended.
    const Rgb8 blended =
        mode != BlendMode::normal && s[3] != 0 && b[3] != 0 ? blend_rgb(source, {b[0], b[1], b[2]}, mode) : source;
    // Alpha times opacity, from 0 to kFull. The three weights below split the pixel into filtered
    // colour where the backdrop is missing, blended colour where both are present, and backdrop
    // where the filtered image does not cover it.
    const std::uint64_t w = s[3] * o16;
    const std::uint64_t w_source = w * (255u - b[3]);
    const std::uint64_t w_mixed = w * b[3];
    const std::uint64_t w_backdrop = (kFull - w) * b[3];
    const std::uint64_t total = w_source + w_mixed + w_backdrop;
    for (int c = 0; c < 3; ++c) {
      // Adding half the total before dividing rounds to nearest. A total of 0 means both sides are
      // transparent, and the test avoids dividing by it.
      p[c] = total == 0 ? 0
                        : static_cast<std::uint8_t>(std::min<std::uint64_t>(
                              255, (total / 2 + s[c] * w_source + b[c] * w_backdrop + blended[c] * w_mixed) / total));
    }
    // The total is the resulting alpha times kFull, and 8,355,712 is half of kFull, for rounding.
    // An opaque filtered pixel at opacity 0.5 over nothing has the total 8,355,840 x 255, which
    // gives alpha 128.
    p[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (total + 8355712) / kFull));
  };
  // The order matters: the current image is passed as the one beneath and arrives as b, the
  // filtered one arrives as s.
  return mix_over_union(current, filtered, progress, over);
}

// The mask value at a document point.
std::uint8_t mask_value(const SmartFilterStack& stack, std::int64_t x, std::int64_t y) {
  // A disabled mask lets the filtered image through everywhere, whatever its outside value is.
  if (!stack.mask_enabled) return 255;
  const std::int64_t column = x - stack.mask_bounds.x;
  const std::int64_t row = y - stack.mask_bounds.y;
  if (!stack.mask.empty() && column >= 0 && row >= 0 && column < stack.mask_bounds.width &&
      row < stack.mask_bounds.height) {
    return stack.mask.data()[static_cast<std::size_t>(row * stack.mask_bounds.width + column)];
  }
  // Reached for points beyond the mask and for a mask without pixels. White (255) selects the
  // filtered image, 0 the base.
  return stack.mask_extend_with_white ? 255 : stack.mask_outside_value;
}

// The filtered image mixed with the unfiltered base through the filter mask, cut to the pixels
// it keeps.
FilterRenderResult mix_through_mask(const FilterRenderResult& base, const FilterRenderResult& filtered,
                                    const SmartFilterStack& stack, const FilterProgress* progress) {
  // Start values for an empty box: max_x stays -1 when no pixel is kept, which is tested after the
  // walk.
  int min_x = std::numeric_limits<int>::max(), min_y = std::numeric_limits<int>::max(), max_x = -1, max_y = -1;
  const auto through_mask = [&](UnionPixel at, const std::uint8_t* o, const std::uint8_t* f, std::uint8_t* p) {
    const std::uint64_t m = mask_value(stack, at.dx, at.dy);
    // The two weights share 255 between base and filtered, each scaled by its own alpha, so a
    // transparent side adds no colour. For opaque pixels of 100 in the base and 200 in the
    // filtered image, a mask value of 128 gives 150.
    const std::uint64_t w_original = o[3] * (255 - m);
    const std::uint64_t w_filtered = f[3] * m;
    const std::uint64_t total = w_original + w_filtered;
    if (total == 0) return;
    for (int c = 0; c < 3; ++c) {
      p[c] = static_cast<std::uint8_t>(
          std::min<std::uint64_t>(255, (total / 2 + f[c] * w_filtered + o[c] * w_original) / total));
    }
    p[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (total + 127) / 255));
    // Matches the alpha rounding above exactly: a total of 127 gives alpha 254 / 255 = 0, and 128
    // gives 255 / 255 = 1. The box therefore holds precisely the pixels whose stored alpha is not
    // 0.
    if (total > 127) {
      min_x = std::min(min_x, at.x);
      max_x = std::max(max_x, at.x);
      min_y = std::min(min_y, at.y);
      max_y = at.y;
    }
  };
  // This walk also fills in the box through the captured variables, so the bounds to keep can only
  // be worked out after it.
  FilterRenderResult mixed = mix_over_union(base, filtered, progress, through_mask);
  const Rect united = mixed.bounds;
  // When no pixel is visible the base's bounds are kept, giving a transparent image there instead
  // of an empty one. They lie inside the union, as crop_buffer requires.
  const Rect kept = max_x < 0 ? base.bounds
                              : Rect{united.x + min_x, united.y + min_y, max_x - min_x + 1, max_y - min_y + 1};
  if (kept == united) return mixed;
  return {crop_buffer(mixed.pixels, united, kept), kept};
}

}  // namespace

FilterRenderResult render_smart_filter_stack(const PixelBuffer& preview, Rect preview_bounds, Rect canvas,
                                             const SmartFilterStack& stack, const FilterProgress* progress) {
  validate(preview, preview_bounds, stack);
  const std::int64_t count = std::count_if(stack.entries.begin(), stack.entries.end(), active);
  // Nothing to apply: the preview comes back trimmed but is not placed on the canvas, so parts
  // outside the canvas survive here, and an empty canvas does not throw.
  if (!stack.enabled || preview.empty() || count == 0) {
    report_filter_progress(progress, 1, 1, kStage);
    return trim_transparent_result({preview, preview_bounds});
  }
  // The limit makes 2 x count + 1 at most 2,147,483,647, the largest int.
  if (count > 1073741823) throw std::overflow_error("Too many Smart Filter entries");
  // Two phases per active entry and one for the mask: two entries give 5 phases, with filters in 0
  // and 2, blends in 1 and 3, and the mask in 4.
  const int phases = static_cast<int>(2 * count + 1);
  // The base has to stay unfiltered to the end, since mix_through_mask shows it wherever the mask
  // holds the filters back. Only current moves on from entry to entry.
  const FilterRenderResult base = embed_in_filter_canvas(preview, preview_bounds, canvas);
  FilterRenderResult current = base;
  int k = 0;
  for (const SmartFilterEntry& entry : stack.entries) {
    if (!active(entry)) continue;
    FilterRenderResult filtered = filter_entry(entry, current, canvas, RendererPhase(progress, k, phases).get());
    const RendererPhase blend_phase(progress, k + 1, phases);
    // The filtered image replaces the current one instead of being laid over it. Compositing would
    // give another result: where a blur has softened an edge to partial alpha, the sharp image
    // beneath would show through. The phase is still reported as finished so that progress stays
    // even.
    if (entry.blend_mode == BlendMode::normal && entry.opacity >= 1.0) {
      report_filter_progress(blend_phase.get(), 1, 1, kStage);
      current = std::move(filtered);
    } else {
      current = composite_entry(filtered, current, entry.opacity, entry.blend_mode, blend_phase.get());
    }
    k += 2;
  }
  // The last phase, numbered from the count of active entries, so skipped entries leave no gap in
  // the progress.
  return mix_through_mask(base, current, stack, RendererPhase(progress, 2 * static_cast<int>(count), phases).get());
}

// With the preview's own bounds as the canvas, a blur has no room to spread beyond the preview.
FilterRenderResult render_smart_filter_stack(const PixelBuffer& preview, Rect preview_bounds,
                                             const SmartFilterStack& stack, const FilterProgress* progress) {
  return render_smart_filter_stack(preview, preview_bounds, preview_bounds, stack, progress);
}

}  // namespace kestro
