// Per-layer flags stored in layer metadata.
#include "model/layer_flags.h"

namespace kestro {
namespace {

constexpr const char* kMaskLinkedKey = "kestro.mask_linked";
constexpr const char* kDocumentAlphaKey = "kestro.document_alpha";
constexpr const char* kGroupExpandedKey = "kestro.layer_group_expanded";
constexpr const char* kTextKey = "kestro.text";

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

}  // namespace kestro
