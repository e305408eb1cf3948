// Per-layer flags kept as "kestro." metadata entries: mask link, document alpha, group
// expansion, the text marker and the flags byte of the layer's PSD record.
#pragma once

#include <cstdint>
#include <optional>

#include "model/export.h"
#include "model/layer.h"

namespace kestro KESTRO_API {

// Each reader tests for one exact, case-sensitive text. Each setter takes the mutable
// metadata and so advances the render and content revisions, even when nothing changes.

// "kestro.mask_linked": linked unless the value is exactly "false". Setting true erases
// the key; false stores "false".
bool layer_mask_linked(const Layer& layer);
void set_layer_mask_linked(Layer& layer, bool linked);
// "kestro.document_alpha": true only for exactly "true". Setting true stores "true";
// false erases the key.
bool layer_mask_is_document_alpha(const Layer& layer);
void set_layer_mask_is_document_alpha(Layer& layer, bool document_alpha);
// "kestro.layer_group_expanded": expanded unless the value is exactly "false"; the setter
// always stores "true" or "false".
bool layer_group_expanded(const Layer& layer);
void set_layer_group_expanded(Layer& layer, bool expanded);
// "kestro.text" present, whatever its value.
bool layer_is_text(const Layer& layer);

// "kestro.psd.layer_flags": the flags byte of the PSD layer record the layer was read from,
// as a decimal number, so that a written file says what the read one said (bit 4, "pixel
// data irrelevant to appearance", tells readers that a fill, shape, adjustment or group
// record's pixels are not its content). The hidden bit is not kept: visibility is the
// layer's own. Nothing for layers made here or a value that is not a number up to 255.
std::optional<std::uint8_t> layer_psd_record_flags(const Layer& layer);
void set_layer_psd_record_flags(Layer& layer, std::uint8_t flags);
inline constexpr std::uint8_t kPsdRecordHiddenFlag = 0x02;
inline constexpr std::uint8_t kPsdRecordPixelsIrrelevantFlag = 0x10;

}  // namespace kestro
