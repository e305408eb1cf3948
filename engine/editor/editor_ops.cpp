// The editor's op table. Adding an op is one row here and a handler in a file of its own;
// an editing op still to be built keeps its row with "to_build" and answers as unknown.
#include "editor/editor_ops.h"

#include <array>

#include "editor/adjustment_commands.h"
#include "editor/brush_work.h"
#include "editor/canvas_commands.h"
#include "editor/command_protocol.h"
#include "editor/filter_command.h"
#include "editor/flip_command.h"
#include "editor/layer_commands.h"
#include "editor/layer_scaling.h"
#include "editor/layer_transform_command.h"
#include "editor/magic_wand.h"
#include "editor/mask_commands.h"
#include "editor/merge_down_command.h"
#include "editor/paint_commands.h"
#include "editor/pixel_commands.h"
#include "editor/pending_edits.h"
#include "editor/rasterize_command.h"
#include "editor/retouch_commands.h"
#include "editor/selection_commands.h"
#include "editor/smart_object_commands.h"
#include "editor/text_commands.h"

namespace kestro {
namespace {

enum Target : bool { kNoTarget = false, kTargetLayer = true };
enum Preview : bool { kNoPreview = false, kPreview = true };
enum SelectionGate : bool { kAnySelection = false, kNonEmptySelection = true };
enum Advertised : bool { kUnlisted = false, kListed = true };
constexpr LockGate kNoLockGate = LockGate::none;
constexpr LockGate kFullLockGate = LockGate::fully_locked;

// An editing op without a target layer.
constexpr EditorOp untargeted(std::string_view name, StateHandler handler,
                              Preview preview = kNoPreview) {
  return {.name = name, .route = OpRoute::editing, .on_state = handler, .previewable = preview};
}

// An editing op on the target layer.
constexpr EditorOp targeted(std::string_view name, LayerHandler handler, LockGate lock,
                            Preview preview = kNoPreview,
                            SelectionGate selection = kAnySelection) {
  return {.name = name,
          .route = OpRoute::editing,
          .on_layer = handler,
          .targets_layer = true,
          .lock = lock,
          .previewable = preview,
          .refused_on_empty_selection = selection};
}

// A brush op: on the target layer, previewable, refused on an empty selection, with its
// work measured before it runs.
constexpr EditorOp brush(std::string_view name, LayerHandler handler, WorkMeasure work) {
  EditorOp op = targeted(name, handler, LockGate::fully_locked, kPreview, kNonEmptySelection);
  op.brush_work = work;
  return op;
}

// An editing op that is not built yet, with the rules it will have (no row needs it now).
[[maybe_unused]] constexpr EditorOp to_build(std::string_view name, Target target,
                                             LockGate lock, Preview preview,
                                             SelectionGate selection) {
  return {.name = name,
          .route = OpRoute::editing,
          .targets_layer = target,
          .lock = lock,
          .previewable = preview,
          .refused_on_empty_selection = selection};
}

// The row with its follower through a batch's sizes.
constexpr EditorOp sized(EditorOp op, SizeFollower follower) {
  op.follow_sizes = follower;
  return op;
}
// The ops that leave every pixel layer where it is, at its size and format, and remove none.
constexpr SizeFollower kKeepsLayers = keeps_layer_sizes;

constexpr EditorOp editor_op(std::string_view name, OpRoute route, EditorHandler handler,
                             Advertised advertised = kListed) {
  return {.name = name, .route = route, .on_editor = handler, .advertised = advertised};
}

// A pixel hand-over op.
constexpr EditorOp pixel_op(std::string_view name, PixelHandler handler) {
  return {.name = name, .route = OpRoute::pixels, .on_pixels = handler};
}

// An op carried out outside the command dispatch (pixels hand-over, host features).
constexpr EditorOp elsewhere(std::string_view name, OpRoute route) {
  return {.name = name, .route = route};
}

constexpr OpRoute kProtocol = OpRoute::protocol;
constexpr OpRoute kInteractive = OpRoute::interactive_edit;
constexpr OpRoute kHost = OpRoute::host;

// clang-format off
constexpr std::array kOps = {
    editor_op("select_layer", kProtocol, select_layer_command),
    sized(untargeted("add_layer", add_layer_command), add_layer_sizes),
    sized(untargeted("add_group", add_group_command), kKeepsLayers),
    targeted("delete_layer", delete_layer_command, kFullLockGate),
    targeted("duplicate_layer", duplicate_layer_command, kNoLockGate),
    targeted("rename_layer", rename_layer_command, kFullLockGate),
    sized(targeted("set_visible", set_visible_command, kNoLockGate, kPreview), kKeepsLayers),
    sized(targeted("set_opacity", set_opacity_command, kFullLockGate, kPreview), kKeepsLayers),
    sized(targeted("set_blend_mode", set_blend_mode_command, kFullLockGate, kPreview), kKeepsLayers),
    sized(targeted("set_clipping", set_clipping_command, kFullLockGate), kKeepsLayers),
    sized(targeted("set_locked", set_locked_command, kNoLockGate), kKeepsLayers),
    targeted("move_layer", move_layer_command, kFullLockGate, kPreview),
    sized(targeted("reorder_layer", reorder_layer_command, kFullLockGate), kKeepsLayers),
    sized(targeted("move_to_group", move_to_group_command, kFullLockGate), kKeepsLayers),
    targeted("ungroup_layer", ungroup_layer_command, kFullLockGate),
    sized(targeted("add_mask", add_mask_command, kFullLockGate), kKeepsLayers),
    sized(targeted("remove_mask", remove_mask_command, kFullLockGate), kKeepsLayers),
    sized(targeted("invert_mask", invert_mask_command, kFullLockGate), kKeepsLayers),
    sized(targeted("set_mask_enabled", set_mask_enabled_command, kFullLockGate), kKeepsLayers),
    sized(untargeted("set_selection", set_selection_command), kKeepsLayers),
    sized(untargeted("set_ellipse_selection", set_ellipse_selection_command), kKeepsLayers),
    sized(untargeted("set_lasso_selection", set_lasso_selection_command), kKeepsLayers),
    sized(untargeted("clear_selection", clear_selection_command), kKeepsLayers),
    sized(untargeted("select_all", select_all_command), kKeepsLayers),
    sized(untargeted("invert_selection", invert_selection_command), kKeepsLayers),
    // "wand" finds its sampled layer itself, without a lock test.
    sized(untargeted("wand", wand_command), kKeepsLayers),
    // "stroke" paints a layer mask when its "target" is "mask".
    brush("stroke", stroke_command, stroke_work),
    elsewhere("paint_mask", kHost),
    brush("clone", clone_command, retouch_work),
    brush("heal", heal_command, retouch_work),
    targeted("filter", apply_filter, kFullLockGate, kPreview, kNonEmptySelection),
    targeted("fill", fill_command, kFullLockGate, kPreview, kNonEmptySelection),
    targeted("clear_pixels", clear_pixels_command, kFullLockGate, kPreview, kNonEmptySelection),
    targeted("shape", shape_command, kFullLockGate, kPreview, kNonEmptySelection),
    sized(untargeted("crop", crop_command, kPreview), crop_sizes),
    sized(untargeted("resize", resize_command, kPreview), resize_sizes),
    sized(untargeted("rotate", rotate_command, kPreview), rotate_sizes),
    targeted("flip_layer", flip_layer_command, kFullLockGate, kPreview),
    targeted("scale_layer", scale_layer_command, kFullLockGate, kPreview),
    targeted("transform_layer", transform_layer_command, kFullLockGate, kPreview),
    sized(targeted("adjust", adjust_command, kFullLockGate, kPreview, kNonEmptySelection), kKeepsLayers),
    sized(untargeted("add_adjustment", add_adjustment_command, kPreview), kKeepsLayers),
    sized(targeted("set_adjustment", set_adjustment_command, kFullLockGate, kPreview), kKeepsLayers),
    targeted("rasterize_layer", rasterize_layer_command, kFullLockGate),
    targeted("merge_down", merge_down_command, kFullLockGate),
    pixel_op("add_image", add_image),
    pixel_op("place_image", place_image),
    pixel_op("set_layer_pixels", set_layer_pixels),
    pixel_op("set_text", write_text),
    pixel_op("put_mask", put_mask),
    targeted("convert_smart_object", convert_smart_object_command, kFullLockGate),
    pixel_op("replace_smart_object", replace_smart_object),
    editor_op("undo", kProtocol, undo_command),
    editor_op("redo", kProtocol, redo_command),
    editor_op("set_saved", kProtocol, set_saved_command),
    editor_op("mark_dirty", kProtocol, mark_dirty_command),
    editor_op("begin_edit", kInteractive, begin_edit),
    editor_op("commit_edit", kInteractive, commit_edit),
    editor_op("cancel_edit", kInteractive, cancel_edit),
    elsewhere("psd_import", kHost),
    elsewhere("psd_export", kHost),
    elsewhere("psb_export", kHost),
    elsewhere("render_rgba", kHost),
    editor_op("batch", kProtocol, batch_command, kUnlisted),
    editor_op("reset_history", kProtocol, reset_history_command, kUnlisted),
};
// clang-format on

// Only editing ops take a target, a lock gate, a preview, the selection gate, a brush measure
// or a size follower; only the dispatch function's ops go unlisted; no name repeats. (The
// row helpers set the handler of each route.)
constexpr bool table_is_consistent() {
  for (std::size_t i = 0; i < kOps.size(); ++i) {
    const EditorOp& op = kOps[i];
    if (op.route != OpRoute::editing &&
        (op.targets_layer || op.lock != LockGate::none || op.previewable ||
         op.refused_on_empty_selection || op.brush_work != nullptr || op.follow_sizes != nullptr)) {
      return false;
    }
    if (!op.targets_layer && op.lock != LockGate::none) return false;
    if (!op.advertised && op.route != OpRoute::protocol) return false;
    for (std::size_t j = 0; j < i; ++j) {
      if (kOps[j].name == op.name) return false;
    }
  }
  return true;
}
static_assert(table_is_consistent(), "an op row contradicts its route, or a name repeats");

}  // namespace

std::span<const EditorOp> editor_ops() { return kOps; }

const EditorOp* find_editor_op(std::string_view name) {
  for (const EditorOp& op : kOps) {
    if (op.name == name) return &op;
  }
  return nullptr;
}

}  // namespace kestro
