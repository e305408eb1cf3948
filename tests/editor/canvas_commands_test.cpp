// Tests of the canvas commands "crop", "resize" and "rotate".
#include "editor/canvas_commands.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "editor_test_support.h"
#include "host_editor.h"
#include "model/document_path.h"
#include "model/vector_path.h"
#include "model/vector_shape_content.h"
#include "support/geometry_fixtures.h"
#include "vector/shape_raster.h"

namespace kestro {
namespace {

using test::must;
using test::run;

constexpr const char* kCanvasTooLarge =
    "画布或图层超出当前内存限制（单边 30000 像素、总计 6400 万像素）。";

// An editor of width x height whose layer 1 holds patterned pixels, with a selection.
std::unique_ptr<Editor> patterned_editor(int width, int height) {
  auto editor = new_canvas_editor(width, height);
  Layer& layer = *editor->current.document.find_layer(1);
  layer.set_pixels(test::patterned_pixels(width, height, PixelFormat::rgba8()));
  must(*editor, R"({"op":"set_selection","x":1,"y":1,"width":2,"height":2})");
  return editor;
}

TEST(CanvasCommands, CropToTheRectangleInsideTheCanvas) {
  struct Case {
    const char* command;
    Rect kept;  // of the old canvas
  };
  for (const Case& c : {Case{R"({"op":"crop"})", {0, 0, 1, 1}},
                        Case{R"({"op":"crop","x":6,"y":-3,"width":10,"height":5.5})", {6, 0, 4, 3}},
                        Case{R"({"op":"crop","x":2,"y":1,"width":3,"height":4})", {2, 1, 3, 4}}}) {
    SCOPED_TRACE(c.command);
    auto editor = patterned_editor(10, 8);
    const PixelBuffer before = editor->current.document.find_layer(1)->pixels();
    must(*editor, c.command);
    const Document& document = editor->current.document;
    EXPECT_EQ(document.width(), c.kept.width);
    EXPECT_EQ(document.height(), c.kept.height);
    EXPECT_EQ(document.find_layer(1)->pixels().pixel(0, 0)[1],
              before.pixel(c.kept.x, c.kept.y)[1]);
    EXPECT_FALSE(editor->current.selection.active);
  }
}

TEST(CanvasCommands, RefusalsLeaveTheEditorAsItWas) {
  struct Case {
    const char* command;
    const char* error;
  };
  const Case cases[] = {
      {R"({"op":"crop","x":10,"y":0,"width":5,"height":5})", "裁剪区域无效。"},
      {R"({"op":"crop","width":30001})", "参数超出范围：width"},
      {R"({"op":"resize","width":0})", "参数超出范围：width"},
      {R"({"op":"resize","width":30000,"height":30000})", kCanvasTooLarge},
      {R"({"op":"rotate","degrees":361})", "参数超出范围：degrees"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    auto editor = patterned_editor(10, 8);
    const std::string before = snapshot_text(*editor);
    EXPECT_EQ(run(*editor, c.command), c.error);
    EXPECT_EQ(snapshot_text(*editor), before);
  }
}

TEST(CanvasCommands, RotationsPredictTheirCanvasBeforeTurning) {
  // Turned by 45 degrees, a 30000 x 2 canvas would need 21215 x 21215 pixels.
  auto wide = new_canvas_editor(30000, 2);
  const std::string before = snapshot_text(*wide);
  EXPECT_EQ(run(*wide, R"({"op":"rotate","degrees":45})"), kCanvasTooLarge);
  EXPECT_EQ(snapshot_text(*wide), before);
  must(*wide, R"({"op":"rotate"})");
  EXPECT_EQ(wide->current.document.width(), 2);
  EXPECT_EQ(wide->current.document.height(), 30000);

  auto editor = patterned_editor(30, 20);
  must(*editor, R"({"op":"rotate","degrees":0})");
  EXPECT_EQ(editor->current.document.width(), 30);
  EXPECT_FALSE(editor->current.selection.active);
}

TEST(CanvasCommands, ResizeResamplesAndUndoRestores) {
  auto editor = patterned_editor(10, 8);
  const Document before = editor->current.document;
  must(*editor, R"({"op":"resize","width":5})");
  EXPECT_EQ(editor->current.document.width(), 5);
  EXPECT_EQ(editor->current.document.height(), 8);
  EXPECT_EQ(editor->current.document.find_layer(1)->bounds(), (Rect{0, 0, 5, 8}));
  EXPECT_FALSE(editor->current.selection.active);
  const Document after = editor->current.document;
  must(*editor, R"({"op":"undo"})");
  test::expect_same_document(editor->current.document, before);
  EXPECT_TRUE(editor->current.selection.active);
  must(*editor, R"({"op":"redo"})");
  test::expect_same_document(editor->current.document, after);
}

TEST(CanvasCommands, ResizeRefusesLayersThatWouldPassTheBudgetBeforeAllocating) {
  // A layer far larger than the canvas grows with it: 4000 x 2000 pixels scaled by 100 in
  // each direction would need terabytes.
  auto editor = new_canvas_editor(40, 20);
  editor->current.document.find_layer(1)->set_pixels(PixelBuffer(4000, 2000, PixelFormat::rgba8()));
  EXPECT_EQ(run(*editor, R"({"op":"resize","width":4000,"height":2000})"),
            "文档图层、蒙版及嵌入源内容超过 512 MB 可重新打开预算，请缩小图片或减少图层后重试。");
  EXPECT_EQ(editor->current.document.width(), 40);
}

// A closed square from (left, top) to (right, bottom), corners without handles.
VectorPath square_path(double left, double top, double right, double bottom) {
  PathSubpath square;
  for (const auto& [x, y] : {std::pair{left, top}, std::pair{right, top}, std::pair{right, bottom},
                             std::pair{left, bottom}}) {
    square.anchors.push_back({x, y, x, y, x, y, false});
  }
  VectorPath path;
  path.subpaths = {square};
  return path;
}

// A file holds a document path's points, like a shape's, only up to 128 widths and heights of
// its canvas from the origin. A 1000 x 1000 file whose saved path is a square from 100 to 900
// pixels, cropped to 4 x 4, would hold its far corners 225 widths out: the crop used to pass
// and pull them in to 512 pixels without a word; it is refused, naming the path, and changes
// nothing. Cropped to 8 x 8 (112.5 widths) the path stays whole, in the document and in the file.
TEST(CanvasCommands, ACropThatWouldTakeADocumentPathPastTheFilesReachIsRefused) {
  const VectorPath square = square_path(100, 100, 900, 900);
  std::vector<std::uint8_t> file;
  {
    test::HostEditor made(1000, 1000);
    Document& document = made.document();
    document.add_path(DocumentPath(document.allocate_path_id(), "Square", DocumentPathKind::saved, square));
    file = made.write_psd();
  }
  test::HostEditor editor(file);
  ASSERT_TRUE(editor.is_open()) << editor.open_error();
  ASSERT_EQ(editor.document().paths().size(), 1u);
  ASSERT_TRUE(editor.document().paths()[0].path() == square);
  const std::string snapshot = editor.snapshot();
  const std::vector<std::uint8_t> written = editor.write_psd();
  EXPECT_EQ(editor.send(R"({"op":"crop","x":0,"y":0,"width":4,"height":4})"),
            "画布变换后路径“Square”将超出文件可保存的范围（新画布宽或高的 128 倍）。请裁剪更大的区域。");
  EXPECT_EQ(editor.snapshot(), snapshot);
  EXPECT_TRUE(editor.write_psd() == written);
  ASSERT_EQ(editor.send(R"({"op":"crop","x":0,"y":0,"width":8,"height":8})"), "");
  EXPECT_TRUE(editor.document().paths()[0].path() == square);
  test::HostEditor reopened(editor.write_psd());
  ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
  ASSERT_EQ(reopened.document().paths().size(), 1u);
  EXPECT_TRUE(reopened.document().paths()[0].path() == square);
}

// A resize keeps every point at the same number of canvas widths and heights, and a free turn
// brings none farther than the file holds on the side it comes from (tested with parked
// shapes), so they refuse only a path that already stands past a file's reach: here one that a
// caller of the engine's interface set 300 widths out, as no command does (a turn by 30
// degrees brings it to 189 widths of the turned canvas), a shape's, a saved path or the work
// path (a crop to 60 x 60 takes it 500 widths out). Each refusal names the layer or path and
// changes nothing.
TEST(CanvasCommands, AResizeOrTurnOfAPathPastTheFilesReachIsRefused) {
  constexpr const char* kLayerRefusal =
      "画布变换后图层“Far”的矢量路径将超出文件可保存的范围（新画布宽或高的 128 倍）。请将该图层移近画布，或裁剪更大的区域。";
  constexpr const char* kPathRefusal =
      "画布变换后路径“Far path”将超出文件可保存的范围（新画布宽或高的 128 倍）。请裁剪更大的区域。";
  enum class Holder { shape, saved_path, work_path };
  struct Case {
    const char* name;
    Holder holder;
    const char* command;
    const char* error;
  };
  const Case cases[] = {
      {"a shape, resized", Holder::shape, R"({"op":"resize","width":50,"height":70})", kLayerRefusal},
      {"a shape, turned by 30 degrees", Holder::shape, R"({"op":"rotate","degrees":30})", kLayerRefusal},
      {"a document path, resized", Holder::saved_path, R"({"op":"resize","width":300,"height":100})", kPathRefusal},
      {"the work path, resized", Holder::work_path, R"({"op":"resize","width":300,"height":100})", kPathRefusal},
      {"the work path, turned by 30 degrees", Holder::work_path, R"({"op":"rotate","degrees":30})", kPathRefusal},
      {"the work path, cropped", Holder::work_path, R"({"op":"crop","x":0,"y":0,"width":60,"height":60})",
       kPathRefusal},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::HostEditor editor(100, 100);
    Document& document = editor.document();
    const VectorPath far = square_path(30000, 40, 30010, 60);
    if (c.holder != Holder::shape) {
      document.add_path(DocumentPath(document.allocate_path_id(), "Far path",
                                     c.holder == Holder::work_path ? DocumentPathKind::work : DocumentPathKind::saved,
                                     far));
    } else {
      VectorShapeContent shape;
      shape.path = far;
      shape.fill.color = {200, 40, 40};
      Layer layer(document.allocate_layer_id(), "Far", PixelBuffer());
      layer.metadata()["kestro.vector.shape"] = "1";
      layer.set_vector_shape(std::move(shape));
      update_vector_shape_raster(layer, Rect::from_size(100, 100), nullptr);
      document.add_layer(std::move(layer));
    }
    const std::string snapshot = editor.snapshot();
    EXPECT_EQ(editor.send(c.command), c.error);
    EXPECT_EQ(editor.snapshot(), snapshot);
    EXPECT_EQ(document.width(), 100);
  }
}

}  // namespace
}  // namespace kestro
