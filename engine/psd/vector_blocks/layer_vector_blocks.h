// The vector blocks a layer record carries when its vector data is written from the model:
// the fill, outline, origination and stroke blocks of a shape layer, or the outline of a
// vector mask.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/export.h"
#include "model/layer.h"
#include "psd/codec/color_mode_conversion.h"

namespace kestro KESTRO_API {
namespace psd {

struct VectorBlockPayload {
  std::string key;
  std::vector<std::uint8_t> payload;
};

// In written order. A shape layer: its fill block (over the layer's kept block of that key),
// "vmsk" when the path has a knot, "vowv" and "vogk" when live-shape records describe every
// shape group, and "vstk" unless the stroke is off, the fill on and no "vstk" was kept (the
// stroke's flags say off for paints of kind 0). A layer with only a vector mask: its "vmsk".
// Nothing for a layer with neither. Kept blocks are read back through `colors`, the
// document's own conversion. Coordinates are scaled by the canvas size.
std::vector<VectorBlockPayload> regenerated_vector_blocks(const Layer& layer, int width, int height,
                                                          const CmykColorConverter& colors);

// Whether a written record of the layer carries its vector blocks from the model (above) rather
// than the vector blocks kept from its file: it has a shape or a vector mask that may be edited,
// and they were edited, or no kept block stands for them.
bool vector_blocks_written_from_model(const Layer& layer);

// The vector blocks a written record of the layer carries, in the record's order: the
// regenerated ones, or those kept from its file as they were read.
std::vector<VectorBlockPayload> written_vector_blocks(const Layer& layer, int width, int height,
                                                      const CmykColorConverter& colors);

}  // namespace psd
}  // namespace kestro
