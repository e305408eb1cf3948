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
#include "model/export.h"
#include "model/pixel_buffer.h"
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

 private:
  std::vector<FilterDefinition> definitions_;
};

}  // namespace kestro
