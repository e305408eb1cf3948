// Tests of previews: what they render, what they refuse, and that they change nothing.
#include "editor/command_preview.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "editor/dazo_editor.h"
#include "editor/snapshot.h"
#include "editor_test_support.h"

namespace kestro {
namespace {

// Keeps a copy of the image and of the error text, so a test can still check both after the C
// buffer is freed and the editor is closed. The sizes start at 0, which is what Refusals expects
// to find after a refused call.
struct Preview {
  std::string error;
  int width = 0;
  int height = 0;
  std::size_t length = 0;
  std::vector<std::uint8_t> bytes;
};

Preview preview(DazoEditor* handle, const std::string& command, int max_side = 64) {
  Preview p;
  std::uint8_t* bytes =
      dazo_editor_preview(handle, command.c_str(), max_side, &p.width, &p.height, &p.length);
  // Copied into a string at once, so the comparison does not depend on what later calls do to the
  // last error.
  p.error = dazo_editor_last_error();
  // A refused preview returns null, and then the byte vector stays empty.
  if (bytes != nullptr) p.bytes.assign(bytes, bytes + p.length);
  dazo_editor_free(bytes);
  return p;
}

TEST(CommandPreview, RendersTheCommandWithoutCommittingIt) {
  DazoEditor* handle = dazo_editor_create(8, 4);
  Editor& editor = *reinterpret_cast<Editor*>(handle);
  // Filling the layer with 255 makes it opaque, so the alpha checked below comes from the
  // previewed opacity alone.
  editor.current.document.layers().front().pixels().clear(255);
  const std::string id = test::id_text(test::active_id(editor));
  char* before = dazo_editor_snapshot(handle);
  const std::uint64_t revision = editor.current.revision;

  // The longer side of the 8 x 4 canvas is limited to 4, so both sides are halved and the image is
  // 4 x 2.
  const Preview p =
      preview(handle, R"({"op":"set_opacity","layerId":")" + id + R"(","opacity":0.5})", 4);
  EXPECT_EQ(p.error, "");
  EXPECT_EQ(p.width, 4);
  EXPECT_EQ(p.height, 2);
  // Four bytes a pixel give 32 bytes. This has to be an ASSERT because the next check indexes into
  // the vector. Byte 3 is the first pixel's alpha: 0.5 of 255 is 127.5, rounded to 128.
  ASSERT_EQ(p.bytes.size(), 4u * 2 * 4);
  EXPECT_EQ(p.bytes[3], 128);

  char* after = dazo_editor_snapshot(handle);
  // Comparing whole snapshots catches a change to anything they report, while the lines after it
  // look at the revision, the history and the layer directly.
  EXPECT_STREQ(before, after);
  EXPECT_EQ(editor.current.revision, revision);
  EXPECT_TRUE(editor.undo.empty());
  EXPECT_EQ(editor.current.document.layers().front().opacity(), 1.0f);
  dazo_editor_free(before);
  dazo_editor_free(after);
  dazo_editor_close(handle);
}

TEST(CommandPreview, DuringAnOpenEditOnlyItsStepsPreview) {
  DazoEditor* handle = dazo_editor_create(4, 1);
  Editor& editor = *reinterpret_cast<Editor*>(handle);
  editor.current.document.layers().front().pixels().clear(255);
  ASSERT_EQ(dazo_editor_dispatch(handle, R"({"op":"begin_edit","kind":"transform"})"), 1);
  // While the transform edit is open, a fill is refused with the request to confirm or cancel the
  // edit first; move_layer is accepted as one of its steps.
  EXPECT_EQ(preview(handle, R"({"op":"fill"})").error, "请先确认或取消当前编辑。");
  const Preview moved = preview(handle, R"({"op":"move_layer","x":2,"y":0})");
  ASSERT_EQ(moved.error, "");
  // The 4 x 1 canvas already fits within 64, so it is not scaled: 4 pixels of 4 bytes, with the
  // alphas of x = 0 and x = 3 at bytes 3 and 15.
  ASSERT_EQ(moved.bytes.size(), 16u);
  EXPECT_EQ(moved.bytes[3], 0);     // the layer left x = 0 and 1 ...
  EXPECT_EQ(moved.bytes[15], 255);  // ... for x = 2 and 3
  // The layer itself has not moved, although the preview showed it 2 pixels to the right.
  EXPECT_EQ(editor.current.document.layers().front().bounds(), (Rect{0, 0, 4, 1}));
  dazo_editor_close(handle);
}

TEST(CommandPreview, Refusals) {
  DazoEditor* handle = dazo_editor_create(8, 4);
  struct Case {
    const char* name;
    std::string command;
    int max_side;
    std::string expected;
  };
  // The sizes 0 and 4097 go with an otherwise valid opacity, so the size alone causes the refusal.
  const Case cases[] = {
      {"an op outside the list", R"({"op":"undo"})", 64, "此命令不支持临时预览：undo"},
      {"max_side 0", R"({"op":"set_opacity","opacity":0.5})", 0, "预览参数无效。"},
      {"max_side above 4096", R"({"op":"set_opacity","opacity":0.5})", 4097, "预览参数无效。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Preview p = preview(handle, c.command, c.max_side);
    EXPECT_EQ(p.error, c.expected);
    EXPECT_TRUE(p.bytes.empty());
    EXPECT_EQ(p.width, 0);
  }
  EXPECT_EQ(preview(nullptr, R"({"op":"set_opacity"})").error, "编辑文档已关闭。");
  // Starts at a value other than 0 so that the check below proves the call reset it, even though
  // it was refused for its null width and height pointers.
  std::size_t length = 7;
  EXPECT_EQ(dazo_editor_preview(handle, R"({"op":"fill"})", 64, nullptr, nullptr, &length),
            nullptr);
  EXPECT_EQ(length, 0u);
  EXPECT_STREQ(dazo_editor_last_error(), "预览参数无效。");
  dazo_editor_close(handle);
}

}  // namespace
}  // namespace kestro
