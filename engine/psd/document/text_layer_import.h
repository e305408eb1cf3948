// Text layers on import: the type-tool blocks of a layer record read into the record's text
// fields, the raster a text layer shows, and the text metadata stored on the layer.
#pragma once

#include <string>

#include "model/layer.h"
#include "model/pixel_buffer.h"
#include "model/rect.h"
#include "psd/codec/color_mode_conversion.h"
#include "psd/document/layer_record.h"

namespace kestro::psd {

// Reads the record's "TySh" and "tySh" blocks, in block order, into its text fields. Never
// throws for bad content.
void import_type_tool_blocks(LayerRecord& record, const CmykColorConverter& converter);

// Where a text layer's pixels come from.
struct TextRasterChoice {
  std::string status;  // "placeholder" or "psd_raster_preview"
  bool regenerated = false;  // replaced by an engine-drawn preview
  bool shows_nothing = false;  // no visible pixels, and no placeholder stands in for them
};

// For a text record: fully transparent pixels become a placeholder raster of the text (at
// least the record's size), unless the block was written by this engine (which writes the
// pixels the document showed), or that placeholder, grown by `effect_reach` (the padding of
// the layer's effects), would miss the `canvas`: then the record shows nothing and keeps its
// transparent or empty pixels. Pixels that hide the text under strong effects may become an engine-drawn
// preview.
TextRasterChoice choose_text_raster(const LayerRecord& record, PixelBuffer& pixels, Rect canvas,
                                    int effect_reach);

// A text layer without pixels stands where its text is (place_of_text_without_pixels); a
// place beyond what commands accept (a damaged file) is moved to the nearest place they do,
// by moving the text's transform. Whether it was moved.
bool bring_text_place_within_reach(Layer& layer);

// The "kestro.text" and "kestro.psd.text" keys of a text record; nothing for other records.
void store_text_metadata(Layer& layer, const LayerRecord& record, const TextRasterChoice& raster);

}  // namespace kestro::psd
