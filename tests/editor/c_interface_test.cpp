// Tests of the C interface through the shared library's exported functions only.
#include "editor/dazo_editor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <thread>

// Drives an editor purely through opaque handles, JSON command strings and returned text, the way
// a host would. Most tests create a handle, dispatch commands that answer 1 or 0, then judge the
// result by parsing a snapshot or reading the last error. That error is state shared by successive
// calls on a thread, so it has to be read before the next call that may replace it. Handles go
// back through close and snapshot text through free, each exactly once.
extern "C" int dazo_test_c_round_trip(void);

namespace {

constexpr const char* kCanvasLimit = "画布或图层超出当前内存限制（单边 30000 像素、总计 6400 万像素）。";
constexpr const char* kClosed = "编辑文档已关闭。";

// Parses the snapshot into an independent value and releases the buffer, so callers own nothing
// and may close the editor straight away. A null snapshot records a failure and yields a JSON
// null.
nlohmann::json snapshot_of(DazoEditor* editor) {
  char* text = dazo_editor_snapshot(editor);
  EXPECT_NE(text, nullptr) << dazo_editor_last_error();
  if (text == nullptr) return nullptr;
  nlohmann::json value = nlohmann::json::parse(text);
  dazo_editor_free(text);
  return value;
}

// The C function returns 0 on success, otherwise the number of the step that failed: 3, for
// instance, means the added layer's name was not found in the snapshot.
TEST(CInterface, HeaderCompilesAsCAndDrivesTheEditor) { EXPECT_EQ(dazo_test_c_round_trip(), 0); }

TEST(CInterface, CreateChecksTheCanvasLimits) {
  const char* const empty_side = "画布或图层的宽度和高度必须至少为 1 像素。";
  struct Case {
    int width;
    int height;
    const char* error;
  };
  // The first two rows straddle the area limit: 30000 x 2133 = 63,990,000 pixels fits within
  // 64,000,000, while 30000 x 2134 = 64,020,000 does not. 30001 x 1 is tiny in area and fails on
  // its side alone.
  const Case cases[] = {
      {30000, 2133, ""}, {30000, 2134, kCanvasLimit}, {0, 10, empty_side},
      {30001, 1, kCanvasLimit}, {10, -1, empty_side},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    DazoEditor* editor = dazo_editor_create(c.width, c.height);
    // An empty expected message marks a size that must succeed, so one field decides both the
    // handle and the error text.
    EXPECT_EQ(editor != nullptr, c.error[0] == '\0');
    EXPECT_STREQ(dazo_editor_last_error(), c.error);
    dazo_editor_close(editor);
  }
}

TEST(CInterface, NewCanvasHasOneTransparentActiveBackgroundAndIsUnsaved) {
  DazoEditor* editor = dazo_editor_create(3, 2);
  const nlohmann::json snapshot = snapshot_of(editor);
  dazo_editor_close(editor);
  ASSERT_EQ(snapshot["layers"].size(), 1u);
  EXPECT_EQ(snapshot["layers"][0]["name"], "背景");
  EXPECT_EQ(snapshot["activeLayerId"], snapshot["layers"][0]["id"]);
  EXPECT_EQ(snapshot["revision"], 1u);
  EXPECT_EQ(snapshot["savedRevision"], 0u);
  EXPECT_EQ(snapshot["dirty"], true);
}

TEST(CInterface, LastErrorIsPerThreadAndClearedByTheNextCall) {
  DazoEditor* editor = dazo_editor_create(2, 2);
  EXPECT_EQ(dazo_editor_dispatch(editor, R"({"op":"redo"})"), 0);
  EXPECT_STREQ(dazo_editor_last_error(), "没有可撤销/重做的操作。");
  std::string other_thread_before, other_thread_after;
  std::thread other([&] {
    other_thread_before = dazo_editor_last_error();
    dazo_editor_dispatch(editor, R"({"op":"rename_layer"})");
    other_thread_after = dazo_editor_last_error();
  });
  // Joining first makes the two captured strings safe to read, and this thread leaves the editor
  // alone while the other one uses it.
  other.join();
  EXPECT_EQ(other_thread_before, "");
  EXPECT_NE(other_thread_after, "");
  EXPECT_STREQ(dazo_editor_last_error(), "没有可撤销/重做的操作。");
  char* text = dazo_editor_snapshot(editor);
  EXPECT_STREQ(dazo_editor_last_error(), "");
  dazo_editor_free(text);
  dazo_editor_close(editor);
}

TEST(CInterface, FailuresReturnNullOrZeroWithTheirMessage) {
  DazoEditor* editor = dazo_editor_create(2, 2);
  struct Case {
    const char* name;
    DazoEditor* editor;
    const char* command;
    const char* message;  // null: any non-empty text of the JSON library
  };
  const Case cases[] = {
      {"null handle", nullptr, R"({"op":"add_layer"})", kClosed},
      {"null command", editor, nullptr, "命令不能为空。"},
      {"not an object", editor, "[1]", "命令必须为 JSON 对象。"},
      {"syntax error", editor, "{\"op\":", nullptr},
      {"comments are not JSON", editor, "{\"op\":\"add_layer\"} // new", nullptr},
      {"op missing", editor, "{}", nullptr},
      {"unknown op", editor, R"({"op":"paint"})", "未实现的编辑命令：paint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dazo_editor_dispatch(c.editor, c.command), 0);
    if (c.message != nullptr) {
      EXPECT_STREQ(dazo_editor_last_error(), c.message);
    } else {
      EXPECT_STRNE(dazo_editor_last_error(), "");
    }
  }
  EXPECT_EQ(dazo_editor_snapshot(nullptr), nullptr);
  EXPECT_STREQ(dazo_editor_last_error(), kClosed);
  EXPECT_EQ(dazo_editor_clone(nullptr), nullptr);
  EXPECT_STREQ(dazo_editor_last_error(), kClosed);
  EXPECT_EQ(snapshot_of(editor)["revision"], 1u);  // nothing above changed the editor
  // Closing or freeing null must be harmless, which lets callers clean up without checking whether
  // creation succeeded.
  dazo_editor_close(nullptr);
  dazo_editor_free(nullptr);
  dazo_editor_close(editor);
}

TEST(CInterface, CloneStartsWithoutHistoryAndEditsIndependently) {
  DazoEditor* source = dazo_editor_create(4, 4);
  ASSERT_EQ(dazo_editor_dispatch(source, R"({"op":"add_layer"})"), 1);
  // Adding the layer moved the revision from 1 to 2, so this marks the current state as saved; the
  // clone must carry both numbers but not the undo step.
  ASSERT_EQ(dazo_editor_dispatch(source, R"({"op":"set_saved","revision":2})"), 1);
  DazoEditor* clone = dazo_editor_clone(source);
  const nlohmann::json copied = snapshot_of(clone);
  EXPECT_EQ(copied["revision"], 2u);
  EXPECT_EQ(copied["savedRevision"], 2u);
  EXPECT_EQ(copied["canUndo"], false);
  ASSERT_EQ(dazo_editor_dispatch(clone, R"({"op":"rename_layer","name":"clone"})"), 1);
  const nlohmann::json original = snapshot_of(source);
  EXPECT_NE(original["layers"][1]["name"], "clone");
  EXPECT_EQ(original["canUndo"], true);
  dazo_editor_close(clone);
  dazo_editor_close(source);
}

TEST(CInterface, SnapshotBufferOutlivesTheEditor) {
  DazoEditor* editor = dazo_editor_create(2, 2);
  char* text = dazo_editor_snapshot(editor);
  // The editor is closed before the text is parsed, so a buffer that pointed into the editor's
  // memory would be dangling here.
  dazo_editor_close(editor);
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(nlohmann::json::parse(text)["width"], 2);
  dazo_editor_free(text);
}

}  // namespace
