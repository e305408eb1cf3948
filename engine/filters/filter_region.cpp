// Region rendering: margins and supports from the catalogue's rules, rendering a filter or a
// recipe over a document region with an optional grown canvas, and the trim of the result.
#include "filters/filter_region.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "filters/filter_registry.h"
#include "filters/recipe_mixing.h"

namespace kestro {
namespace {

// A copy of the canvas rectangle of size w x h whose top-left pixel is (x, y).
PixelBuffer copy_rows(const PixelBuffer& canvas, int x, int y, int w, int h) {
  // The caller guarantees that the rectangle lies inside the canvas. Rows are copied one at a time
  // because those of the canvas may be wider than w.
  PixelBuffer out(w, h, canvas.format());
  const std::size_t row_bytes = static_cast<std::size_t>(w) * bytes_per_pixel(canvas.format());
  for (int j = 0; j < h && row_bytes > 0; ++j) std::memcpy(out.pixel(0, j), canvas.pixel(x, y + j), row_bytes);
  return out;
}

// The positional parameters of a normalised invocation re-expressed for the source grown by
// `margin` on each side.
FilterInvocation for_grown_canvas(const FilterInvocation& invocation, const FilterCatalogMetadata& catalog, int width,
                                  int height, int margin) {
  FilterInvocation grown = invocation;
  // Computed as double, so adding the margins cannot overflow an int.
  const double grown_width = static_cast<double>(width) + 2.0 * margin;
  const double grown_height = static_cast<double>(height) + 2.0 * margin;
  const double shorter = std::min(width, height);
  for (const FilterParameterDefinition& d : catalog.parameters) {
    const auto found = grown.parameters.find(std::string_view(d.id));
    if (found == grown.parameters.end()) continue;
    FilterParameterValue& value = found->second;
    // Changes number values only; an integer held by one of these parameters stays as it is.
    const auto scale_number = [&](double numerator, double denominator) {
      if (double* v = std::get_if<double>(&value)) *v = *v * numerator / denominator;
    };
    switch (d.role) {
      case FilterParameterRole::center_x:
      case FilterParameterRole::center_y: {
        const bool horizontal = d.role == FilterParameterRole::center_x;
        const int size = horizontal ? width : height;
        const double grown_size = horizontal ? grown_width : grown_height;
        // A side of one pixel has no distance to take a percentage of, and grown_size - 1 would
        // divide by zero.
        if (grown_size < 2) break;
        const double last = size < 2 ? 0 : size - 1;
        // Turns the percentage into a pixel position, shifts it by the margin and expresses it
        // over the grown side. For width 101 and margin 50, 0 percent is pixel 0, now pixel 50 of
        // 0 to 200, hence 25 percent.
        const auto moved = [&](double v) { return (std::clamp(v, 0.0, 100.0) * last / 100 + margin) * 100 / (grown_size - 1); };
        if (double* v = std::get_if<double>(&value)) {
          *v = moved(*v);
        } else if (std::int64_t* i = std::get_if<std::int64_t>(&value)) {
          *i = std::llround(moved(static_cast<double>(*i)));
        }
        break;
      }
      case FilterParameterRole::focus_half_width:
      case FilterParameterRole::transition_width:
        // Keeps the length in pixels: 40 percent of a shorter side of 100 is 40 pixels, which is
        // 20 percent once a margin of 50 makes that side 200. The floor of 1 avoids dividing by
        // zero.
        scale_number(std::max(1.0, shorter), std::max(1.0, shorter + 2.0 * margin));
        break;
      case FilterParameterRole::iris_width:
        scale_number(std::max(1.0, static_cast<double>(width)), std::max(1.0, grown_width));
        break;
      case FilterParameterRole::iris_height:
        scale_number(std::max(1.0, static_cast<double>(height)), std::max(1.0, grown_height));
        break;
      // Amplitude, wavelength, phase and angle are in pixels or degrees, which a larger canvas
      // does not alter.
      default:
        break;
    }
  }
  return grown;
}

// Must stay the same test as in recipe application, or rendering and applying a recipe would skip
// different entries.
bool active(const FilterRecipeEntry& entry) { return entry.enabled && entry.opacity > 0.0; }

}  // namespace

// Crops the canvas to the smallest rectangle holding every pixel with non-zero alpha and returns
// that rectangle in document coordinates. canvas_bounds must have the canvas's size; fallback is
// used when nothing is visible.
Rect trim_transparent_border(PixelBuffer& canvas, Rect canvas_bounds, Rect fallback) {
  const std::size_t channels = canvas.format().channels;
  if (channels < 4 || canvas.empty()) return canvas_bounds;
  const int width = canvas.width();
  const int height = canvas.height();
  const std::size_t step = bytes_per_pixel(canvas.format());
  int min_x = width, min_y = height, max_x = -1, max_y = -1;
  for (int y = 0; y < height; ++y) {
    const std::uint8_t* row = std::as_const(canvas).pixel(0, y);
    for (int x = 0; x < width; ++x) {
      if (row[static_cast<std::size_t>(x) * step + 3] == 0) continue;
      min_x = std::min(min_x, x);
      max_x = std::max(max_x, x);
      min_y = std::min(min_y, y);
      // Rows are scanned downwards, so the latest visible row is also the largest.
      max_y = y;
    }
  }
  // max_x is still -1 only when no pixel was visible. The canvas is then cut back to the fallback,
  // provided that lies wholly inside it, and otherwise kept whole.
  if (max_x < 0) {
    // Subtracted in 64 bits, since the difference of two ints can pass the int range.
    const std::int64_t fx = std::int64_t{fallback.x} - canvas_bounds.x;
    const std::int64_t fy = std::int64_t{fallback.y} - canvas_bounds.y;
    if (!fallback.empty() && fx >= 0 && fy >= 0 && fx + fallback.width <= width && fy + fallback.height <= height) {
      canvas = copy_rows(canvas, static_cast<int>(fx), static_cast<int>(fy), fallback.width, fallback.height);
      return fallback;
    }
    return canvas_bounds;
  }
  if (min_x == 0 && min_y == 0 && max_x == width - 1 && max_y == height - 1) return canvas_bounds;
  canvas = copy_rows(canvas, min_x, min_y, max_x - min_x + 1, max_y - min_y + 1);
  // For a canvas at (-10, -10) with visible columns 5 to 114 and rows 8 to 111, this gives (-5,
  // -2) with size 110 x 104.
  return {canvas_bounds.x + min_x, canvas_bounds.y + min_y, max_x - min_x + 1, max_y - min_y + 1};
}

int FilterRegistry::output_margin(const FilterInvocation& invocation, int width, int height) const {
  const std::optional<FilterInvocation> normalized = normalize(invocation);
  if (!normalized) throw std::invalid_argument("Unsupported filter invocation");
  // The lookup is dereferenced unchecked because normalize has already accepted this id.
  const FilterCatalogMetadata& catalog = find(normalized->filter_id)->catalog;
  // A filter without a margin rule, or one answering below 0, needs no border.
  return catalog.output_margin ? std::max(0, catalog.output_margin(*normalized, width, height)) : 0;
}

// An empty result stands for an unsupported invocation as well as for a filter without a fixed
// reach, so callers cannot tell the two apart.
std::optional<int> FilterRegistry::translation_invariant_support(const FilterInvocation& invocation) const {
  const std::optional<FilterInvocation> normalized = normalize(invocation);
  if (!normalized) return std::nullopt;
  const FilterCatalogMetadata& catalog = find(normalized->filter_id)->catalog;
  if (!catalog.translation_invariant_support) return std::nullopt;
  return catalog.translation_invariant_support(*normalized);
}

std::optional<int> FilterRegistry::translation_invariant_support(const FilterRecipe& recipe) const {
  if (!supports(recipe)) return std::nullopt;
  // Each entry reads the output of the one before, so reaches add up: 3 pixels followed by 5 let a
  // result depend on source pixels 8 away. Without active entries the sum is 0.
  std::int64_t sum = 0;
  for (const FilterRecipeEntry& entry : recipe.entries) {
    if (!active(entry)) continue;
    const std::optional<int> support = translation_invariant_support(entry.invocation);
    // One active entry without a bound leaves the whole recipe without one.
    if (!support || *support < 0) return std::nullopt;
    sum += *support;
    if (sum > INT_MAX) return std::nullopt;
  }
  return static_cast<int>(sum);
}

FilterRenderResult FilterRegistry::render(const FilterInvocation& invocation, const PixelBuffer& source, Rect bounds,
                                          bool expand, const FilterProgress* progress) const {
  const std::optional<FilterInvocation> normalized = normalize(invocation);
  if (!normalized) throw std::invalid_argument("Unsupported filter invocation");
  const int width = source.width();
  const int height = source.height();
  // The canvas grows only for images with alpha, as others could not mark the unused border as
  // empty.
  const int margin = expand && source.format().channels >= 4 ? output_margin(*normalized, width, height) : 0;
  if (margin <= 0) {
    // Filters work in place, so the caller's source is copied first.
    PixelBuffer copy = source;
    apply(*normalized, copy, progress);
    return {std::move(copy), bounds};
  }
  const std::int64_t grown_width = std::int64_t{width} + 2 * std::int64_t{margin};
  const std::int64_t grown_height = std::int64_t{height} + 2 * std::int64_t{margin};
  // Checked before the sizes are narrowed to int for the allocation.
  if (grown_width > INT_MAX || grown_height > INT_MAX) throw std::overflow_error("Filter result dimensions overflow");
  PixelBuffer canvas(static_cast<int>(grown_width), static_cast<int>(grown_height), source.format());
  blit_buffer(canvas, source, margin, margin);
  // The source now starts at (margin, margin), so parameters relative to the image size must be
  // re-expressed or the effect would shift and stretch.
  const FilterInvocation grown =
      for_grown_canvas(*normalized, find(normalized->filter_id)->catalog, width, height, margin);
  apply(grown, canvas, progress);
  // Moving the origin back by the margin keeps source pixels at their document position: bounds at
  // (10, 20) with margin 15 put the canvas at (-5, 5), and its pixel (15, 15) is again (10, 20).
  const std::int64_t left = std::int64_t{bounds.x} - margin;
  const std::int64_t top = std::int64_t{bounds.y} - margin;
  if (left < INT_MIN || top < INT_MIN) throw std::overflow_error("Filter result bounds overflow");
  const Rect canvas_bounds{static_cast<int>(left), static_cast<int>(top), static_cast<int>(grown_width),
                           static_cast<int>(grown_height)};
  // The original bounds serve as fallback, so a fully transparent result returns to the source's
  // rectangle.
  const Rect result_bounds = trim_transparent_border(canvas, canvas_bounds, bounds);
  return {std::move(canvas), result_bounds};
}

FilterRenderResult FilterRegistry::render(const FilterRecipe& recipe, const PixelBuffer& source, Rect bounds,
                                          bool expand, const FilterProgress* progress,
                                          FilterRecipeRenderTrace* trace) const {
  if (!supports(recipe)) throw std::invalid_argument("Unsupported filter recipe");
  if (trace != nullptr) {
    trace->regions.clear();
    trace->regions.reserve(recipe.entries.size());
  }
  FilterRenderResult result{source, bounds};
  const auto count = std::count_if(recipe.entries.begin(), recipe.entries.end(), active);
  const int phases = static_cast<int>(std::max<std::ptrdiff_t>(count, 1));
  const bool listening = progress != nullptr && progress->callback;
  int k = 0;
  for (const FilterRecipeEntry& entry : recipe.entries) {
    // Recorded before the skip below, so inactive entries get a region too and the trace lines up
    // with the recipe by index.
    if (trace != nullptr) trace->regions.push_back(result.bounds);
    if (!active(entry)) continue;
    const std::optional<FilterProgress> phase =
        listening ? std::optional(filter_progress_phase(progress, k, phases)) : std::nullopt;
    // Each entry starts from the pixels and bounds left by the previous one, so with expand the
    // margins can accumulate along the recipe.
    FilterRenderResult rendered = render(entry.invocation, result.pixels, result.bounds, expand, phase ? &*phase : nullptr);
    if (entry.opacity >= 1.0 && entry.blend_mode == BlendMode::normal) {
      result = std::move(rendered);
    } else {
      // Mixing covers the union of both bounds, so the earlier image is kept where the filtered
      // one was trimmed smaller. The replacing branch above takes the new bounds alone.
      result = blend_recipe_result(std::move(result), std::move(rendered), entry.opacity, entry.blend_mode);
    }
    ++k;
  }
  return result;
}

}  // namespace kestro
