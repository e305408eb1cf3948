// Tests of the history limits: thirty states a stack and 256 MiB held only by history.
#include "editor/history.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "editor_test_support.h"

namespace kestro {
namespace {

using test::must;
using test::run;

TEST(History, ThirtyOneEditsKeepThirtyUndoStates) {
  auto editor = new_canvas_editor(4, 4);
  for (int i = 0; i < 31; ++i) must(*editor, R"({"op":"add_group"})");
  EXPECT_EQ(editor->undo.size(), 30u);
  for (int i = 0; i < 30; ++i) must(*editor, R"({"op":"undo"})");
  // The first edit can no longer be undone.
  EXPECT_EQ(editor->current.document.layers().size(), 2u);
  EXPECT_EQ(run(*editor, R"({"op":"undo"})"), "没有可撤销/重做的操作。");
  EXPECT_EQ(editor->redo.size(), 30u);
}

TEST(History, BudgetDropsTheOldestStatesFirst) {
  // 4096 x 4096 rgba8 layers of 64 MiB each; deleting them leaves their storage to history.
  auto editor = new_canvas_editor(4096, 4096);
  for (int i = 0; i < 5; ++i) must(*editor, R"({"op":"add_layer"})");
  for (int i = 0; i < 4; ++i) must(*editor, R"({"op":"delete_layer"})");
  // Four deleted layers: exactly 256 MiB, still within the budget.
  EXPECT_EQ(history_only_bytes(*editor), kHistoryBudgetBytes);
  EXPECT_EQ(editor->undo.size(), 9u);
  must(*editor, R"({"op":"delete_layer"})");
  // 320 MiB: the states up to the one holding all five layers go, oldest first.
  EXPECT_EQ(editor->undo.size(), 4u);
  EXPECT_EQ(history_only_bytes(*editor), kHistoryBudgetBytes);
  for (int i = 0; i < 4; ++i) must(*editor, R"({"op":"undo"})");
  EXPECT_EQ(editor->current.document.layers().size(), 5u);
}

TEST(History, SharedStorageCountsOnceAndMetadataCountsPerState) {
  Editor editor;
  const PixelBuffer live(16, 16, PixelFormat::rgba8());      // 1024 bytes, also current
  const PixelBuffer history(8, 8, PixelFormat::rgba8());     // 256 bytes, history only
  const auto source = std::make_shared<const std::vector<std::uint8_t>>(100, 1);
  editor.current.document.metadata().patterns.resources.push_back({"p", "p", live, 0});

  State old;
  old.document.metadata().patterns.resources.push_back({"p", "p", live, 0});
  old.document.metadata().patterns.resources.push_back({"q", "q", history, 0});
  SmartObjectLinkBlock block;
  block.sources.push_back({});
  block.sources.back().data = source;
  old.document.metadata().smart_objects.blocks.push_back(block);
  Layer layer(1, "L", PixelBuffer(2, 2, PixelFormat::rgba8()));  // 16 bytes
  layer.metadata()["key"] = "value";                               // 8 bytes
  layer.unknown_psd_blocks().push_back({"lyid", {0, 0, 0, 1}, false, -1});  // 4 bytes
  old.document.layers().push_back(layer);
  editor.undo.push_back(old);
  editor.redo.push_back(old);

  // Pixels and store payloads once (256 + 100 + 16), metadata for each state (2 x 12).
  EXPECT_EQ(history_only_bytes(editor), 256u + 100u + 16u + 2u * 12u);
}

TEST(History, SelectionCoverageCountsLikePixels) {
  // 4096 x 4096 ellipses: a coverage plane of 16 MiB each, on a 64 MiB canvas layer.
  auto editor = new_canvas_editor(4096, 4096);
  const char* ellipse = R"({"op":"set_ellipse_selection"})";
  must(*editor, ellipse);
  EXPECT_EQ(history_only_bytes(*editor), 0u);  // the only coverage is the current one
  must(*editor, ellipse);
  EXPECT_EQ(history_only_bytes(*editor), 16u << 20);
  // An undo state that shares the current coverage costs nothing more.
  State copy = editor->current;
  editor->undo.push_back(copy);
  EXPECT_EQ(history_only_bytes(*editor), 16u << 20);
  // Sixteen more: 17 old planes are over 256 MiB, so the oldest states go (the first two).
  for (int i = 0; i < 16; ++i) must(*editor, ellipse);
  EXPECT_EQ(history_only_bytes(*editor), kHistoryBudgetBytes);
  EXPECT_EQ(editor->undo.size(), 17u);
}

}  // namespace
}  // namespace kestro
