// Imported text preview regeneration: whether the file's pixels of an imported text layer
// with strong effects fail to show the text in its colours, and the raster drawn instead.
#pragma once

#include <optional>

#include "model/export.h"
#include "model/pixel_buffer.h"
#include "psd/document/layer_record.h"

namespace kestro KESTRO_API {
namespace psd {

// True for a text record (unwarped, with visible pixels) whose enabled style has a strong
// drop shadow or outer glow, when fewer than one in eight of over 255 visible pixels are
// near one of the text's colours, or at once when this engine wrote the block.
bool should_regenerate_imported_text_preview(const LayerRecord& record, const PixelBuffer& pixels);
// The placeholder raster of the record's text in its primary run colour; nothing without
// text or for a non-positive size.
std::optional<PixelBuffer> render_regenerated_imported_text_pixels(const LayerRecord& record,
                                                                   int width, int height);

}  // namespace psd
}  // namespace kestro
