// Building the snapshot JSON.
#include "editor/snapshot.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "color/adjustment_layer_metadata.h"
#include "editor/blend_modes.h"
#include "editor/editor_ops.h"
#include "editor/history.h"
#include "editor/selection_outline.h"
#include "editor/size_limits.h"
#include "editor/smart_object_predicates.h"
#include "model/layer_flags.h"
#include "model/layer_locks.h"
#include "model/number_text.h"
#include "model/smart_object_layer.h"
#include "model/smart_object_placement.h"
#include "psd/adjustments/kept_adjustment_layers.h"
#include "psd/text/text_engine_inputs.h"
#include "psd/text/text_place.h"
#include "vector/shape_place.h"

namespace kestro {
namespace {

// The advertised ops of the op table, in its order.
const std::vector<std::string>& capabilities() {
  // Built on the first call and kept for the life of the process, so the op table is read once and
  // the returned reference stays valid.
  static const std::vector<std::string> list = [] {
    std::vector<std::string> names;
    for (const EditorOp& op : editor_ops()) {
      if (op.advertised) names.emplace_back(op.name);
    }
    return names;
  }();
  return list;
}

// What an open interactive edit accepts: closing it, the host's renders and writes, live
// steps on its target, and the placed image of a placement.
json pending_capabilities(const PendingEdit& edit) {
  json list = {"commit_edit", "cancel_edit", "render_rgba", "psd_export", "psb_export"};
  // An edit without a target has no layer to step, so moving and transforming are not offered.
  if (edit.target) {
    list.push_back("move_layer");
    list.push_back("transform_layer");
  }
  if (edit.kind == "placement") list.push_back("place_image");
  return list;
}

// Ids travel as decimal text because a reader that keeps JSON numbers as doubles rounds above
// 2^53: 9007199254740993 would come back as 9007199254740992. An absent id becomes null, not an
// empty string.
json id_text(const std::optional<std::uint64_t>& id) {
  return id ? json(std::to_string(*id)) : json(nullptr);
}

// The first match wins, so the order matters: a text layer that also carries a vector shape is
// reported as "text", and "pixel" is what remains when no other test holds.
std::string layer_type(const Layer& layer) {
  if (layer.kind() == LayerKind::group) return "group";
  if (layer_is_text(layer)) return "text";
  if (layer_is_smart_object(layer)) return "smartObject";
  if (psd::adjustment_layer(layer)) return "adjustment";
  if (layer.vector_shape()) return "vector";
  return "pixel";
}

// The first paragraph's alignment and automatic-leading factor as the file is written, in
// the form and range "set_text" takes them: the text engine's justification (0 left, 1 right,
// 2 centre, 3 to 6 justified with the last line left, right, centred or justified), so that
// a host sending the model back keeps it; a factor within 0.1..5. 0 and 1.2, the command's
// defaults, without paragraphs.
struct ParagraphModel {
  int alignment = 0;
  double auto_leading = 1.2;
};

ParagraphModel paragraph_model(const Layer& layer) {
  ParagraphModel model;
  const std::optional<psd::TextEngineInputs> inputs =
      psd::text_engine_inputs_for_layer(layer, layer.bounds());
  if (!inputs || inputs->paragraph_runs.empty()) return model;
  const psd::PsdTextParagraphRun& first = inputs->paragraph_runs.front();
  model.alignment = std::clamp(first.justification, 0, psd::kMaxParagraphJustification);
  // The finite test is needed because clamping passes NaN through, and JSON has no NaN. A factor
  // of 7.5 becomes 5, 0.05 becomes 0.1, and NaN or infinity leaves 1.2.
  if (std::isfinite(first.auto_leading)) model.auto_leading = std::clamp(first.auto_leading, 0.1, 5.0);
  return model;
}

json text_json(const Layer& layer) {
  const ParagraphModel paragraph = paragraph_model(layer);
  // Values come from the layer's "kestro.text" metadata, with fallbacks for missing keys; the
  // flags hold only for the exact text "true". "imported" depends on a non-empty source block
  // entry, which write_text erases with the other text keys, so a layer stops being imported once
  // "set_text" has run on it.
  return {
      {"alignment", paragraph.alignment},
      {"autoLeading", paragraph.auto_leading},
      {"baseline", meta_number(layer, "kestro.text.first_baseline", psd::text_first_baseline(layer))},
      {"bold", meta(layer, "kestro.text.bold", "") == "true"},
      {"color", meta(layer, "kestro.text.color", "#000000")},
      {"fontFamily", meta(layer, "kestro.text.font", "sans-serif")},
      {"fontSize", meta_number(layer, "kestro.text.size", 36.0)},
      {"imported", !meta(layer, "kestro.text.source_block", "").empty()},
      {"italic", meta(layer, "kestro.text.italic", "") == "true"},
      {"text", meta(layer, "kestro.text", "")},
      {"textWidth", meta_number(layer, "kestro.text.box_width", double(layer.bounds().width))},
  };
}

json smart_object_json(const Document& document, const Layer& layer) {
  const SmartObjectSource* source =
      document.metadata().smart_objects.find(smart_object_source_uuid(layer));
  const bool embedded = source != nullptr && source->kind == 0;
  const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(layer);
  // The source size is read from the placement, so it is known even when the store lacks the
  // source, and 0 without a readable placement. "transformable" is the narrower answer: an
  // embedded, upright smart object with a raster mask can be replaceable but is not transformable.
  return {
      {"embedded", embedded},
      {"lockReason", smart_object_lock_reason(layer)},
      {"replaceable", embedded && simple_smart_object(layer)},
      {"sourceHeight", placement ? placement->height : 0.0},
      {"sourceId", smart_object_source_uuid(layer)},
      {"sourceWidth", placement ? placement->width : 0.0},
      {"transformable", resizable_smart_object(document, layer)},
  };
}

json layer_json(const Document& document, const Layer& layer, const std::string& parent_id) {
  const std::optional<LayerMask>& mask = layer.mask();
  // A text without pixels stands where its text is, a shape the engine drew where its outline is.
  const std::array<std::int32_t, 2> place = psd::layer_place(layer);
  // Size and position have separate origins: width and height come from the shape's place, or from
  // the bounds when it has none, while x and y come from layer_place.
  const std::optional<Rect> shape_place = vector_shape_place(layer);
  const Rect size = shape_place ? *shape_place : layer.bounds();
  // Adjustment layers of kinds the engine does not draw are kept and written back as read.
  const json adjustment_drawn =
      psd::adjustment_layer(layer) ? json(layer_is_adjustment(layer)) : json(nullptr);
  // "adjustmentDrawn" has three values: null for a layer that is no adjustment, false for one only
  // kept, true for one the engine draws. "maskEnabled" is false both for a disabled mask and for
  // no mask; "mask" tells them apart.
  return {
      {"adjustmentDrawn", adjustment_drawn},
      {"blendMode", blend_mode_name(layer.blend_mode())},
      {"clipping", layer.clipped()},
      {"height", size.height},
      {"id", std::to_string(layer.id())},
      {"locked", layer_is_effectively_locked(document.layers(), layer.id())},
      {"mask", mask.has_value()},
      {"maskEnabled", mask.has_value() && !mask->disabled},
      {"name", layer.name()},
      {"opacity", double(layer.opacity())},
      {"parentId", parent_id.empty() ? json(nullptr) : json(parent_id)},
      {"smartObject",
       layer_is_smart_object(layer) ? smart_object_json(document, layer) : json(nullptr)},
      {"text", layer_is_text(layer) ? text_json(layer) : json(nullptr)},
      {"type", layer_type(layer)},
      {"visible", layer.visible()},
      {"width", size.width},
      {"x", place[0]},
      {"y", place[1]},
  };
}

json selection_json(Selection& selection) {
  if (!selection.active) return nullptr;
  // Must run before the outline and its approximate flag are read below. It writes to the
  // selection, which is why the parameter is not const.
  update_selection_outline(selection);
  json loops = nullptr;
  // Null loops mean there is no outline to show, while an empty array means an outline without
  // loops.
  if (selection.outline) {
    loops = json::array();
    for (const std::vector<FitPoint>& loop : *selection.outline) {
      json points = json::array();
      for (const FitPoint& p : loop) points.push_back({{"x", p.x}, {"y", p.y}});
      loops.push_back(std::move(points));
    }
  }
  return {
      {"height", selection.bounds.height},
      {"outlineApproximate", selection.outline_approximate},
      {"outlineLoops", std::move(loops)},
      {"type", selection.kind},
      {"width", selection.bounds.width},
      {"x", selection.bounds.x},
      {"y", selection.bounds.y},
  };
}

json pending_json(const PendingEdit& edit) {
  // "baseDirty" describes the state before the edit began and "changed" the edit itself; snapshot
  // joins the two into its "dirty" flag.
  return {
      {"baseDirty", edit.base.revision != edit.base_saved_revision},
      {"baseRevision", edit.base.revision},
      {"changed", edit.changed},
      {"kind", edit.kind},
      {"layerId", id_text(edit.target)},
      {"token", edit.token},
  };
}

}  // namespace

// A key that is present with an empty value returns that empty value, not the fallback.
std::string meta(const Layer& layer, const char* key, std::string fallback) {
  const auto it = layer.metadata().find(key);
  return it == layer.metadata().end() ? fallback : it->second;
}

// An absent key and an empty value end alike, with no number to read. The end position is dropped,
// so "36 px" gives 36.
double meta_number(const Layer& layer, const char* key, double fallback) {
  const std::string text = meta(layer, key, "");
  std::size_t pos = 0;
  const std::optional<double> value = read_number_text(text, pos);
  return value && std::isfinite(*value) ? *value : fallback;
}

void layers_json(const Document& document, const std::vector<Layer>& layers,
                 const std::string& parent_id, json& out) {
  // A group 5 holding layer 6, followed by layer 7, gives 5, 6, 7 with parents null, "5", null.
  // The list is flat, so a host rebuilds the tree from the parent ids and the order.
  for (const Layer& layer : layers) {
    out.push_back(layer_json(document, layer, parent_id));
    layers_json(document, layer.children(), std::to_string(layer.id()), out);
  }
}

json snapshot(Editor& editor) {
  // Not const, because selection_json updates the outline cache in it. During an open edit the
  // layers and sizes below are those of this live state, not of the edit's base.
  State& current = editor.current;
  const Document& document = current.document;
  const std::optional<PendingEdit>& pending = editor.pending;

  // Starts as an array so that a document without layers gives [] and not null.
  json layers = json::array();
  layers_json(document, document.layers(), "", layers);
  json blend_names = json::array();
  for (const auto& entry : blend_modes()) blend_names.push_back(entry.first);
  // With an edit open, the base decides together with the edit's own flag: base 7 saved as 7 is
  // clean until the edit changes something. Otherwise the revisions are compared for inequality,
  // so a current 4 against a saved 5 is dirty too.
  const bool dirty = pending ? (pending->base.revision != pending->base_saved_revision ||
                                pending->changed)
                             : current.revision != editor.saved_revision;
  // While an edit is open, undo and redo read as unavailable even if their stacks hold states, and
  // the shorter list of pending capabilities replaces the full one.
  return {
      {"activeLayerId", id_text(document.active_layer_id())},
      {"bitDepth", 8},
      {"blendModes", std::move(blend_names)},
      {"canRedo", !pending && !editor.redo.empty()},
      {"canUndo", !pending && !editor.undo.empty()},
      {"capabilities", pending ? pending_capabilities(*pending) : json(capabilities())},
      {"dirty", dirty},
      {"hasEmbeddedProfile", !document.color_state().icc_profile.empty()},
      {"height", document.height()},
      {"layers", std::move(layers)},
      {"limits",
       {{"historyBytes", kHistoryBudgetBytes}, {"maxPixels", kMaxPixels}, {"maxSide", kMaxSide}}},
      {"pendingEdit", pending ? pending_json(*pending) : json(nullptr)},
      {"revision", current.revision},
      {"savedRevision", editor.saved_revision},
      {"selection", selection_json(current.selection)},
      {"warnings", current.warnings},
      {"width", document.width()},
      {"workingColorSpace", "RGB"},
  };
}

std::string snapshot_text(Editor& editor) {
  // The library's default handler throws on invalid UTF-8, which would lose the whole snapshot. An
  // indent of -1 keeps the text on one line and leaves the indent character unused.
  return snapshot(editor).dump(-1, ' ', /*ensure_ascii=*/false, json::error_handler_t::replace);
}

}  // namespace kestro
