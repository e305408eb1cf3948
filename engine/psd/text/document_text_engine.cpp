// Document text-engine block preparation: which text objects are re-authored or appended,
// and the indices handed to the type-tool writer.
#include "psd/text/document_text_engine.h"

#include <algorithm>

#include "model/layer_flags.h"
#include "psd/text/detail/text_fields.h"
#include "psd/text/detail/text_layer_metadata.h"
#include "psd/text/text_engine_block.h"
#include "psd/text/type_tool_writer.h"

namespace kestro::psd {

namespace {

// Indices given to generated type-tool blocks when the document's text-engine block does
// not parse: far past any object it may hold.
constexpr std::int32_t kUnparsedBlockIndexBase = 100000;

bool is_text_record(const EncodedLayer& record) {
  if (record.layer == nullptr || record.kind != EncodedLayerKind::pixel || !layer_is_text(*record.layer)) {
    return false;
  }
  const auto text = layer_metadata_value(*record.layer, "kestro.text");
  return text && !text->empty();
}

bool has_layer_block(const Layer& layer, const char* key) {
  for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) {
    if (block.key == key) return true;
  }
  return false;
}

// The imported object index of the layer when it names an object of the block.
std::optional<std::size_t> counting_index(const Layer& layer, std::size_t object_count) {
  const auto value = layer_metadata_value(layer, "kestro.psd.text.index");
  if (!value) return std::nullopt;
  const std::optional<long long> index = parse_whole_integer(*value);
  if (!index || *index < 0 || static_cast<unsigned long long>(*index) >= object_count) return std::nullopt;
  return static_cast<std::size_t>(*index);
}

bool authors_object(const EncodedLayer& record, std::size_t object_count) {
  return should_write_generated_text_block(record) &&
         !(text_layer_keeps_photoshop_type_block(*record.layer) &&
           counting_index(*record.layer, object_count));
}

const UnknownPsdBlock* kept_text_engine_block(const Document& document) {
  for (const UnknownPsdBlock& block : document.metadata().psd_blocks) {
    if (block.key == "Txt2") return &block;
  }
  return nullptr;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> prepare_document_text_engine_block(
    const Document& document, std::vector<EncodedLayer>& records) {
  std::vector<EncodedLayer*> text_records;
  for (EncodedLayer& record : records) {
    if (is_text_record(record)) text_records.push_back(&record);
  }
  if (text_records.empty()) return std::nullopt;

  const UnknownPsdBlock* kept = kept_text_engine_block(document);
  std::optional<TextEngineBlock> block;
  if (kept != nullptr) {
    block = TextEngineBlock::parse(kept->payload);
    if (!block) {
      // The kept block is written back as it is, so a reused type-tool block keeps the index
      // of its object there; only generated blocks, which have none, are given indices.
      std::int32_t next = kUnparsedBlockIndexBase;
      for (EncodedLayer& record : records) {
        if (should_write_generated_text_block(record) && !text_layer_keeps_photoshop_type_block(*record.layer)) {
          record.text_object_index = next++;
        }
      }
      return std::nullopt;
    }
  } else {
    for (const EncodedLayer* record : text_records) {
      if (!should_write_generated_text_block(*record) && has_layer_block(*record->layer, "tySh")) {
        return std::nullopt;
      }
    }
    block = TextEngineBlock::from_template();
  }

  // A document whose text layers all keep what they were read with keeps its block byte for
  // byte: stripping the layout caches of a block nobody edits would only lose them.
  const std::size_t initial_count = block->object_count();
  bool any = false;
  for (const EncodedLayer* record : text_records) {
    any = any || authors_object(*record, initial_count);
  }
  if (!any) return std::nullopt;

  block->strip_layout_caches();
  for (EncodedLayer* record : text_records) {
    const std::optional<std::size_t> index = counting_index(*record->layer, block->object_count());
    if (!should_write_generated_text_block(*record) ||
        (text_layer_keeps_photoshop_type_block(*record->layer) && index)) {
      continue;
    }
    const std::optional<TextEngineInputs> inputs = text_engine_inputs_for_layer(*record->layer, record->rect);
    if (!inputs) continue;
    const std::size_t authored = index ? block->set_object(*index, *inputs) : block->append_object(*inputs);
    record->text_object_index = static_cast<std::int32_t>(std::min<std::size_t>(authored, 0x7FFFFFFF));
  }
  return block->serialize();
}

}  // namespace kestro::psd
