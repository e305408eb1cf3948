// Tests of layer thumbnails: pixel, group, shape and adjustment layers, and bad arguments.
#include "editor/layer_thumbnail.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "color/adjustment_layer_metadata.h"
#include "editor/dazo_editor.h"
#include "editor_test_support.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "support/document_builders.h"
#include "vector/path_builders.h"
#include "vector/shape_raster.h"

namespace kestro {
namespace {

// Renders the thumbnails of several kinds of layer from one shared document and checks their size
// and sampled pixels, then checks the refusals through the C functions. Successful renders go
// through a helper that copies the returned buffer into this struct and frees it, so the tests own
// plain values. Pixels are RGBA, four bytes each, row by row without padding, and `at` does no
// range check.
struct Thumbnail {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> bytes;
  const std::uint8_t* at(int x, int y) const { return &bytes[std::size_t(y * width + x) * 4]; }
};

Thumbnail thumbnail(Editor& editor, const std::string& id, int max_side) {
  Thumbnail t;
  std::size_t length = 0;
  // The buffer belongs to the caller and is released with `std::free`, so it is copied first.
  std::uint8_t* bytes =
      render_layer_thumbnail(&editor, id.c_str(), max_side, &t.width, &t.height, &length);
  t.bytes.assign(bytes, bytes + length);
  std::free(bytes);
  return t;
}

// A 500 x 300 canvas: a 400 x 200 red layer at (50, 50), hidden and clipped, a group of a
// green square, a shape layer and an adjustment layer.
std::unique_ptr<Editor> thumbnail_editor() {
  // Layers get explicit ids 2 to 6, which the tests pass as text.
  auto editor = new_canvas_editor(500, 300);
  Document& document = editor->current.document;
  Layer red = test::solid_layer(2, {50, 50, 400, 200}, {255, 0, 0});
  // Each of these three settings would change how the layer shows in the composite, so a plain red
  // thumbnail proves they are ignored.
  red.set_visible(false);
  red.set_clipped(true);
  red.set_blend_mode(BlendMode::multiply);
  document.add_layer(red);
  document.add_layer(test::group_of(3, {test::solid_layer(4, {0, 0, 100, 100}, {0, 255, 0})}));
  Layer shape(5, "shape", PixelBuffer(0, 0, PixelFormat::rgba8()));
  VectorShapeContent content;
  content.path = test::path_of({test::rectangle(100, 100, 300, 200)});
  content.fill.color = {0, 0, 255};
  shape.set_vector_shape(content);
  shape.metadata()["kestro.vector.shape"] = "1";
  // The layer starts with a 0 x 0 buffer, so its pixels have to be drawn from the content set
  // above before it has bounds to crop to.
  update_vector_shape_raster(shape, {0, 0, 500, 300}, nullptr);
  document.add_layer(shape);
  Layer adjustment(6, "levels", LayerKind::adjustment);
  configure_adjustment_layer(adjustment, AdjustmentSettings{});
  document.add_layer(adjustment);
  return editor;
}

TEST(LayerThumbnail, ShowsTheLayerAloneCroppedToItsBounds) {
  auto editor = thumbnail_editor();
  const std::string before = snapshot_text(*editor);

  // The longer side, 400, is brought down to 100, a quarter, so 200 becomes 50.
  const Thumbnail pixel = thumbnail(*editor, "2", 100);  // hidden, clipped and multiplying
  EXPECT_EQ(pixel.width, 100);
  EXPECT_EQ(pixel.height, 50);
  EXPECT_EQ(std::vector<std::uint8_t>(pixel.at(0, 0), pixel.at(0, 0) + 4),
            (std::vector<std::uint8_t>{255, 0, 0, 255}));

  // 500 x 300 shrinks by five to 100 x 60. The green square then covers about 20 x 20, so (5, 5)
  // is inside it and (50, 30) is transparent.
  const Thumbnail group = thumbnail(*editor, "3", 100);  // the whole canvas
  EXPECT_EQ(group.width, 100);
  EXPECT_EQ(group.height, 60);
  EXPECT_EQ(group.at(5, 5)[1], 255);
  EXPECT_EQ(group.at(50, 30)[3], 0);

  const Thumbnail shape = thumbnail(*editor, "5", 1024);  // not scaled up
  const Rect bounds = editor->current.document.find_layer(5)->bounds();
  EXPECT_EQ(shape.width, bounds.width);
  EXPECT_EQ(shape.height, bounds.height);
  const std::uint8_t* middle = shape.at(shape.width / 2, shape.height / 2);
  EXPECT_EQ(std::vector<std::uint8_t>(middle, middle + 4), (std::vector<std::uint8_t>{0, 0, 255, 255}));

  EXPECT_EQ(snapshot_text(*editor), before);
}

TEST(LayerThumbnail, RefusesBadArgumentsAndAdjustmentLayers) {
  auto editor = thumbnail_editor();
  auto* handle = reinterpret_cast<DazoEditor*>(editor.get());
  struct Case {
    const char* layer_id;
    int max_side;
    const char* error;
  };
  // Sides 0 and 1025 lie just outside the accepted range; 1024 is accepted in the test above. "x2"
  // is no number, while "99" is one but names no layer.
  const Case cases[] = {{"2", 0, "缩略图参数无效。"},     {"2", 1025, "缩略图参数无效。"},
                        {nullptr, 10, "缩略图参数无效。"}, {"x2", 10, "图层 ID 无效。"},
                        {"99", 10, "图层不存在。"},      {"6", 10, "调整图层没有独立像素缩略图。"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    // Starting from 7 shows that a refusal resets the outputs to zero.
    int width = 7, height = 7;
    std::size_t length = 7;
    EXPECT_EQ(dazo_editor_render_layer(handle, c.layer_id, c.max_side, &width, &height, &length),
              nullptr);
    EXPECT_STREQ(dazo_editor_last_error(), c.error);
    EXPECT_EQ(width + height + int(length), 0);
  }
  // With null outputs as well as a null editor, the argument error is the one reported.
  EXPECT_EQ(dazo_editor_render_layer(nullptr, "2", 10, nullptr, nullptr, nullptr), nullptr);
  EXPECT_STREQ(dazo_editor_last_error(), "缩略图参数无效。");
  int width = 0, height = 0;
  std::size_t length = 0;
  EXPECT_EQ(dazo_editor_render_layer(nullptr, "2", 10, &width, &height, &length), nullptr);
  EXPECT_STREQ(dazo_editor_last_error(), "编辑文档已关闭。");
}

}  // namespace
}  // namespace kestro
