// Selection: the region of the canvas that the editing commands of a state are limited to.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "tools/mask_outline_tracing.h"

namespace kestro {

// The outline loops the snapshot sends for a selection, in document pixels.
using SelectionOutline = std::vector<std::vector<FitPoint>>;

// A value. Every command that sets a selection builds a new one, so the outline cache of a
// selection never needs invalidating; the cache is shared between copies, being immutable.
struct Selection {
  // False: no selection, every pixel counts as selected.
  bool active = false;
  // "rectangle", "ellipse", "lasso", "wand", "mask" (combined or inverted) or "empty" (an
  // active selection that covers nothing, with empty bounds).
  std::string kind = "rectangle";
  // Nothing outside these document pixels is selected.
  Rect bounds;
  // gray8 of the bounds' size, one coverage byte per pixel; empty: fully selected inside
  // the bounds.
  PixelBuffer coverage;
  // Outline cached by the snapshot; null until computed.
  std::shared_ptr<const SelectionOutline> outline;
  bool outline_approximate = false;

  // Coverage 0..1 of document pixel (x, y): 1 without an active selection, 0 outside the
  // bounds, 1 inside them without a coverage buffer, else the byte / 255.
  float at(int x, int y) const;
};

}  // namespace kestro
