// Collecting the pattern ids and pattern resources that layers use.
#include "model/pattern_references.h"

#include <algorithm>

#include "model/vector_shape_content.h"

namespace kestro {
namespace {

// Gathers pattern ids from a layer's style and then its vector shape into the caller's list, and
// turns such ids into copies of store resources. Each id passes through `add_id`, whose linear
// search drops empty ids and repeats while keeping the order first met. The resource collector
// then recurses into child layers, with `out` as the shared state that stops a pattern being
// copied twice.
void add_id(const std::string& id, std::vector<std::string>& ids) {
  if (!id.empty() && std::find(ids.begin(), ids.end(), id) == ids.end()) ids.push_back(id);
}

}  // namespace

void collect_referenced_pattern_ids(const LayerStyle& style, std::vector<std::string>& ids) {
  for (const LayerPatternOverlay& overlay : style.pattern_overlays) add_id(overlay.pattern_id, ids);
  for (const LayerBevelEmboss& bevel : style.bevels) add_id(bevel.texture.pattern_id, ids);
  for (const LayerStroke& stroke : style.strokes) {
    // The id counts only while the stroke fills with a pattern.
    if (stroke.pattern_fill) add_id(stroke.pattern.pattern_id, ids);
  }
}

void collect_referenced_pattern_ids(const Layer& layer, std::vector<std::string>& ids) {
  collect_referenced_pattern_ids(layer.layer_style(), ids);
  if (const VectorShapeContent* shape = layer.vector_shape().get()) {
    if (shape->fill.kind == VectorFillKind::pattern) add_id(shape->fill.pattern_id, ids);
    if (shape->stroke.content.kind == VectorFillKind::pattern) {
      add_id(shape->stroke.content.pattern_id, ids);
    }
  }
}

void collect_referenced_pattern_resources(const Layer& layer, const PatternStore& store,
                                          std::vector<PatternResource>& out) {
  std::vector<std::string> ids;
  collect_referenced_pattern_ids(layer, ids);
  for (const std::string& id : ids) {
    const PatternResource* resource = store.find(id);
    // `ids` starts afresh for each layer, so a pattern already met in a parent or sibling is
    // caught only here.
    const bool held = std::any_of(out.begin(), out.end(),
                                  [&id](const PatternResource& r) { return r.id == id; });
    if (resource != nullptr && !held) out.push_back(*resource);
  }
  for (const Layer& child : layer.children()) {
    collect_referenced_pattern_resources(child, store, out);
  }
}

}  // namespace kestro
