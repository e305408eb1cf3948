// Per-layer flags stored in layer metadata.
#include "model/layer_flags.h"

#include <string>

#include "model/number_text.h"

namespace kestro {
namespace {

// Stores small per-layer settings as text in the layer's metadata, where a getter is one lookup by
// key and a setter overwrites or erases one entry. A missing entry stands for the default, so a
// layer that was never touched reads as linked, expanded and not document alpha. The keys are
// shared by getter and setter, so changing one orphans entries already stored under it.
constexpr const char* kMaskLinkedKey = "kestro.mask_linked";
constexpr const char* kDocumentAlphaKey = "kestro.document_alpha";
constexpr const char* kGroupExpandedKey = "kestro.layer_group_expanded";
constexpr const char* kTextKey = "kestro.text";
constexpr const char* kPsdRecordFlagsKey = "kestro.psd.layer_flags";

// A missing key and a different text both give false. Callers choose the default by the text they
// test: negating a match on "false" defaults to true, matching "true" defaults to false.
bool value_is(const Layer& layer, const char* key, const char* text) {
  const auto it = layer.metadata().find(key);
  return it != layer.metadata().end() && it->second == text;
}

}  // namespace

bool layer_mask_linked(const Layer& layer) { return !value_is(layer, kMaskLinkedKey, "false"); }

void set_layer_mask_linked(Layer& layer, bool linked) {
  LayerMetadata& metadata = layer.metadata();
  if (linked) {
    metadata.erase(kMaskLinkedKey);
  } else {
    metadata[kMaskLinkedKey] = "false";
  }
}

bool layer_mask_is_document_alpha(const Layer& layer) {
  return value_is(layer, kDocumentAlphaKey, "true");
}

void set_layer_mask_is_document_alpha(Layer& layer, bool document_alpha) {
  LayerMetadata& metadata = layer.metadata();
  if (document_alpha) {
    metadata[kDocumentAlphaKey] = "true";
  } else {
    metadata.erase(kDocumentAlphaKey);
  }
}

bool layer_group_expanded(const Layer& layer) {
  return !value_is(layer, kGroupExpandedKey, "false");
}

void set_layer_group_expanded(Layer& layer, bool expanded) {
  layer.metadata()[kGroupExpandedKey] = expanded ? "true" : "false";
}

bool layer_is_text(const Layer& layer) { return layer.metadata().count(kTextKey) != 0; }

std::optional<std::uint8_t> layer_psd_record_flags(const Layer& layer) {
  const auto it = layer.metadata().find(kPsdRecordFlagsKey);
  if (it == layer.metadata().end()) return std::nullopt;
  std::size_t pos = 0;
  const std::optional<std::int64_t> value = read_integer_text(it->second, pos);
  // Text left over after the number is refused, and the range is tested before the cast, which
  // would turn 256 into 0.
  if (!value || pos != it->second.size() || *value < 0 || *value > 255) return std::nullopt;
  // Cleared here too, because the entry may hold text the setter did not write: "18" reads as 16.
  return static_cast<std::uint8_t>(*value & ~kPsdRecordHiddenFlag);
}

void set_layer_psd_record_flags(Layer& layer, std::uint8_t flags) {
  std::string text;
  // Flags 0x12 are stored as "16".
  append_integer_text(text, flags & ~kPsdRecordHiddenFlag);
  layer.metadata()[kPsdRecordFlagsKey] = std::move(text);
}

}  // namespace kestro
