// The one table of the built-in filters, in registration order: short name, display name,
// starter, catalogue row, the executor's arm and, for a filter whose result at a pixel depends
// only on the pixels near it, how far it reads. Registration, the catalogue lookup, the
// executor and region filtering all read it.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "filters/filter_catalog.h"
#include "filters/filter_invocation.h"
#include "filters/filter_progress.h"
#include "filters/filter_registry.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"

namespace kestro {

// Where a target lies in the image it is filtered for. A whole image is its own part: origin
// (0, 0), every pixel needed. Region filtering hands over a crop of a larger image that starts
// at pixel (origin_x, origin_y) of it and holds the filter's reach around the pixels it needs.
struct FilterPart {
  int origin_x = 0;
  int origin_y = 0;
  // The target's pixels that must come out as in the whole image, in the target's
  // coordinates; all of them when empty. An arm may leave the others as it likes.
  std::optional<Rect> needed;
};

// What an arm is handed besides its target: the registry (for child filters), the normalised
// invocation, the snapshot (the target's pixels before the filter), the progress and the part.
struct BuiltinFilterRun {
  const FilterRegistry& registry;
  const FilterInvocation& invocation;
  const PixelBuffer& snapshot;
  const FilterProgress* progress;
  FilterPart part;
};

// Runs one filter on the target in place.
using BuiltinFilterArm = void (*)(const BuiltinFilterRun& run, PixelBuffer& target);

// For a normalised invocation, how far from a pixel the filter reads: its result at a pixel
// depends only on the pixels within this many pixels of it (those beyond the image's edges
// being the edge pixels repeated) and on the pixel's place in the image. Empty when the result
// at a pixel may depend on pixels farther away.
using BuiltinFilterReach = std::optional<int> (*)(const FilterInvocation& invocation);

struct BuiltinFilter {
  std::string_view name;  // the id after "kestro.filters."
  std::string_view display_name;
  void (*starter)(PixelBuffer&);
  FilterCatalogMetadata (*catalog_row)();
  BuiltinFilterArm run;
  // Null for a filter that states no reach (filtering a region of it means filtering the whole).
  BuiltinFilterReach reach = nullptr;
};

// The 41 built-in filters in registration order.
std::span<const BuiltinFilter> builtin_filters();

// The built-in filter with exactly this full id ("kestro.filters." + name), or null.
const BuiltinFilter* find_builtin_filter(std::string_view id);

}  // namespace kestro
