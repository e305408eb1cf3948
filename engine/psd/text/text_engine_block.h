// TextEngineBlock: the document's "Txt2" text-engine block as one lossless EngineData tree,
// with the paths the engine edits (text objects, frames, fonts) and the authoring of the
// text object and frame of a text layer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/export.h"
#include "psd/codec/engine_data.h"
#include "psd/text/text_engine_inputs.h"

namespace kestro KESTRO_API {
namespace psd {

// The payload is EngineData with numeric keys and a bare top level: 1/1 lists the text
// objects, 0/8/0 the frames, 0/1/0 the fonts. Untouched parts serialize as they were read.
class TextEngineBlock {
 public:
  // Nothing unless the payload parses and the three lists exist.
  static std::optional<TextEngineBlock> parse(std::span<const std::uint8_t> payload);
  // The built-in empty document (fonts "AdobeInvisFont" and "MyriadPro-Regular").
  static TextEngineBlock from_template();
  std::vector<std::uint8_t> serialize() const;

  EngineNode* objects();
  const EngineNode* objects() const;
  EngineNode* frames();
  std::size_t object_count() const;
  std::optional<std::string> object_text(std::size_t index) const;
  std::optional<std::size_t> object_frame_index(std::size_t index) const;
  // The position of the font in the font list, appended when missing (names compare byte
  // for byte); 1 when the block has no font list.
  int font_index(const std::string& name);
  // Removes every text object's cached layout (its 1/2 entry).
  void strip_layout_caches();

  // Re-authors object `index` from the inputs (an index past the end appends), reusing its
  // frame when it names a valid one; returns the object's index. Returns 0 and changes
  // nothing when the block has no object or frame list, or one that is not a list.
  std::size_t set_object(std::size_t index, const TextEngineInputs& inputs);
  std::size_t append_object(const TextEngineInputs& inputs);
  EngineNode author_frame(const TextEngineInputs& inputs) const;
  // May append fonts to the font list.
  EngineNode author_object(const TextEngineInputs& inputs, std::size_t frame_index);

  EngineNode root;
};

// The template the block starts from when a document has none: 9,643 bytes of EngineData.
std::span<const std::uint8_t> text_engine_template_bytes();

}  // namespace psd
}  // namespace kestro
