// The "kestro.vector." markers of vector shape layers, and removing all vector data from a
// layer.
#pragma once

#include <string>

#include "model/export.h"
#include "model/layer.h"

namespace kestro KESTRO_API {

// "kestro.vector.shape" holds a non-empty value.
bool layer_has_vector_shape_marker(const Layer& layer);
// The value of "kestro.vector.lock" (why the vector data may not be edited); empty when
// absent.
std::string vector_lock_reason(const Layer& layer);
// The marker is set and the layer holds a VectorShapeContent.
bool layer_is_vector_shape(const Layer& layer);
// Text, smart-object and vector shape layers: their pixels are rendered from other data.
bool layer_pixels_are_procedural(const Layer& layer);
// The layer holds a vector shape whose pixels the engine drew from it
// ("kestro.vector.raster_status" is "kestro_raster", and the pixels are the ones it drew):
// not pixels another program stored, nor pixels set on the layer since.
bool layer_pixels_drawn_from_shape(const Layer& layer);
// "kestro.vector.block_dirty" is present: the layer's vector blocks must be regenerated
// from the model when the document is written.
bool layer_vector_block_dirty(const Layer& layer);
// Sets that marker to "1", advancing only the render revision.
void mark_layer_vector_block_dirty(Layer& layer);
// The layer holds a vector shape, or preserved blocks that describe one ("SoCo", "GdFl",
// "PtFl" or "vscg": a shape whose blocks did not read).
bool layer_holds_vector_shape(const Layer& layer);
// Drops the vector shape and every trace of it a reader would draw again: erases every
// "kestro.vector." key, removes the preserved "vmsk", "vsms", "vscg", "vstk", "vogk",
// "vowv", "SoCo", "GdFl" and "PtFl" blocks (a shape's outline is its "vmsk"), and clears
// the kept PSD record's "pixel data irrelevant" flag. A vector mask the layer holds stays
// (its block is written anew from it). The metadata and block steps always advance the
// render and content revisions.
void strip_layer_vector_shape(Layer& layer);
// strip_layer_vector_shape, and the vector mask dropped too.
void strip_layer_vector_data(Layer& layer);

}  // namespace kestro
