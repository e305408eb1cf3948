// The "TySh" type-tool block written for a text layer: the imported block reused with only
// its text replaced, or a block generated from the layer's text model.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "model/export.h"
#include "model/layer.h"
#include "model/rect.h"

namespace kestro KESTRO_API {
namespace psd {

// Whether the layer, written as a pixel record of `record_rect`, gets a block made here
// rather than its preserved one: only a text layer, and not while an imported text still
// shows the file's preview or a placeholder, has not been moved, and its preserved block
// still gives back the text's own width (a block without bounds gives the record's width).
bool text_layer_gets_generated_block(const Layer& layer, const Rect& record_rect);
// Whether the text layer's imported block, written with a record of `record_rect`, is reused
// with its text replaced.
bool text_layer_keeps_photoshop_type_block(const Layer& layer, const Rect& record_rect);
// The "TySh" payload (without the block header) for the layer written with the record's
// rectangle; `text_object_index`, when given, is stored as the text index. Nothing without
// text. The payload length is always even.
std::optional<std::vector<std::uint8_t>> photoshop_type_tool_payload_for_layer(
    const Layer& layer, const Rect& record_rect, std::optional<int> text_object_index);
// A preserved "TySh" payload with `index` (negative written as 0) as its text index, the
// first "TextIndex" item of its text descriptor; unchanged when it has none.
std::vector<std::uint8_t> type_tool_payload_with_text_index(std::span<const std::uint8_t> payload, int index);
// Whether a text shown with a stand-in keeps its preserved "TySh" block (with the transform
// below) rather than getting one made here: it was read from that block.
bool stand_in_keeps_type_tool_block(const Layer& layer);
// A preserved "TySh" payload with the layer's text transform ("kestro.text.transform") as its
// transform: where a move, a crop or a transform of the canvas took the text. Unchanged when
// the layer has no such transform or the payload does not start with version 1 and six numbers.
std::vector<std::uint8_t> type_tool_payload_with_layer_transform(std::span<const std::uint8_t> payload,
                                                                 const Layer& layer);

}  // namespace psd
}  // namespace kestro
