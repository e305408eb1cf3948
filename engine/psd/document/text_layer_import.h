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
  // With a placeholder: the size of the record's own raster it stands in for (0 x 0 for an
  // empty record), which a save writes back.
  int stored_width = 0;
  int stored_height = 0;
};

// For a text record: fully transparent pixels become a placeholder raster of the text (at
// least the record's size), unless the block was written by this engine (which writes the
// pixels the document showed), or that placeholder, grown by `effect_reach` (the padding of
// the layer's effects), would miss the `canvas`: then the record shows nothing and keeps its
// transparent or empty pixels. The placeholder is only shown: the record's own pixels, all
// transparent, are what a save writes (see text_stand_in.h). Pixels that hide the text under
// strong effects may become an engine-drawn preview.
TextRasterChoice choose_text_raster(const LayerRecord& record, PixelBuffer& pixels, Rect canvas,
                                    int effect_reach);

// What reading did to where a text stands.
enum class TextPlaceRead {
  as_stored,
  held_within_range,  // a text without pixels stored beyond the range, moved within it
  damaged,            // a transform no text can stand by, replaced
};

// Settles where a text layer read with its text metadata stands: a stored transform that is
// not usable (text_transform_usable: numbers that are not finite, an origin beyond the 32-bit
// range of places, a linear part that maps nothing or overflows) is replaced by one that puts
// the text's box corner, unturned, at the record's corner; then the text is held to the range
// (hold_text_within_range). Layers without a stored transform are left as they are.
TextPlaceRead settle_text_place(Layer& layer, const LayerRecord& record);

// The "kestro.text" and "kestro.psd.text" keys of a text record; nothing for other records. A
// placeholder's text also keeps the size of the raster it stands in for.
void store_text_metadata(Layer& layer, const LayerRecord& record, const TextRasterChoice& raster);

}  // namespace kestro::psd
