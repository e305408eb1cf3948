// Spot healing's choice of source: where each pixel of a blemish takes its replacement from,
// found from the blemish's mask alone.
#pragma once

#include <cstdint>
#include <utility>

#include "model/export.h"
#include "model/rect.h"

namespace kestro KESTRO_API {

// A mapping from the pixels of a blemish to source pixels: a reflection across a line just
// beyond the blemish, or a translation by a fixed distance. An invalid map has every field 0.
struct SpotHealSourceMap {
  struct Vector {
    double x = 0.0;
    double y = 0.0;
  };

  bool valid = false;
  std::uint8_t mode = 0;  // 1 reflection, 0 translation
  // How many conflict-free candidates the choice picked among (1 when none was free and the
  // one with the fewest conflicts was taken).
  std::int32_t alternatives = 0;
  Vector direction;   // unit direction
  Vector line_point;  // a point of the mirror line (reflection)
  double distance = 0.0;  // the shift along the direction (translation)

  // The source of pixel (x, y), each coordinate rounded half away from zero and cut to
  // 32 bits.
  std::pair<int, int> map(int x, int y) const;
};

// Chooses the mapping for the pixels whose `mask` byte is non-zero. The mask holds
// rect.width x rect.height bytes, row-major; byte (i, j) is pixel (rect.x + i, rect.y + j) of
// an image of width x height pixels from which the sources are read. From the blemish's
// centroid, the directions towards the nearest unmasked pixel of the rect, away from it and
// the two perpendiculars each give a reflection across a line `margin` pixels past the
// blemish's edge and a translation past its extent; a candidate conflicts where it maps a
// blemish pixel outside the image or onto the blemish. Of the candidates without conflicts
// the one at `choice` modulo their count is taken (negative choices count from the end),
// else the first with the fewest conflicts. Invalid for an empty image or rect, a null mask,
// or a mask with no masked or no unmasked pixel (callers leave a border around the blemish).
SpotHealSourceMap spot_heal_source_map(const std::uint8_t* mask, Rect rect, int width, int height,
                                       int margin, int choice);

}  // namespace kestro
