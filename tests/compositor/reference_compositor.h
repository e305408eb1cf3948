// An independent reference compositor for the tests: straight colour and double-precision
// alpha, the textbook source-over formula, raster masks, opacity, fill opacity, isolated
// groups and clipping runs, written without any of the engine's compositing code.
#pragma once

#include <cstdint>
#include <vector>

#include "model/document.h"

namespace kestro::test {

struct ReferencePixel {
  double r = 0, g = 0, b = 0;  // colour bytes as stored on an 8-bit canvas
  double alpha = 0;            // 0..1
};

// Width x height pixels, row-major. Handles pixel layers (8-bit, 3 or 4 channels) in the
// modes normal, multiply, screen, darken, lighten, difference and overlay, with raster
// masks, opacity and fill opacity (outside difference mode, where fill acts inside the
// blend), groups in the same modes composited in isolation and merged with their opacity
// and mask, and clipping runs on pixel bases whose members are pixel layers or groups (the
// base's fill opacity fading its own pixels alone). Anything else is outside its scope.
std::vector<ReferencePixel> reference_flatten(const Document& document);

}  // namespace kestro::test
