// Tests of the command protocol: transactions, batches, undo and redo, saved status and
// layer selection.
#include "editor/command_protocol.h"

#include <gtest/gtest.h>

#include <string>

#include "editor_test_support.h"

namespace kestro {
namespace {

using test::must;
using test::run;

// Builds a batch that repeats one command `count` times. The comma goes before each command but
// the first, so a count of 0 gives an empty array and 2 gives [c,c], both valid JSON.
std::string batch_of(int count, const std::string& command) {
  std::string text = R"({"op":"batch","commands":[)";
  for (int i = 0; i < count; ++i) text += (i ? "," : "") + command;
  return text + "]}";
}

// The group is added first so that there is a history entry and a snapshot with some content for
// the failed batch to leave alone.
TEST(CommandProtocol, FailingBatchLeavesStateRevisionAndHistoryAsBefore) {
  auto editor = new_canvas_editor(8, 8);
  must(*editor, R"({"op":"add_group","name":"g"})");
  const std::string before = snapshot_text(*editor);
  const std::size_t undo_depth = editor->undo.size();
  // The third command fails although the first two succeeded on the working copy.
  EXPECT_EQ(run(*editor, R"({"op":"batch","commands":[{"op":"add_layer"},
      {"op":"rename_layer","name":"x"},{"op":"set_opacity","opacity":2}]})"),
            "参数超出范围：opacity");
  EXPECT_EQ(snapshot_text(*editor), before);
  EXPECT_EQ(editor->undo.size(), undo_depth);
  // The new canvas has revision 1 and the group took 2, so 3 is still the next one: a failed batch
  // uses up no revision number.
  EXPECT_EQ(editor->next_revision, 3u);
}

// The two commands take the canvas from one layer to three, yet the revision only goes from 1 to
// 2, and a single undo removes both additions.
TEST(CommandProtocol, BatchIsOneHistoryEntryWithOneRevision) {
  auto editor = new_canvas_editor(8, 8);
  must(*editor, R"({"op":"batch","commands":[{"op":"add_layer"},{"op":"add_group"}]})");
  EXPECT_EQ(editor->current.document.layers().size(), 3u);
  EXPECT_EQ(editor->current.revision, 2u);
  EXPECT_EQ(editor->undo.size(), 1u);
  must(*editor, R"({"op":"undo"})");
  EXPECT_EQ(editor->current.document.layers().size(), 1u);
}

