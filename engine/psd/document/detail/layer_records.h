// The layer records of a document to write, with each channel's plane located but not yet
// encoded, and the encoding of such a channel on its own.
#pragma once

#include <vector>

#include "model/layer.h"
#include "model/rect.h"
#include "psd/codec/plane_writing.h"
#include "psd/document/layer_encoding.h"

namespace kestro::psd {

// The records append_encoded_layers makes for one layer, every channel without its data:
// `sources` receives, one per channel in record order, where the channel's plane is read
// from (the layer's pixels or mask in place, or a fill of 255 for the transparency of an
// RGB layer). Raises what append_encoded_layers raises, before encoding anything.
void append_layer_records(const Layer& layer, std::vector<EncodedLayer>& out,
                          std::vector<PlaneSource>& sources, Rect canvas);

}  // namespace kestro::psd
