// The coverage lookup of a selection.
#include "editor/selection.h"

namespace kestro {

float Selection::at(int x, int y) const {
  if (!active) return 1.0f;
  if (!bounds.contains(x, y)) return 0.0f;
  if (coverage.empty()) return 1.0f;
  return float(*coverage.pixel(x - bounds.x, y - bounds.y)) / 255.0f;
}

}  // namespace kestro
