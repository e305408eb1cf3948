// Filter recipes: filter invocations applied in order, each replacing the image or mixed over
// it with an opacity and a blend mode; and the checked union of two rectangles.
#pragma once

#include <utility>
#include <vector>

#include "filters/filter_invocation.h"
#include "model/blend_mode.h"
#include "model/export.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

struct FilterRecipeEntry {
  FilterInvocation invocation;
  bool enabled = true;
  // 0 to 1; the entry changes pixels only when enabled with an opacity above 0.
  double opacity = 1.0;
  // normal (1) to lighterColor (26); normal at full opacity replaces the image.
  BlendMode blend_mode = BlendMode::normal;
};

// Valid when every entry, enabled or not, has a finite opacity within 0..1, a blend mode of
// 1..26 and an invocation the registry accepts.
struct FilterRecipe {
  std::vector<FilterRecipeEntry> entries;  // in application order
  // Destroys the entries last to first.
  ~FilterRecipe() {
    while (!entries.empty()) entries.pop_back();
  }
  FilterRecipe() = default;
  explicit FilterRecipe(std::vector<FilterRecipeEntry> list) : entries(std::move(list)) {}
  FilterRecipe(const FilterRecipe&) = default;
  FilterRecipe(FilterRecipe&&) = default;
  FilterRecipe& operator=(const FilterRecipe&) = default;
  FilterRecipe& operator=(FilterRecipe&&) = default;
};

// The regions a recipe's entries received when rendered: one per entry, in entry order.
struct FilterRecipeRenderTrace {
  std::vector<Rect> regions;
};

// The smallest rectangle holding both (an empty one gives the other). Throws
// std::overflow_error(message) when its right or bottom edge, width or height would pass
// 2147483647.
Rect checked_union_bounds(Rect a, Rect b, const char* message);

}  // namespace kestro
