// Document text-engine block preparation: which text objects are re-authored or appended,
// and the indices handed to the type-tool writer.
#include "psd/document/document_text_engine.h"

#include <algorithm>
#include <stdexcept>
#include <string>

#include "model/layer_flags.h"
#include "psd/text/text_engine_block.h"
#include "psd/text/text_fields.h"
#include "psd/text/text_layer_metadata.h"
#include "psd/text/type_tool_writer.h"

namespace kestro::psd {

namespace {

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
         !(text_layer_keeps_photoshop_type_block(*record.layer, text_record_rect(record)) &&
           counting_index(*record.layer, object_count));
}

const UnknownPsdBlock* kept_text_engine_block(const Document& document) {
  for (const UnknownPsdBlock& block : document.metadata().psd_blocks) {
    if (block.key == "Txt2") return &block;
  }
  return nullptr;
}

std::int32_t object_index_for_record(std::size_t index) {
  return static_cast<std::int32_t>(std::min<std::size_t>(index, 0x7FFFFFFF));
}

bool is_list(const EngineNode* node) { return node != nullptr && node->kind == EngineNodeKind::list; }

// Objects are authored into the kept block's lists. Where one of them is something else, an
// object put there would not be written at all, so the save stops instead of dropping the
// layer's text.
void require_authorable_lists(TextEngineBlock& block, const Layer& layer) {
  const char* broken = !is_list(block.objects())                   ? "text-object list"
                       : !is_list(block.frames())                   ? "text-frame list"
                       : !is_list(block.root.at_path({"0", "1", "0"})) ? "font list"
                                                                    : nullptr;
  if (broken == nullptr) return;
  throw std::runtime_error("The document's text-engine data (\"Txt2\") has a " + std::string(broken) +
                           " that is not a list, so the text of layer \"" + layer.name() +
                           "\" cannot be written");
}

// A text-engine block written anew from the template, with one object per text layer that
// has a type-tool block, in record order. Every such record gets its object's index: a
// generated block stores it, a kept one is patched to it, so no layer names an object of a
// block that is not written.
std::vector<std::uint8_t> fresh_text_engine_block(const std::vector<EncodedLayer*>& text_records) {
  TextEngineBlock block = TextEngineBlock::from_template();
  for (EncodedLayer* record : text_records) {
    if (!should_write_generated_text_block(*record) && !has_layer_block(*record->layer, "TySh")) continue;
    const std::optional<TextEngineInputs> inputs =
        text_engine_inputs_for_layer(*record->layer, text_record_rect(*record));
    if (!inputs) continue;
    record->text_object_index = object_index_for_record(block.append_object(*inputs));
  }
  return block.serialize();
}

}  // namespace

bool should_write_generated_text_block(const EncodedLayer& record) {
  return record.layer != nullptr && record.kind == EncodedLayerKind::pixel &&
         text_layer_gets_generated_block(*record.layer, text_record_rect(record));
}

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
  } else {
    for (const EncodedLayer* record : text_records) {
      if (!should_write_generated_text_block(*record) && has_layer_block(*record->layer, "tySh")) {
        return std::nullopt;
      }
    }
  }

  // A document whose text layers all keep what they were read with keeps its block byte for
  // byte: stripping the layout caches of a block nobody edits would only lose them.
  const std::size_t initial_count = block ? block->object_count() : 0;
  bool any = false;
  for (const EncodedLayer* record : text_records) {
    any = any || authors_object(*record, initial_count);
  }
  if (!any) return std::nullopt;

  // No block, or one in a form this writer cannot edit (the older named-key form): the
  // block is written anew, and the kept one, whose objects would hold the old texts, goes.
  if (!block) return fresh_text_engine_block(text_records);

  for (const EncodedLayer* record : text_records) {
    if (authors_object(*record, initial_count)) require_authorable_lists(*block, *record->layer);
  }
  block->strip_layout_caches();
  for (EncodedLayer* record : text_records) {
    const std::optional<std::size_t> index = counting_index(*record->layer, block->object_count());
    if (!should_write_generated_text_block(*record) ||
        (text_layer_keeps_photoshop_type_block(*record->layer, text_record_rect(*record)) && index)) {
      continue;
    }
    const std::optional<TextEngineInputs> inputs =
        text_engine_inputs_for_layer(*record->layer, text_record_rect(*record));
    if (!inputs) continue;
    const std::size_t authored = index ? block->set_object(*index, *inputs) : block->append_object(*inputs);
    record->text_object_index = object_index_for_record(authored);
  }
  return block->serialize();
}

}  // namespace kestro::psd
