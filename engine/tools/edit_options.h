// EditOptions: the settings every raster editing tool takes (colour, brush, fill and
// selection settings, and the hooks through which callers take part in the pixel loops).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "model/export.h"
#include "model/rect.h"
#include "model/rgb_color.h"
#include "tools/brush_dynamics.h"

namespace kestro KESTRO_API {

struct BrushTipImage;
struct PaletteSnapContext;

// A plain record copied by value into every dab. The tools read only the fields their
// header names; `tip` and `palette_snap` are not owned and must outlive the calls.
struct EditOptions {
  // The painting colour; its alpha is the strength of every write.
  EditColor color{0, 0, 0, 255};
  // Erasing a buffer without alpha paints this colour; tip colour dynamics mix towards it.
  EditColor secondary_color{255, 255, 255, 255};
  std::int32_t size = 12;      // brush diameter in pixels
  std::int32_t softness = 0;   // edge softness in percent
  std::int32_t roundness = 100;  // tip roundness in percent, used clamped to 1..100
  double angle = 0.0;          // tip angle in degrees
  bool square_tip = false;
  // A usable tip image sends dabs and segments to the tip brush.
  const BrushTipImage* tip = nullptr;
  double spacing = 0.25;  // tip-brush dab distance as a fraction of the size
  BrushDynamics dynamics;
  bool filled = false;             // shapes are filled rather than outlined
  std::int32_t corner_radius = 0;  // rounded-rectangle corner radius
  double feather = 0.0;            // fill feather radius, applied from 1
  std::int32_t tolerance = 0;      // flood-fill colour tolerance
  bool contiguous = true;          // the flood fill takes only connected pixels
  // Fully transparent pixels are never painted, erasing leaves alpha alone and tools do
  // not grow the layer.
  bool preserve_transparency = false;
  // When set and its palette is not empty, every written pixel is snapped to it.
  const PaletteSnapContext* palette_snap = nullptr;
  // Selection rectangle; tested with half-open containment when no selection hook is set.
  std::optional<Rect> selection_bounds;
  // Rectangles that clear_rect clears one by one.
  std::vector<Rect> clip_rects;

  // Selection membership; consulted only when selection_coverage is empty.
  std::function<bool(int x, int y)> selection_mask;
  // Selection coverage of a pixel: a value of 0 or less (or not a number) skips it, values
  // above 1 count as 1, and the tool's coverage is multiplied by it.
  std::function<float(int x, int y)> selection_coverage;
  // Per-pixel veto consulted once the brush coverage is known.
  std::function<bool(int x, int y)> pixel_filter;
  // Called once per brush or tip dab (not when erasing) with the dab centre; the result
  // replaces the colour of the dab's working copy of the options.
  std::function<EditColor(double x, double y, const EditOptions& dab_options)> dab_color;
  // Called for every dab pixel with a positive coverage, before pixel_filter, with the
  // dab's working copy, which the pixel writers then use.
  std::function<void(int x, int y, float coverage, EditOptions& dab_options)> pixel_observer;
  // Replaces the pixel writer of brush and tip dabs and segments; returns whether the pixel
  // changed.
  std::function<bool(int x, int y, std::uint8_t* pixel, std::uint16_t channels, float coverage,
                     const EditOptions& dab_options)>
      pixel_writer;
  // Called after each row of a tool's rectangle that lies inside the layer's buffer (the
  // flood fill calls it every 4096 steps instead).
  std::function<void()> row_done;
  // Called by tip segments every 64 dabs with the rectangle changed so far; true ends the
  // segment.
  std::function<bool(Rect changed)> should_stop;
};

}  // namespace kestro
