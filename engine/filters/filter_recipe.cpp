// Recipes: validity, application with the mixing step, resolution scaling, and the checked
// union of rectangles.
#include "filters/filter_recipe.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

#include "color/blend_modes.h"
#include "filters/filter_registry.h"
#include "filters/recipe_mixing.h"

namespace kestro {
namespace {

bool valid_entry(const FilterRegistry& registry, const FilterRecipeEntry& entry) {
  // The mode is tested as a number because an enum variable can hold values outside its
  // enumerators, and the test keeps those away from blend_rgb.
  const auto mode = static_cast<std::int32_t>(entry.blend_mode);
  return std::isfinite(entry.opacity) && entry.opacity >= 0.0 && entry.opacity <= 1.0 && mode >= 1 && mode <= 26 &&
         registry.supports(entry.invocation);
}

// Both the phase count and the loop in apply use this test, so the two must go on agreeing. It
// expects an opacity already checked by valid_entry.
bool active(const FilterRecipeEntry& entry) { return entry.enabled && entry.opacity > 0.0; }

// A bound of the catalogue as an int64, saturating.
std::int64_t bound_to_int64(double value) {
  // INT64_MAX has no exact double, so the limit is 2^63 and the test is >=. Casting a double at or
  // beyond it would be undefined behaviour.
  constexpr double kLimit = 9.2233720368547758e18;  // 2^63
  if (value >= kLimit) return INT64_MAX;
  if (value <= -kLimit) return INT64_MIN;
  return static_cast<std::int64_t>(value);
}

}  // namespace

Rect checked_union_bounds(Rect a, Rect b, const char* message) {
  // An empty rectangle is ignored together with its position, so one lying far away does not
  // stretch the union. Two empty ones give b.
  if (a.empty()) return b;
  if (b.empty()) return a;
  // Edges are summed in 64 bits because x + width can pass the int range.
  const std::int64_t right = std::max(std::int64_t{a.x} + a.width, std::int64_t{b.x} + b.width);
  const std::int64_t bottom = std::max(std::int64_t{a.y} + a.height, std::int64_t{b.y} + b.height);
  const std::int64_t left = std::min(a.x, b.x);
  const std::int64_t top = std::min(a.y, b.y);
  // The size is tested apart from the edges: left -2000000000 and right 1000000000 both fit an
  // int, but the width of 3000000000 does not.
  if (right > INT_MAX || bottom > INT_MAX || right - left > INT_MAX || bottom - top > INT_MAX) {
    throw std::overflow_error(message);
  }
  return {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top), static_cast<std::int32_t>(right - left),
          static_cast<std::int32_t>(bottom - top)};
}

// Nothing is clipped or converted: the source placed at (x, y) must lie inside the target and have
// its format.
void blit_buffer(PixelBuffer& target, const PixelBuffer& source, int x, int y) {
  const std::size_t row_bytes = static_cast<std::size_t>(source.width()) * bytes_per_pixel(source.format());
  for (int j = 0; j < source.height() && row_bytes > 0; ++j) std::memcpy(target.pixel(x, y + j), source.pixel(0, j), row_bytes);
}

