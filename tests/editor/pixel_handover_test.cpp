// Tests of the pixel hand-over entry: the checks every pixel command passes before its op.
#include "editor/dazo_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/editor_test_support.h"

namespace kestro {
namespace {

DazoEditor* handle_of(Editor& editor) { return reinterpret_cast<DazoEditor*>(&editor); }

std::string put(DazoEditor* editor, const std::string& command, const std::uint8_t* rgba, int width,
                int height, int stride) {
  if (dazo_editor_put_pixels(editor, command.c_str(), rgba, width, height, stride) == 1) return "";
  return dazo_editor_last_error();
}

TEST(PixelHandover, EntryChecksComeInTheirOrder) {
  auto editor = new_canvas_editor(8, 8);
  const std::vector<std::uint8_t> pixels(4 * 4 * 5, 255);
  const std::string text = R"({"op":"set_text","text":"Hi"})";
  const std::string limit = "画布或图层超出当前内存限制（单边 30000 像素、总计 6400 万像素）。";
  const struct {
    const char* name;
    DazoEditor* editor;
    std::string command;
    const std::uint8_t* rgba;
    int width, height, stride;
    std::string error;
  } cases[] = {
      {"too many pixels, even without an editor", nullptr, text, pixels.data(), 30000, 2134, 120000, limit},
      {"a side of 0", handle_of(*editor), text, pixels.data(), 0, 4, 16, limit},
      {"no editor", nullptr, text, pixels.data(), 4, 4, 16, "编辑文档已关闭。"},
      {"no command", handle_of(*editor), "", pixels.data(), 4, 4, 16, "命令必须为 JSON 对象。"},
      {"stride too small", handle_of(*editor), text, pixels.data(), 4, 4, 15, "像素缓冲或 stride 无效。"},
      {"negative stride", handle_of(*editor), text, pixels.data(), 4, 4, -16, "像素缓冲或 stride 无效。"},
      {"no pixels", handle_of(*editor), text, nullptr, 4, 4, 16, "像素缓冲或 stride 无效。"},
      {"op not built", handle_of(*editor), R"({"op":"add_image"})", pixels.data(), 4, 4, 16,
       "未实现的像素操作：add_image"},
      {"unknown op", handle_of(*editor), R"({"op":"paint"})", pixels.data(), 4, 4, 16, "未实现的像素操作：paint"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = put(c.editor, c.command, c.rgba, c.width, c.height, c.stride);
    if (std::string(c.name) == "no command") {
      EXPECT_FALSE(error.empty());
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
  EXPECT_EQ(editor->current.revision, 1u);
  EXPECT_TRUE(editor->undo.empty());

  // Rows further apart than width x 4: the bytes past each row are ignored.
  EXPECT_EQ(put(handle_of(*editor), text, pixels.data(), 4, 4, 20), "");
  const Layer* layer = editor->current.document.find_layer(*editor->current.document.active_layer_id());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->pixels().width(), 4);
  EXPECT_EQ(layer->pixels().height(), 4);

  const std::uint64_t base = editor->current.document.layers().front().id();
  test::must(*editor, R"({"op":"select_layer","layerId":)" + std::to_string(base) + "}");
  test::must(*editor, R"({"op":"begin_edit","kind":"transform"})");
  EXPECT_EQ(put(handle_of(*editor), text, pixels.data(), 4, 4, 16), "请先确认或取消当前编辑。");
}

}  // namespace
}  // namespace kestro
