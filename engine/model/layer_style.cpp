// Emptiness of a layer style.
#include "model/layer_style.h"

#include <algorithm>

namespace kestro {
namespace {

// Decides whether a style has an active effect by looking for one enabled record in its effect
// lists. Records that are present but switched off count the same as an empty list.
template <typename Record>
bool any_enabled(const std::vector<Record>& records) {
  return std::any_of(records.begin(), records.end(), [](const Record& r) { return r.enabled; });
}

}  // namespace

bool LayerStyle::empty() const {
  return !(any_enabled(drop_shadows) || any_enabled(inner_shadows) || any_enabled(outer_glows) ||
           any_enabled(inner_glows) || any_enabled(color_overlays) ||
           any_enabled(gradient_fills) || any_enabled(pattern_overlays) ||
           any_enabled(strokes) || any_enabled(bevels) || any_enabled(satins));
}

}  // namespace kestro
