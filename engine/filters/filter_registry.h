// The registry of runnable filters: registration, lookup, default invocations, the checking
// and clamping of invocations against the catalogue, and applying a filter to pixels.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "filters/filter_catalog.h"
#include "filters/filter_invocation.h"
#include "filters/filter_progress.h"
#include "filters/filter_recipe.h"
#include "filters/filter_render_result.h"
#include "model/export.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

struct FilterDefinition {
  std::string id;
  std::string name;  // English display name
  // The fixed-setting starter: changes the buffer in place.
  std::function<void(PixelBuffer&)> apply;
  // Catalogued exactly when catalog.execute is non-empty.
  FilterCatalogMetadata catalog;
};

// Filled once and read-only afterwards: its const operations may run on several threads.
class FilterRegistry {
 public:
  FilterRegistry() = default;
  FilterRegistry(const FilterRegistry&) = default;
  FilterRegistry(FilterRegistry&&) = default;
  FilterRegistry& operator=(const FilterRegistry&) = default;
  FilterRegistry& operator=(FilterRegistry&&) = default;
  // Destroys the definitions last to first.
  ~FilterRegistry();

  // Appends the definition. Throws std::invalid_argument, checked in this order: "Filter
  // identifier cannot be empty", "Filter implementation cannot be empty", "Filter identifier
  // is already registered"; the registry is then unchanged. Invalidates pointers from find.
  void register_filter(FilterDefinition definition);

  // The definition with exactly this id, or null.
  const FilterDefinition* find(std::string_view id) const;
  // The definitions in registration order.
  const std::vector<FilterDefinition>& filters() const { return definitions_; }

  // Every catalogued parameter at its default, the catalogue's version and the colours.
  // Throws std::invalid_argument "Unknown or uncatalogued filter identifier".
  FilterInvocation default_invocation(std::string_view id, RgbColor foreground,
                                      RgbColor background) const;

  // The invocation checked against the catalogue and clamped to its ranges, with the
  // defaults for missing parameters and unknown keys dropped; empty when the filter is not
  // catalogued, the version differs or a value has the wrong kind. Never throws for bad
  // input; normalising the result again gives the same invocation.
  std::optional<FilterInvocation> normalize(const FilterInvocation& invocation) const;
  bool supports(const FilterInvocation& invocation) const;

  // Runs the filter's starter on the buffer. Throws std::invalid_argument "Unknown filter
  // identifier"; whatever the starter throws passes through.
  void apply(std::string_view id, PixelBuffer& buffer) const;

  // Normalises the invocation (std::invalid_argument "Unsupported filter invocation", the
  // buffer untouched) and runs the catalogue's executor on the buffer in place. progress may
  // be null. What the executor throws (FilterCancelled among it) passes through.
  void apply(const FilterInvocation& invocation, PixelBuffer& buffer,
             const FilterProgress* progress) const;

  // Recipes
  // -------

  // The recipe is valid (an empty one is).
  bool supports(const FilterRecipe& recipe) const;
  // Applies the active entries in order in place, each as one phase of the progress. Throws
  // std::invalid_argument "Unsupported filter recipe" (nothing changed), what the mixing and
  // the entries' filters throw, and FilterCancelled (earlier entries stay applied).
  void apply(const FilterRecipe& recipe, PixelBuffer& buffer, const FilterProgress* progress) const;
  // The normalised invocation with its pixel-sized parameters multiplied by factor and
  // clamped to their ranges; empty for an unsupported invocation, a factor that is not finite
  // and above 0, or an integer that would leave the int64 range.
  std::optional<FilterInvocation> scale(const FilterInvocation& invocation, double factor) const;
  // Every entry (disabled ones too) scaled; empty when any is, or for an invalid recipe.
  std::optional<FilterRecipe> scale(const FilterRecipe& recipe, double factor) const;

  // Regions
  // -------

  // Pixels the filter's result can reach beyond pixels of this size (0 without a margin rule).
  // Throws std::invalid_argument "Unsupported filter invocation".
  int output_margin(const FilterInvocation& invocation, int width, int height) const;
  // How far a pixel's result reaches into the source, the same everywhere; empty without such
  // a bound or for an unsupported invocation. A recipe sums its active entries' bounds (empty
  // when one has none, or past 2147483647).
  std::optional<int> translation_invariant_support(const FilterInvocation& invocation) const;
  std::optional<int> translation_invariant_support(const FilterRecipe& recipe) const;
  // Applies the filter to a copy of `source`, the region at `bounds` in document space. With
  // `expand` an image with alpha is first placed on a transparent canvas grown by the filter's
  // margin, its positional parameters re-expressed for it, and the result trimmed to the pixels
  // that received alpha (the given bounds when none did). Returns the pixels and their document
  // bounds; the source is never changed. Throws std::invalid_argument "Unsupported filter
  // invocation", std::overflow_error "Filter result dimensions overflow" and "Filter result
  // bounds overflow", the filter's errors and FilterCancelled.
  FilterRenderResult render(const FilterInvocation& invocation, const PixelBuffer& source, Rect bounds, bool expand,
                            const FilterProgress* progress) const;
  // Renders the active entries one after the other, each as one phase, mixing as the recipe
  // says; the trace (may be null) receives the bounds each entry received. Throws
  // std::invalid_argument "Unsupported filter recipe" and what rendering an entry throws.
  FilterRenderResult render(const FilterRecipe& recipe, const PixelBuffer& source, Rect bounds, bool expand,
                            const FilterProgress* progress, FilterRecipeRenderTrace* trace) const;

 private:
  std::vector<FilterDefinition> definitions_;
};

}  // namespace kestro
