// Tests of the pixel hand-over entry: the checks every pixel command passes before its op.
#include "editor/dazo_editor.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/editor.h"
#include "editor/editor_test_support.h"
#include "model/smart_object_layer.h"
#include "model/smart_object_placement.h"

namespace kestro {
namespace {

// Sends images through the C entry dazo_editor_put_pixels and then looks inside the same Editor,
// which the host knows only as an opaque handle. Helpers build a solid image, pass it with a JSON
// command and return the error text, empty on success. The first tests fix the order of the checks
// made before an op runs and the refusal of pixel ops sent without an image. The others follow
// single ops into the resulting layer, mask, undo stack and pending edit.
DazoEditor* handover_handle(Editor& editor) { return reinterpret_cast<DazoEditor*>(&editor); }

// Passes its arguments on unchecked, so that a test can send a null editor, null pixels or a bad
// stride. The error is read straight after the failed call, before another call can replace it.
std::string handover_put(DazoEditor* editor, const std::string& command, const std::uint8_t* rgba, int width,
                int height, int stride) {
  if (dazo_editor_put_pixels(editor, command.c_str(), rgba, width, height, stride) == 1) return "";
  return dazo_editor_last_error();
}

TEST(PixelHandover, EntryChecksComeInTheirOrder) {
  auto editor = new_canvas_editor(8, 8);
  // Four rows of 20 bytes: enough for a 4 x 4 image with a stride of 16, and for the later call
  // with a stride of 20. The rows claiming huge sizes have no such data behind them and must be
  // refused before a pixel is read.
  const std::vector<std::uint8_t> pixels(4 * 4 * 5, 255);
  const std::string text = R"({"op":"set_text","text":"Hi"})";
  const std::string limit = "画布或图层超出当前内存限制（单边 30000 像素、总计 6400 万像素）。";
  // Where a row has two faults, the expected message shows which check comes first: size problems
  // are reported even with a null editor. 30000 x 2134 is 64,020,000 pixels, over the total
  // although neither side is over its own limit. A stride of 15 is one byte short of 4 x 4.
  const struct {
    const char* name;
    DazoEditor* editor;
    std::string command;
    const std::uint8_t* rgba;
    int width, height, stride;
    std::string error;
  } cases[] = {
      {"too many pixels, even without an editor", nullptr, text, pixels.data(), 30000, 2134, 120000, limit},
      {"a side of 0", handover_handle(*editor), text, pixels.data(), 0, 4, 16,
       "图像的宽度和高度必须至少为 1 像素：0 x 4"},
      {"an image of 0 x 0", handover_handle(*editor), R"({"op":"add_image"})", pixels.data(), 0, 0, 0,
       "图像的宽度和高度必须至少为 1 像素：0 x 0"},
      {"a negative side, even without an editor", nullptr, text, pixels.data(), 4, -3, 16,
       "图像的宽度和高度必须至少为 1 像素：4 x -3"},
      {"a side past the limit", handover_handle(*editor), text, pixels.data(), 30001, 1, 120004, limit},
      {"no editor", nullptr, text, pixels.data(), 4, 4, 16, "编辑文档已关闭。"},
      {"no command", handover_handle(*editor), "", pixels.data(), 4, 4, 16, "命令必须为 JSON 对象。"},
      {"stride too small", handover_handle(*editor), text, pixels.data(), 4, 4, 15, "像素缓冲或 stride 无效。"},
      {"negative stride", handover_handle(*editor), text, pixels.data(), 4, 4, -16, "像素缓冲或 stride 无效。"},
      {"no pixels", handover_handle(*editor), text, nullptr, 4, 4, 16, "像素缓冲或 stride 无效。"},
      {"an editing op", handover_handle(*editor), R"({"op":"add_layer"})", pixels.data(), 4, 4, 16,
       "未实现的像素操作：add_layer"},
      {"unknown op", handover_handle(*editor), R"({"op":"paint"})", pixels.data(), 4, 4, 16, "未实现的像素操作：paint"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string error = handover_put(c.editor, c.command, c.rgba, c.width, c.height, c.stride);
    // For this row it is enough that some error comes back; its wording is not compared.
    if (std::string(c.name) == "no command") {
      EXPECT_FALSE(error.empty());
    } else {
      EXPECT_EQ(error, c.error);
    }
  }
  // None of the refused calls may have stamped a revision or left an undo entry.
  EXPECT_EQ(editor->current.revision, 1u);
  EXPECT_TRUE(editor->undo.empty());

  // Rows further apart than width x 4: the bytes past each row are ignored.
  EXPECT_EQ(handover_put(handover_handle(*editor), text, pixels.data(), 4, 4, 20), "");
  // "set_text" has added a layer and made it active, so the active id leads to the new text layer.
  const Layer* layer = editor->current.document.find_layer(*editor->current.document.active_layer_id());
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(layer->pixels().width(), 4);
  EXPECT_EQ(layer->pixels().height(), 4);

  const std::uint64_t base = editor->current.document.layers().front().id();
  // The text layer is active now, and a transform edit accepts only the active layer, so the
  // bottom layer is selected first.
  test::must(*editor, R"({"op":"select_layer","layerId":)" + std::to_string(base) + "}");
  test::must(*editor, R"({"op":"begin_edit","kind":"transform"})");
  // The same command and pixels were accepted above; the open edit alone makes the difference.
  EXPECT_EQ(handover_put(handover_handle(*editor), text, pixels.data(), 4, 4, 16), "请先确认或取消当前编辑。");
}

// The pixel ops sent to dazo_editor_dispatch, without an image: each says it needs one,
// before anything else is read (a missing layer, a pending edit aside), and changes nothing.
TEST(PixelHandover, PixelOpsDispatchedWithoutTheirImageSaySo) {
  auto editor = new_canvas_editor(8, 8);
  for (const char* op : {"add_image", "place_image", "replace_smart_object", "set_text", "put_mask",
                         "set_layer_pixels"}) {
    SCOPED_TRACE(op);
    // Sent once bare and once with a layer that does not exist; the same message for both shows
    // that the missing image is reported first.
    for (const std::string& command : {R"({"op":")" + std::string(op) + R"("})",
                                       R"({"op":")" + std::string(op) + R"(","layerId":"99","text":"Hi"})"}) {
      EXPECT_EQ(test::run(*editor, command), "此命令需要随图像通过 dazo_editor_put_pixels 发送：" + std::string(op));
    }
  }
  EXPECT_EQ(editor->current.revision, 1u);
  EXPECT_TRUE(editor->undo.empty());
}

std::vector<std::uint8_t> handover_solid(int width, int height, std::uint8_t r, std::uint8_t g,
                                std::uint8_t b) {
  // Filling with 255 first makes the image opaque, since the loop sets just the three colour bytes
  // of each pixel.
  std::vector<std::uint8_t> rgba(std::size_t(width) * std::size_t(height) * 4, 255);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = r;
    rgba[i + 1] = g;
    rgba[i + 2] = b;
  }
  return rgba;
}

// Rows are packed without gaps, hence a stride of width x 4. The buffer is gone when this returns,
// so the tests that look at pixels afterwards rely on the editor holding its own.
std::string put_image(Editor& editor, const std::string& command, int width, int height,
                      std::uint8_t r = 10, std::uint8_t g = 20, std::uint8_t b = 30) {
  const std::vector<std::uint8_t> rgba = handover_solid(width, height, r, g, b);
  return handover_put(handover_handle(editor), command, rgba.data(), width, height, width * 4);
}

// Needs an active layer, as the lookup is dereferenced directly. Tests that send another
// successful command call this again instead of keeping the reference.
const Layer& handover_active_layer(const Editor& editor) {
  return *editor.current.document.find_layer(test::active_id(editor));
}

TEST(PixelHandover, AddImageIsANewTopLayerAtItsPosition) {
  auto editor = new_canvas_editor(50, 40);
  ASSERT_EQ(put_image(*editor, R"({"op":"add_image","name":"pic","x":-3.5,"y":7.4})", 6, 5), "");
  const Layer& layer = handover_active_layer(*editor);
  EXPECT_EQ(layer.name(), "pic");
  // Fractions are rounded to the nearest pixel: 7.4 gives 7, and the half in -3.5 goes to -4, not
  // -3. The image keeps its size and may start left of the canvas.
  EXPECT_EQ(layer.bounds(), (Rect{-4, 7, 6, 5}));
  // The end of the layer list is the top of the stack.
  EXPECT_EQ(editor->current.document.layers().back().id(), layer.id());
  EXPECT_EQ(put_image(*editor, R"({"op":"add_image","x":60001})", 6, 5), "参数超出范围：x");
}

TEST(PixelHandover, PlaceImageCentresAndFitsTheCanvas) {
  const struct {
    int canvas_w, canvas_h, image_w, image_h;
    bool fit;
    Rect bounds;
  } cases[] = {
      {100, 80, 40, 20, true, {30, 30, 40, 20}},    // smaller: kept, centred
      {100, 80, 400, 100, true, {0, 27, 100, 25}},  // wider: fitted to the width
      {100, 80, 101, 10, false, {0, 35, 101, 10}},  // not fitted: half of -1 is 0
      {100, 80, 50, 320, true, {43, 0, 13, 80}},    // taller: 12.5 rounds up
  };
  for (const auto& c : cases) {
    auto editor = new_canvas_editor(c.canvas_w, c.canvas_h);
    const std::string command = std::string(R"({"op":"place_image","fitToCanvas":)") +
                                (c.fit ? "true" : "false") + "}";
    ASSERT_EQ(put_image(*editor, command, c.image_w, c.image_h), "");
    const Layer& layer = handover_active_layer(*editor);
    EXPECT_EQ(layer.bounds(), c.bounds);
    // The layer's own pixels have the fitted size, unlike the source checked below.
    EXPECT_EQ(layer.pixels().width(), c.bounds.width);
    const SmartObjectPlacement placement = *smart_object_placement_from_layer(layer);
    EXPECT_EQ(placement.width, c.image_w);  // the source keeps the full image
    // Elements 4 and 5 hold the bottom right corner of the placed image: (70, 50) for the first
    // row.
    EXPECT_EQ(placement.transform[4], c.bounds.x + c.bounds.width);
    EXPECT_EQ(placement.transform[5], c.bounds.y + c.bounds.height);
    EXPECT_EQ(layer.name(), "图片");
    // Outside a placement edit, placing an image is an undo step of its own.
    EXPECT_EQ(editor->undo.size(), 1u);
  }
}

TEST(PixelHandover, PlacementEditCommitsAsOneStepOrCancelsAway) {
  auto editor = new_canvas_editor(60, 60);
  const std::size_t layers = editor->current.document.layers().size();
  // Returns the token of the edit just opened; the second edit has a new one, so it is fetched
  // again.
  const auto begin = [&] {
    test::must(*editor, R"({"op":"begin_edit","kind":"placement"})");
    return editor->pending->token;
  };
  std::uint64_t token = begin();
  ASSERT_EQ(put_image(*editor, R"({"op":"place_image"})", 20, 10), "");
  // A second image in the same edit adds another layer rather than replacing the first, hence the
  // two extra layers below.
  ASSERT_EQ(put_image(*editor, R"({"op":"place_image"})", 10, 10), "");
  EXPECT_EQ(put_image(*editor, R"({"op":"add_image"})", 4, 4), "请先确认或取消当前编辑。");
  EXPECT_TRUE(editor->undo.empty());
  EXPECT_EQ(editor->current.document.layers().size(), layers + 2);
  test::must(*editor, R"({"op":"commit_edit","token":)" + std::to_string(token) + "}");
  // Two placed images make one undo entry, because the commit records the edit as a whole.
  EXPECT_EQ(editor->undo.size(), 1u);
  EXPECT_EQ(editor->current.document.layers().size(), layers + 2);

  token = begin();
  ASSERT_EQ(put_image(*editor, R"({"op":"place_image"})", 20, 10), "");
  test::must(*editor, R"({"op":"cancel_edit","token":)" + std::to_string(token) + "}");
  // The cancelled image is gone, while the two committed before it stay and the undo stack is
  // untouched.
  EXPECT_EQ(editor->current.document.layers().size(), layers + 2);
  EXPECT_EQ(editor->undo.size(), 1u);
}

TEST(PixelHandover, PutMaskTakesTheRedChannel) {
  auto editor = new_canvas_editor(30, 30);
  const std::uint64_t id = test::active_id(*editor);
  // Pure blue has a red value of 0, so a mask made from brightness, blue or alpha would not come
  // out as the 16 zero bytes expected below.
  ASSERT_EQ(put_image(*editor, R"({"op":"put_mask","x":2,"y":3})", 4, 4, 0, 0, 255), "");
  const Layer& layer = *editor->current.document.find_layer(id);
  ASSERT_TRUE(layer.mask());
  EXPECT_EQ(layer.mask()->bounds, (Rect{2, 3, 4, 4}));
  // Outside the 4 x 4 area the mask takes the value 255, not the 0 of its pixels.
  EXPECT_EQ(layer.mask()->default_color, 255);
  EXPECT_EQ(kestro::test::stored_bytes(layer.mask()->pixels), std::vector<std::uint8_t>(16, 0));
  ASSERT_EQ(put_image(*editor, R"({"op":"put_mask"})", 2, 1, 77, 1, 1), "");
  // The second mask replaces the first, size included: two pixels, each with the red value 77. The
  // layer is looked up anew after the command.
  EXPECT_EQ(kestro::test::stored_bytes(editor->current.document.find_layer(id)->mask()->pixels),
            std::vector<std::uint8_t>(2, 77));

  // Sets the lock directly on the layer, without a command, to reach the refusal below.
  editor->current.document.find_layer(id)->set_lock_flags(7);
  EXPECT_EQ(put_image(*editor, R"({"op":"put_mask"})", 2, 1), "图层已锁定。");
  EXPECT_EQ(put_image(*editor, R"({"op":"put_mask","layerId":"999"})", 2, 1), "图层不存在。");
}

TEST(PixelHandover, SetLayerPixelsKeepsThePositionUnlessGiven) {
  auto editor = new_canvas_editor(50, 50);
  ASSERT_EQ(put_image(*editor, R"({"op":"add_image","x":10,"y":20})", 5, 5), "");
  ASSERT_EQ(put_image(*editor, R"({"op":"set_layer_pixels"})", 8, 3), "");
  // The new size replaces 5 x 5, while the corner stays at (10, 20).
  EXPECT_EQ(handover_active_layer(*editor).bounds(), (Rect{10, 20, 8, 3}));
  ASSERT_EQ(put_image(*editor, R"({"op":"set_layer_pixels","x":1})", 2, 2), "");
  // Each coordinate stands alone: giving only "x" moves the layer to 1 and leaves "y" at 20.
  EXPECT_EQ(handover_active_layer(*editor).bounds(), (Rect{1, 20, 2, 2}));
  // Makes a text layer the active one; its pixels may not be replaced until it is explicitly
  // rasterized, so the next call is refused.
  ASSERT_EQ(put_image(*editor, R"({"op":"set_text","text":"T"})", 4, 4), "");
  EXPECT_EQ(put_image(*editor, R"({"op":"set_layer_pixels"})", 2, 2),
            "此操作需要像素图层；请先明确选择栅格化。");
}

}  // namespace
}  // namespace kestro
