// Checking the unchecked shape layers of an editor's states when a command first depends on
// the answer, and sharing each check with every state that holds the layer.
#include "editor/unchecked_shapes.h"

#include <algorithm>
#include <cstdint>
#include <unordered_set>
#include <utility>
#include <vector>

#include "compositor/shape_rasters_in_renders.h"
#include "psd/document/vector_layer_finalizing.h"

namespace kestro {
namespace {

using ShapeParts = std::unordered_set<const VectorShapeContent*>;

bool unchecked(const Layer& layer) {
  return layer.vector_shape() != nullptr && psd::shape_drawing_unchecked(layer);
}

void collect_unchecked(const std::vector<Layer>& layers, std::vector<const Layer*>& out) {
  for (const Layer& layer : layers) {
    collect_unchecked(layer.children(), out);
    if (unchecked(layer)) out.push_back(&layer);
  }
}

// What the check of a layer reads of it (the effects reference point of a linked pattern
// is among its tagged blocks); the document's canvas and patterns aside.
bool same_check_inputs(const Layer& a, const Layer& b) {
  return a.vector_shape() == b.vector_shape() && a.pixel_revision() == b.pixel_revision() &&
         a.bounds() == b.bounds() && a.kind() == b.kind() &&
         a.unknown_psd_blocks() == b.unknown_psd_blocks();
}

bool same_patterns(const PatternStore& a, const PatternStore& b) {
  return std::equal(a.resources.begin(), a.resources.end(), b.resources.begin(), b.resources.end(),
                    [](const PatternResource& x, const PatternResource& y) {
                      return x.id == y.id && x.placeholder == y.placeholder &&
                             x.tile.storage_identity() == y.tile.storage_identity() &&
                             x.tile.width() == y.tile.width() && x.tile.height() == y.tile.height() &&
                             x.tile.format() == y.tile.format();
                    });
}

// The shape parts of the unchecked layers of `before` whose check an op that made `after`
// from it could have changed: those it changed or removed (every copy of one included),
// and all of them when the canvas or the patterns changed or an unchecked layer of a new id
// stands in `after` with a shape part no unchecked layer of `before` holds.
ShapeParts changed_unchecked(const Document& before, const Document& after) {
  std::vector<const Layer*> was;
  collect_unchecked(before.layers(), was);
  ShapeParts changed;
  if (was.empty()) return changed;
  const auto all = [&was] {
    ShapeParts parts;
    for (const Layer* layer : was) parts.insert(layer->vector_shape().get());
    return parts;
  };
  if (before.width() != after.width() || before.height() != after.height() ||
      !same_patterns(before.metadata().patterns, after.metadata().patterns)) {
    return all();
  }
  std::unordered_map<std::uint64_t, const Layer*> by_id;
  std::unordered_map<const VectorShapeContent*, const Layer*> by_part;
  for (const Layer* layer : was) {
    by_id.emplace(layer->id(), layer);
    by_part.emplace(layer->vector_shape().get(), layer);
  }
  std::vector<const Layer*> now;
  collect_unchecked(after.layers(), now);
  std::unordered_set<std::uint64_t> kept;
  for (const Layer* layer : now) {
    const auto same_id = by_id.find(layer->id());
    if (same_id != by_id.end()) {
      if (same_check_inputs(*same_id->second, *layer)) {
        kept.insert(layer->id());
      } else {
        changed.insert(same_id->second->vector_shape().get());
      }
      continue;
    }
    // A copy under another id is as good as its source while it reads the same.
    const auto same_part = by_part.find(layer->vector_shape().get());
    if (same_part == by_part.end()) return all();
    if (!same_check_inputs(*same_part->second, *layer)) changed.insert(same_part->first);
  }
  for (const Layer* layer : was) {
    if (kept.count(layer->id()) == 0) changed.insert(layer->vector_shape().get());
  }
  return changed;
}

struct Checking {
  Rect canvas;
  const PatternStore* patterns;
  SettledShapes& settled;

  void settle(Layer& layer) const {
    const VectorShapeContent* part = layer.vector_shape().get();
    const auto found = settled.find(part);
    if (found != settled.end()) {
      psd::copy_shape_drawing_check(found->second, layer);
      return;
    }
    psd::settle_shape_drawing(layer, canvas, patterns);
    settled.emplace(part, layer);
  }

  void settle_parts(std::vector<Layer>& layers, const ShapeParts& parts) const {
    for (Layer& layer : layers) {
      if (!std::as_const(layer).children().empty()) settle_parts(layer.children(), parts);
      if (unchecked(layer) && parts.count(layer.vector_shape().get()) != 0) settle(layer);
    }
  }

  void settle_drawn_apart(std::vector<Layer>& layers) const {
    for (std::size_t i = 0; i < layers.size(); ++i) {
      if (!std::as_const(layers[i]).children().empty()) settle_drawn_apart(layers[i].children());
      if (unchecked(layers[i]) && renders_may_draw_shape_apart(layers, i)) settle(layers[i]);
    }
  }
};

Checking checking(Document& document, SettledShapes& settled) {
  return Checking{Rect::from_size(document.width(), document.height()),
                  &document.metadata().patterns, settled};
}

void share_into(std::vector<Layer>& layers, const SettledShapes& settled) {
  for (Layer& layer : layers) {
    if (!std::as_const(layer).children().empty()) share_into(layer.children(), settled);
    if (!unchecked(layer)) continue;
    const auto found = settled.find(layer.vector_shape().get());
    if (found != settled.end()) psd::copy_shape_drawing_check(found->second, layer);
  }
}

bool holds_unchecked(const std::vector<Layer>& layers) {
  return std::any_of(layers.begin(), layers.end(), [](const Layer& layer) {
    return unchecked(layer) || holds_unchecked(layer.children());
  });
}

}  // namespace

void run_checking_shapes(State& state, const std::function<void(State&)>& op, SettledShapes& settled) {
  if (holds_unchecked(state.document.layers())) {
    // An op that renders the document (a merge, a wand on the image) sees what a render sees.
    checking(state.document, settled).settle_drawn_apart(state.document.layers());
    State before = state;
    for (;;) {
      op(state);
      const ShapeParts changed = changed_unchecked(before.document, state.document);
      if (changed.empty()) break;
      // Each round checks at least one more layer, so the rounds end.
      state = before;
      checking(state.document, settled).settle_parts(state.document.layers(), changed);
      before = state;
    }
  } else {
    op(state);
  }
  if (holds_unchecked(state.document.layers())) {
    checking(state.document, settled).settle_drawn_apart(state.document.layers());
  }
}

void check_shapes_drawn_apart(Editor& editor) {
  SettledShapes settled;
  for (State* state : {&editor.current, editor.pending ? &editor.pending->base : nullptr}) {
    if (state != nullptr && holds_unchecked(state->document.layers())) {
      checking(state->document, settled).settle_drawn_apart(state->document.layers());
    }
  }
  share_settled_shapes(editor, settled);
}

void share_settled_shapes(Editor& editor, const SettledShapes& settled) {
  if (settled.empty()) return;
  share_into(editor.current.document.layers(), settled);
  for (State& state : editor.undo) share_into(state.document.layers(), settled);
  for (State& state : editor.redo) share_into(state.document.layers(), settled);
  if (editor.pending) share_into(editor.pending->base.document.layers(), settled);
}

}  // namespace kestro