FilterRenderResult blend_recipe_result(FilterRenderResult base, FilterRenderResult filtered, double opacity,
                                       BlendMode mode) {
  if (opacity <= 0.0) return base;
  // This return comes before the format check, so an entry that replaces the image outright may
  // change the pixel format, while a mixed one may not.
  if (mode == BlendMode::normal && opacity >= 1.0) return filtered;
  if (base.pixels.format() != filtered.pixels.format()) {
    throw std::invalid_argument("Filter recipe changed the pixel format");
  }
  // Opacity becomes an integer weight out of 65535, so 0.5 gives 32768 and the base gets the
  // remaining 32767. An opacity under about 0.0000076 rounds to 0 and leaves the base as it was.
  const std::uint64_t w = static_cast<std::uint64_t>(std::llround(std::min(opacity, 1.0) * 65535.0));
  if (w == 0) return base;
  const Rect united = checked_union_bounds(base.bounds, filtered.bounds, "Filter result bounds overflow");
  // Moves an image onto a canvas covering the union. Once both have been through it they share
  // size and origin, so a single index can walk the two buffers. The union starts at the smaller
  // left and top, which keeps the offsets from going negative for an image that has pixels.
  const auto on_union = [&](FilterRenderResult& image) {
    if (image.bounds == united) return;
    PixelBuffer canvas(united.width, united.height, image.pixels.format());
    blit_buffer(canvas, image.pixels, image.bounds.x - united.x, image.bounds.y - united.y);
    image = {std::move(canvas), united};
  };
  on_union(base);
  on_union(filtered);
  const std::size_t channels = base.pixels.format().channels;
  const std::size_t colours = std::min<std::size_t>(channels, 3);
  const bool alpha = channels >= 4;
  const std::size_t count = static_cast<std::size_t>(united.width) * static_cast<std::size_t>(united.height);
  const std::uint8_t* f = std::as_const(filtered.pixels).data().data();
  std::uint8_t* b = count > 0 ? base.pixels.data().data() : nullptr;
  for (std::size_t i = 0; i < count; ++i, b += channels, f += channels) {
    const std::uint64_t ab = alpha ? b[3] : 255u;
    const std::uint64_t af = alpha ? f[3] : 255u;
    Rgb8 backdrop{0, 0, 0};
    Rgb8 source{0, 0, 0};
    for (std::size_t c = 0; c < colours; ++c) {
      backdrop[c] = b[c];
      source[c] = f[c];
    }
    // A blend mode needs colour on both sides. Where either pixel is fully transparent the
    // filtered colour is taken unblended, and the weights below decide how much of it counts.
    const Rgb8 blended = mode != BlendMode::normal && ab != 0 && af != 0 ? blend_rgb(source, backdrop, mode) : source;
    // Each side weighs by its share of the opacity times its alpha, so a transparent pixel's
    // colour does not bleed in. With w = 32768, a transparent base and an opaque filtered pixel,
    // wb is 0: the colour is the filtered one and the alpha becomes 128.
    const std::uint64_t wb = (65535 - w) * ab;
    const std::uint64_t wf = w * af;
    const std::uint64_t total = wb + wf;
    for (std::size_t c = 0; c < colours; ++c) {
      // A total of 0 means neither side contributes, so colour is cleared instead of dividing by
      // zero. Otherwise total / 2 rounds to nearest: opaque 100 and 200 at w = 32768 give 150.
      b[c] = total == 0 ? 0
                        : static_cast<std::uint8_t>(
                              std::min<std::uint64_t>(255, (total / 2 + wb * backdrop[c] + wf * blended[c]) / total));
    }
    // The total is the mixed alpha times 65535, and adding 32767 rounds it to the nearest value.
    if (alpha) b[3] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, (total + 32767) / 65535));
  }
  return base;
}

bool FilterRegistry::supports(const FilterRecipe& recipe) const {
  // A recipe without entries passes, and applying it leaves the buffer alone.
  return std::all_of(recipe.entries.begin(), recipe.entries.end(),
                     [this](const FilterRecipeEntry& entry) { return valid_entry(*this, entry); });
}

