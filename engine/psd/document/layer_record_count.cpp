// Counting the layer records of a layered write without making it.
#include "psd/document/layer_record_count.h"

#include <vector>

#include "model/vector_layer.h"
#include "vector/compound_vector_groups.h"
#include "vector/open_path_strokes.h"
#include "vector/vector_compound.h"

namespace kestro::psd {
namespace {

struct RecordTally {
  std::size_t total = 0;
  std::size_t stop_above = 0;
  bool passed() const { return total > stop_above; }
};

void tally_records(const std::vector<Layer>& layers, RecordTally& tally);

// A layer's records, as the writer's copy of the document holds it: compound vector layers
// expanded first, then every layer with open subpaths to stroke (a part of a compound layer
// included) split.
void tally_layer(const Layer& layer, RecordTally& tally) {
  // Only a layer with vector content is ever expanded; the others cost a pointer test.
  if (layer.vector_shape() != nullptr && layer_is_vector_shape(layer)) {
    if (layer_is_compound_vector(layer)) {
      const Layer group = expand_compound_vector_layer(layer);
      tally_layer(group, tally);
      return;
    }
    if (const std::size_t split = open_path_stroke_records(layer)) {
      tally.total += split;
      return;
    }
  }
  if (layer.kind() != LayerKind::group) {
    ++tally.total;
    return;
  }
  tally.total += 2;
  tally_records(layer.children(), tally);
}

void tally_records(const std::vector<Layer>& layers, RecordTally& tally) {
  for (const Layer& layer : layers) {
    if (tally.passed()) return;
    tally_layer(layer, tally);
  }
}

}  // namespace

std::size_t layered_record_count(const Document& document, std::size_t stop_above) {
  if (document.layers().empty()) return 1;
  RecordTally tally{0, stop_above};
  tally_records(document.layers(), tally);
  return tally.total;
}

}  // namespace kestro::psd