TEST(CommandProtocol, BatchRefusesBadCommandListsBeforeRunningAny) {
  const std::string select_all = R"({"op":"select_all"})";
  struct Case {
    const char* name;
    std::string command;
    std::string error;
  };
  // Counts of 64 and 65 sit on either side of the upper limit. Several refused lists start with a
  // valid add_layer, so a bad element is reported even when it is not the first.
  const Case cases[] = {
      {"no commands", batch_of(0, select_all), "批量编辑需要 1–64 条命令。"},
      {"65 commands", batch_of(65, select_all), "批量编辑需要 1–64 条命令。"},
      {"not an array", R"({"op":"batch","commands":{"op":"add_layer"}})", "批量编辑需要 1–64 条命令。"},
      {"64 commands", batch_of(64, select_all), ""},
      {"element without op", R"({"op":"batch","commands":[{"op":"add_layer"},{"name":"x"}]})",
       "批量编辑的每条命令必须为含 op 的对象。"},
      {"element not an object", R"({"op":"batch","commands":[{"op":"add_layer"},"undo"]})",
       "批量编辑的每条命令必须为含 op 的对象。"},
      {"op not a string", R"({"op":"batch","commands":[{"op":1}]})",
       "批量编辑的每条命令必须为含 op 的对象。"},
      {"undo inside", R"({"op":"batch","commands":[{"op":"add_layer"},{"op":"undo"}]})",
       "此命令不能加入批量编辑：undo"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new editor for each case keeps the starting count at one layer. It is still one afterwards
    // in every case: select_all adds none, and a refused list leaves no trace of its add_layer.
    auto editor = new_canvas_editor(4, 4);
    EXPECT_EQ(run(*editor, c.command), c.error);
    EXPECT_EQ(editor->current.document.layers().size(), 1u);
  }
}

// Revisions belong to states and come back with them. The edits go 1, 2, 3; two undos return to 1,
// which is the saved revision, so the document is clean again; one redo gives 2, which is dirty.
TEST(CommandProtocol, UndoAndRedoRestoreRevisionsSoTheSavedStateIsCleanAgain) {
  auto editor = new_canvas_editor(4, 4);
  EXPECT_EQ(run(*editor, R"({"op":"undo"})"), "没有可撤销/重做的操作。");
  must(*editor, R"({"op":"set_saved","revision":1})");
  must(*editor, R"({"op":"add_layer"})");
  must(*editor, R"({"op":"add_layer"})");
  EXPECT_EQ(editor->current.revision, 3u);
  must(*editor, R"({"op":"undo"})");
  must(*editor, R"({"op":"undo"})");
  EXPECT_EQ(editor->current.revision, 1u);
  EXPECT_EQ(snapshot(*editor)["dirty"], false);
  EXPECT_EQ(run(*editor, R"({"op":"undo"})"), "没有可撤销/重做的操作。");
  must(*editor, R"({"op":"redo"})");
  EXPECT_EQ(editor->current.revision, 2u);
  EXPECT_EQ(editor->current.document.layers().size(), 2u);
  EXPECT_EQ(snapshot(*editor)["dirty"], true);
  // A new edit takes a fresh revision and empties the redo stack.
  must(*editor, R"({"op":"add_group"})");
  // The new edit gets 4, although it starts from revision 2. Number 3 was already given to the
  // state that was undone, and using it again would let two different documents pass for the same
  // saved one.
  EXPECT_EQ(editor->current.revision, 4u);
  EXPECT_EQ(run(*editor, R"({"op":"redo"})"), "没有可撤销/重做的操作。");
}

// The document is at revision 2 after add_layer, so a save that reports revision 1 is out of date
// and must not mark the later edit as saved.
TEST(CommandProtocol, SetSavedMarkDirtyAndResetHistory) {
  auto editor = new_canvas_editor(4, 4);
  must(*editor, R"({"op":"add_layer"})");
  EXPECT_EQ(run(*editor, R"({"op":"set_saved","revision":1})"),
            "文档在保存期间已变化，仍保留未保存状态。");
  // 1e300 is far beyond any 64-bit integer, and converting such a double to one is undefined in
  // C++. It has to be answered as a revision that does not match.
  EXPECT_EQ(run(*editor, R"({"op":"set_saved","revision":1e300})"),
            "文档在保存期间已变化，仍保留未保存状态。");
  // The text "2" names the current revision but is refused because it is not a number; only the
  // fact of an error is checked here.
  EXPECT_NE(run(*editor, R"({"op":"set_saved","revision":"2"})"), "");
  // Still 0 after the three refusals, so none of them recorded a save.
  EXPECT_EQ(editor->saved_revision, 0u);
  must(*editor, R"({"op":"set_saved","revision":2})");
  EXPECT_EQ(snapshot(*editor)["dirty"], false);
  must(*editor, R"({"op":"mark_dirty"})");
  // This is 2^63 - 1, the largest signed 64-bit integer. It differs from the current revision 2,
  // so the document reads as dirty though nothing in it was edited.
  EXPECT_EQ(snapshot(*editor)["savedRevision"], 9223372036854775807u);
  EXPECT_EQ(snapshot(*editor)["dirty"], true);
  // Only the history goes; the layer added above stays in the document.
  must(*editor, R"({"op":"reset_history"})");
  EXPECT_TRUE(editor->undo.empty());
  EXPECT_EQ(editor->current.document.layers().size(), 2u);
}

// add_layer makes the new layer active, so selecting the background is a real change. The revision
// 2 and the one undo entry both come from add_layer, and the undo therefore takes back the layer,
// not the selection.
TEST(CommandProtocol, SelectLayerChangesNeitherRevisionNorHistory) {
  auto editor = new_canvas_editor(4, 4);
  const std::uint64_t background = test::active_id(*editor);
  must(*editor, R"({"op":"add_layer"})");
  must(*editor, R"({"op":"select_layer","layerId":")" + test::id_text(background) + R"("})");
  EXPECT_EQ(test::active_id(*editor), background);
  EXPECT_EQ(editor->current.revision, 2u);
  EXPECT_EQ(editor->undo.size(), 1u);
  must(*editor, R"({"op":"undo"})");
  EXPECT_EQ(test::active_id(*editor), background);
}

// A layer that is not there is refused with the text of every other command that names a
// layer, and the active layer stays.
TEST(CommandProtocol, SelectLayerRefusesMissingLayersLikeTheOtherCommands) {
  auto editor = new_canvas_editor(4, 4);
  must(*editor, R"({"op":"add_layer"})");
  const std::uint64_t added = test::active_id(*editor);
  // The id 99 is tried as a number and as text, since both forms are accepted. 0 is a readable id
  // that no layer has, whereas "x" already fails as an id, before any layer is looked up.
  const struct {
    const char* command;
    const char* error;
  } cases[] = {
      {R"({"op":"select_layer","layerId":99})", "图层不存在。"},
      {R"({"op":"select_layer","layerId":"99"})", "图层不存在。"},
      {R"({"op":"select_layer","layerId":0})", "图层不存在。"},
      {R"({"op":"select_layer","layerId":"x"})", "图层 ID 无效。"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(run(*editor, c.command), c.error) << c.command;
    EXPECT_EQ(test::active_id(*editor), added) << c.command;
  }
  EXPECT_EQ(run(*editor, R"({"op":"delete_layer","layerId":99})"), "图层不存在。");
  // With neither a layerId nor an active layer there is nothing to fall back on, so the message
  // asks for a selection instead of reporting a missing layer.
  editor->current.document.clear_active_layer();
  EXPECT_EQ(run(*editor, R"({"op":"select_layer"})"), "请先选择图层。");
}

TEST(CommandProtocol, CommitDropsTheSavedCompositeAndMarksEveryLayerForRendering) {
  auto editor = new_canvas_editor(4, 4);
  editor->current.document.metadata().saved_composite = PixelBuffer(4, 4, PixelFormat::rgb8());
  must(*editor, R"({"op":"add_group"})");
  // The background has id 1 and the new group id 2. After the move the group is layers()[0] and
  // the background its first child, so the check below covers a nested layer as well.
  must(*editor, R"({"op":"move_to_group","layerId":1,"parentId":2})");
  // Read just before select_all, so the rise can only come from that command, which itself edits
  // no pixels of the layer.
  const std::uint64_t before = editor->current.document.layers()[0].children()[0].render_revision();
  must(*editor, R"({"op":"select_all"})");
  EXPECT_FALSE(editor->current.document.metadata().saved_composite);
  EXPECT_GT(editor->current.document.layers()[0].children()[0].render_revision(), before);
}

}  // namespace
}  // namespace kestro
