// Tests of interactive edits: live steps without history, commit as one entry, cancel, tokens.
#include "editor/pending_edits.h"

#include <gtest/gtest.h>

#include "editor_test_support.h"

namespace kestro {
namespace {

using test::must;
using test::run;

// Drives an in-memory editor with JSON commands to pin down an interactive edit from "begin_edit"
// until it is committed or cancelled. While the edit is open, live steps change the document and
// stamp revisions, but the undo stack stays as it was. A commit turns their net result into one
// undo entry; a cancel, or a commit without net change, puts the base revision back. The closing
// command must carry the token of the open edit. Refusals are compared as exact message text,
// where an empty string means success.
constexpr const char* kFinishFirst = "请先确认或取消当前编辑。";
constexpr const char* kNotMovable =
    "当前图层不支持移动与缩放，请选择无蒙版像素图层或可缩放的图片来源智能对象。";

// The lookup is dereferenced directly, so the id must belong to a layer of the current document.
Rect bounds_of(const Editor& editor, std::uint64_t id) {
  return editor.current.document.find_layer(id)->bounds();
}

TEST(PendingEdits, LiveStepsMakeNoHistoryAndCommitRecordsOneEntry) {
  auto editor = new_canvas_editor(8, 8);
  must(*editor, R"({"op":"add_group"})");
  // "add_group" leaves the new group active, and a group cannot be transformed, so layer 1 has to
  // be selected again before the edit begins.
  must(*editor, R"({"op":"select_layer","layerId":1})");
  must(*editor, R"({"op":"begin_edit","kind":"transform"})");
  EXPECT_EQ(editor->pending->token, 1u);
  must(*editor, R"({"op":"move_layer","x":2,"y":3})");
  // Without a "y" the layer keeps the 3 of the step before, which is why the expected bounds start
  // at (4, 3).
  must(*editor, R"({"op":"transform_layer","x":4,"width":4,"height":6})");
  EXPECT_EQ(bounds_of(*editor, 1), (Rect{4, 3, 4, 6}));
  // The group took revision 2 and the two live steps took 3 and 4; selecting and beginning stamp
  // nothing.
  EXPECT_EQ(editor->current.revision, 4u);
  EXPECT_EQ(editor->undo.size(), 1u);
  const json during = snapshot(*editor);
  // False although the group's entry is on the stack, because undo is refused until the edit is
  // closed.
  EXPECT_EQ(during["canUndo"], false);
  EXPECT_EQ(during["dirty"], true);
  EXPECT_EQ(during["pendingEdit"]["changed"], true);
  EXPECT_EQ(during["pendingEdit"]["baseRevision"], 2u);
  // JSON arrays compare in order, so a reordered capability list fails here as well as a longer or
  // shorter one.
  EXPECT_EQ(during["capabilities"],
            json({"commit_edit", "cancel_edit", "render_rgba", "psd_export", "psb_export",
                  "move_layer", "transform_layer"}));

  must(*editor, R"({"op":"commit_edit","token":1})");
  EXPECT_FALSE(editor->pending);
  EXPECT_EQ(editor->undo.size(), 2u);
  // The commit stamps a revision of its own, 5, rather than keeping the 4 of the last live step.
  EXPECT_EQ(editor->current.revision, 5u);
  must(*editor, R"({"op":"undo"})");
  // One undo takes back both the move and the resize, and returns to revision 2 itself instead of
  // stamping a new one.
  EXPECT_EQ(bounds_of(*editor, 1), (Rect{0, 0, 8, 8}));
  EXPECT_EQ(editor->current.revision, 2u);
}

TEST(PendingEdits, CancelAndUnchangedCommitRestoreTheBase) {
  // Both ways of closing must end in the same state, so the same checks run for each.
  for (const char* close : {R"({"op":"cancel_edit","token":1})", R"({"op":"commit_edit","token":1})"}) {
    SCOPED_TRACE(close);
    auto editor = new_canvas_editor(8, 8);
    // Marks the base as saved, so that "dirty" can be false once the layer is back in its place.
    must(*editor, R"({"op":"set_saved","revision":1})");
    must(*editor, R"({"op":"begin_edit","kind":"transform"})");
    must(*editor, R"({"op":"move_layer","x":5})");
    // Back where it began: a commit has nothing to record.
    must(*editor, R"({"op":"move_layer","x":0})");
    // Moving to 5 and back to 0 stamps 2 and 3, yet the document counts as unchanged: "dirty"
    // follows the content here, not the revision number.
    EXPECT_EQ(editor->current.revision, 3u);
    EXPECT_EQ(snapshot(*editor)["dirty"], false);
    must(*editor, close);
    EXPECT_EQ(editor->current.revision, 1u);
    EXPECT_TRUE(editor->undo.empty());
    EXPECT_EQ(snapshot(*editor)["dirty"], false);
  }
}

TEST(PendingEdits, AStepToTheCurrentPlaceStampsNoRevision) {
  auto editor = new_canvas_editor(8, 8);
  must(*editor, R"({"op":"begin_edit","kind":"transform"})");
  must(*editor, R"({"op":"move_layer","x":0,"y":0})");
  EXPECT_EQ(editor->current.revision, 1u);
  // The counter itself must not advance either, so the next real change still gets revision 2.
  EXPECT_EQ(editor->next_revision, 2u);
}

TEST(PendingEdits, TokensAndRefusalsWhileOpen) {
  auto editor = new_canvas_editor(8, 8);
  EXPECT_EQ(run(*editor, R"({"op":"commit_edit","token":1})"), "当前没有待确认编辑。");
  must(*editor, R"({"op":"begin_edit","kind":"transform"})");
  struct Case {
    const char* command;
    const char* error;
  };
  // The rows share one open edit. They tell apart a token that is missing, one of the wrong type
  // or sign, and a well-formed number that is not the open edit's; then come commands barred
  // during an edit and live steps with a bad target or value.
  const Case cases[] = {
      {R"({"op":"commit_edit"})", "编辑事务编号缺失。"},
      {R"({"op":"commit_edit","token":0})", "待确认编辑已变化，请重新操作。"},
      {R"({"op":"commit_edit","token":2})", "待确认编辑已变化，请重新操作。"},
      {R"({"op":"cancel_edit","token":-1})", "编辑事务编号无效。"},
      {R"({"op":"cancel_edit","token":1.5})", "编辑事务编号无效。"},
      {R"({"op":"cancel_edit","token":"1"})", "编辑事务编号无效。"},
      {R"({"op":"cancel_edit","token":null})", "编辑事务编号无效。"},
      {R"({"op":"begin_edit","kind":"transform"})", kFinishFirst},
      {R"({"op":"undo"})", kFinishFirst},
      {R"({"op":"batch","commands":[{"op":"add_layer"}]})", kFinishFirst},
      {R"({"op":"select_layer","layerId":1})", kFinishFirst},
      {R"({"op":"add_layer"})", kFinishFirst},
      {R"({"op":"move_layer","layerId":7})", "待确认编辑只能调整当前目标图层。"},
      {R"({"op":"move_layer","x":60001})", "参数超出范围：x"},
      {R"({"op":"transform_layer","width":0})", "参数超出范围：width"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(run(*editor, c.command), c.error);
    // Stops the test if a refusal closed the edit, since the later rows and the cancel below need
    // it open.
    ASSERT_TRUE(editor->pending);
    EXPECT_EQ(editor->current.revision, 1u);
  }
  must(*editor, R"({"op":"cancel_edit","token":1})");
  must(*editor, R"({"op":"begin_edit","kind":"placement"})");
  // Token 1 is not reused after the cancel, so a late commit for the first edit cannot close the
  // second. The refused "begin_edit" above used up no number, or this would be 3.
  EXPECT_EQ(editor->pending->token, 2u);
}

TEST(PendingEdits, BeginChecksKindAndTarget) {
  struct Case {
    const char* name;
    const char* prepare;  // commands before "begin_edit"
    const char* begin;
    const char* error;
  };
  // Where a row prepares a layer or group, the new one becomes active; that makes layer 1 the
  // wrong target in the second row and the group the target in the "group" row. A null "layerId"
  // counts as absent for a placement, while "1" is refused.
  const Case cases[] = {
      {"bad kind", "", R"({"op":"begin_edit","kind":"move"})", "待确认编辑类型无效。"},
      {"not the active layer", R"({"op":"add_layer"})", R"({"op":"begin_edit","kind":"transform","layerId":1})",
       "请先选中需要变换的图层。"},
      {"locked", R"({"op":"set_locked","locked":true})", R"({"op":"begin_edit","kind":"transform"})",
       "图层或所属组已锁定。"},
      {"masked", R"({"op":"add_mask"})", R"({"op":"begin_edit","kind":"transform"})", kNotMovable},
      {"group", R"({"op":"add_group"})", R"({"op":"begin_edit","kind":"transform"})", kNotMovable},
      {"placement naming a layer", "", R"({"op":"begin_edit","kind":"placement","layerId":"1"})",
       "置入事务不能指定已有目标图层。"},
      {"placement with null layer", "", R"({"op":"begin_edit","kind":"placement","layerId":null})", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = new_canvas_editor(8, 8);
    if (*c.prepare) must(*editor, c.prepare);
    EXPECT_EQ(run(*editor, c.begin), c.error);
    // A refused begin must leave no edit open; the row with an empty error must leave one.
    EXPECT_EQ(editor->pending.has_value(), *c.error == '\0');
  }
}

TEST(PendingEdits, SmartObjectsMoveOnlyWhenResizable) {
  for (const bool resizable : {true, false}) {
    SCOPED_TRACE(resizable);
    auto editor = new_canvas_editor(8, 8);
    Document& document = editor->current.document;
    // Turns layer 1 into a smart object directly in the document, so no command, revision or undo
    // entry is involved.
    SmartObjectSource& source = test::make_smart_object(document, *document.find_layer(1));
    // Changing the creator of the embedded source is enough to make the same layer count as not
    // resizable.
    if (!resizable) source.file_creator = "8BIM";
    EXPECT_EQ(run(*editor, R"({"op":"begin_edit","kind":"transform"})"), resizable ? "" : kNotMovable);
  }
}

TEST(PendingEdits, PlacementWithoutAPlacedImageRefusesLiveSteps) {
  auto editor = new_canvas_editor(8, 8);
  must(*editor, R"({"op":"begin_edit","kind":"placement"})");
  // A placement has no target until an image is placed, so it does not fall back to the active
  // layer.
  EXPECT_EQ(run(*editor, R"({"op":"move_layer","x":1})"), "请先置入图片后再调整位置与尺寸。");
  const json pending = snapshot(*editor);
  EXPECT_EQ(pending["pendingEdit"]["layerId"], nullptr);
  // "place_image" stands where a transform edit offers its move and resize commands.
  EXPECT_EQ(pending["capabilities"], json({"commit_edit", "cancel_edit", "render_rgba", "psd_export",
                                           "psb_export", "place_image"}));
  // Nothing placed, nothing changed: a commit restores the base.
  must(*editor, R"({"op":"commit_edit","token":1})");
  EXPECT_TRUE(editor->undo.empty());
}

}  // namespace
}  // namespace kestro
