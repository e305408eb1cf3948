// Tests of the gates read from the op table: which ops a batch takes, which ones preview,
// which ones an empty selection refuses, and that ops carried out elsewhere never run as
// editing ops.
#include "editor/editor_ops.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include <nlohmann/json.hpp>

#include "editor/command_preview.h"
#include "editor_test_support.h"

namespace kestro {
namespace {

using test::must;
using test::run_json;

const std::set<std::string> kBatchOps = {
    "add_layer", "add_group", "delete_layer", "duplicate_layer", "rename_layer",
    "set_visible", "set_opacity", "set_blend_mode", "set_clipping", "set_locked",
    "move_layer", "reorder_layer", "move_to_group", "ungroup_layer", "add_mask",
    "remove_mask", "invert_mask", "set_mask_enabled", "set_selection",
    "set_ellipse_selection", "set_lasso_selection", "clear_selection", "select_all",
    "invert_selection", "wand", "stroke", "clone", "heal", "filter", "fill", "clear_pixels",
    "shape", "crop", "resize", "rotate", "flip_layer", "scale_layer", "transform_layer",
    "adjust", "add_adjustment", "set_adjustment", "rasterize_layer", "merge_down",
    "convert_smart_object"};

const std::set<std::string> kPreviewOps = {
    "move_layer", "transform_layer", "scale_layer", "stroke", "clone",
    "heal", "shape", "fill", "clear_pixels", "adjust",
    "add_adjustment", "filter", "set_opacity", "set_visible", "set_blend_mode",
    "set_adjustment", "flip_layer", "crop", "resize", "rotate"};

const std::set<std::string> kRefusedOnEmptySelection = {
    "stroke", "clone", "heal", "filter", "fill", "clear_pixels", "shape", "adjust"};

TEST(EditorOps, BatchesAndPreviewsTakeTheirOpsOnly) {
  auto editor = new_canvas_editor(4, 4);
  json names = snapshot(*editor)["capabilities"];
  for (const char* unlisted : {"batch", "reset_history", "paint"}) names.push_back(unlisted);
  for (const json& name_json : names) {
    const std::string name = name_json.get<std::string>();
    SCOPED_TRACE(name);
    const std::string error =
        run_json(*editor, {{"op", "batch"}, {"commands", {{{"op", name}, {"layerId", "999"}}}}});
    EXPECT_EQ(error == "此命令不能加入批量编辑：" + name, !kBatchOps.contains(name)) << error;
    EXPECT_EQ(preview_allows(name), kPreviewOps.contains(name));
  }
}

TEST(EditorOps, EmptySelectionRefusesThePaintingOpsOnly) {
  for (const std::string& name : kBatchOps) {
    SCOPED_TRACE(name);
    auto editor = new_canvas_editor(4, 4);
    must(*editor, R"({"op":"invert_selection"})");  // nothing left selected
    const std::string error = run_json(*editor, {{"op", name}});
    EXPECT_EQ(error == "选区为空，当前操作不会产生效果。", kRefusedOnEmptySelection.contains(name))
        << error;
  }
}

// Dispatched, a pixel op says it comes with an image whatever the target; an op the host
// reaches another way answers as an unknown editing op, after the target's gates.
TEST(EditorOps, OpsCarriedOutElsewhereAnswerByTheirRoute) {
  for (const EditorOp& op : editor_ops()) {
    if (op.route != OpRoute::pixels && op.route != OpRoute::host) continue;
    const std::string name(op.name);
    SCOPED_TRACE(name);
    auto editor = new_canvas_editor(4, 4);
    const bool pixels = op.route == OpRoute::pixels;
    const std::string answer = pixels ? "此命令需要随图像通过 dazo_editor_put_pixels 发送：" + name
                                      : "未实现的编辑命令：" + name;
    EXPECT_EQ(run_json(*editor, {{"op", name}}), answer);
    must(*editor, R"({"op":"set_locked","locked":true})");
    EXPECT_EQ(run_json(*editor, {{"op", name}}), pixels ? answer : "图层已锁定。");
  }
}

}  // namespace
}  // namespace kestro