void FilterRegistry::apply(const FilterRecipe& recipe, PixelBuffer& buffer, const FilterProgress* progress) const {
  // The whole recipe is checked before any pixel changes. A later exception, cancellation
  // included, does not undo the entries already applied.
  if (!supports(recipe)) throw std::invalid_argument("Unsupported filter recipe");
  const auto count = std::count_if(recipe.entries.begin(), recipe.entries.end(), active);
  const int phases = static_cast<int>(std::max<std::ptrdiff_t>(count, 1));
  const bool listening = progress != nullptr && progress->callback;
  // Counts active entries only, so skipped ones leave no gap in the progress. With three active
  // entries the second reports 1000 to 2000 of 3000.
  int k = 0;
  for (const FilterRecipeEntry& entry : recipe.entries) {
    if (!active(entry)) continue;
    // The mapper calls the outer callback without testing it, hence it is made only for a real
    // listener. The optional keeps it alive while the entry runs.
    const std::optional<FilterProgress> phase =
        listening ? std::optional(filter_progress_phase(progress, k, phases)) : std::nullopt;
    const FilterProgress* entry_progress = phase ? &*phase : nullptr;
    if (entry.opacity >= 1.0 && entry.blend_mode == BlendMode::normal) {
      apply(entry.invocation, buffer, entry_progress);
    } else {
      // The filter overwrites the buffer, so the backdrop for mixing has to be copied first.
      PixelBuffer base = buffer;
      apply(entry.invocation, buffer, entry_progress);
      // Taken before the buffer is moved from. Both images get the same rectangle, so mixing does
      // not re-canvas them; this relies on the filter keeping the image size.
      const Rect whole = Rect::from_size(buffer.width(), buffer.height());
      buffer = blend_recipe_result({std::move(base), whole}, {std::move(buffer), whole}, entry.opacity, entry.blend_mode)
                   .pixels;
    }
    ++k;
  }
}

std::optional<FilterInvocation> FilterRegistry::scale(const FilterInvocation& invocation, double factor) const {
  if (!std::isfinite(factor) || !(factor > 0.0)) return std::nullopt;
  std::optional<FilterInvocation> result = normalize(invocation);
  if (!result) return std::nullopt;
  for (const FilterParameterDefinition& d : find(result->filter_id)->catalog.parameters) {
    if (d.scaling != FilterParameterScaling::with_resolution) continue;
    // at() throws for a missing id, so this relies on normalize having filled in each catalogue
    // parameter.
    FilterParameterValue& value = result->parameters.at(d.id);
    if (double* number = std::get_if<double>(&value)) {
      double scaled = *number * factor;
      if (d.minimum && scaled < *d.minimum) scaled = *d.minimum;
      if (d.maximum && scaled > *d.maximum) scaled = *d.maximum;
      *number = scaled;
    } else if (std::int64_t* integer = std::get_if<std::int64_t>(&value)) {
      const double product = static_cast<double>(*integer) * factor;
      constexpr double kLimit = 9.2233720368547758e18;  // 2^63
      // The range is tested before rounding, as llround has no defined result outside it. Such a
      // product gives no result, even where a maximum could have capped it.
      if (!(product >= -kLimit && product < kLimit)) return std::nullopt;
      std::int64_t scaled = std::llround(product);
      // Fractional bounds are rounded inwards so that the integer stays within them: a range of
      // 0.5 to 10.5 allows 1 to 10.
      if (d.minimum) scaled = std::max(scaled, bound_to_int64(std::ceil(*d.minimum)));
      if (d.maximum) scaled = std::min(scaled, bound_to_int64(std::floor(*d.maximum)));
      *integer = scaled;
    }
  }
  return result;
}

std::optional<FilterRecipe> FilterRegistry::scale(const FilterRecipe& recipe, double factor) const {
  if (!std::isfinite(factor) || !(factor > 0.0) || !supports(recipe)) return std::nullopt;
  FilterRecipe result;
  // Disabled entries are scaled too, so the result matches the recipe entry for entry. One that
  // cannot be scaled voids the whole result.
  for (const FilterRecipeEntry& entry : recipe.entries) {
    std::optional<FilterInvocation> scaled = scale(entry.invocation, factor);
    if (!scaled) return std::nullopt;
    result.entries.push_back({std::move(*scaled), entry.enabled, entry.opacity, entry.blend_mode});
  }
  return result;
}

}  // namespace kestro
