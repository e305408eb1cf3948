// Converting pixel layers to smart objects and replacing the content of smart objects,
// through the C interface.
#include "editor/smart_object_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "editor/dazo_editor.h"
#include "editor/editor.h"
#include "editor/editor_test_support.h"
#include "model/layer_locks.h"
#include "model/smart_filter_stack.h"
#include "model/smart_object_layer.h"
#include "model/smart_object_placement.h"
#include "model/smart_object_warp.h"
#include "psd/document/document_io.h"

namespace kestro {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Lets a test drive the C interface and still inspect the Editor behind it. The handle is
// borrowed: the caller's unique_ptr keeps ownership, so it must not be passed to
// dazo_editor_close.
DazoEditor* handle_of(Editor& editor) { return reinterpret_cast<DazoEditor*>(&editor); }

// Sends a command together with an image and returns "" on success or the interface's last error
// text. The stride is width * 4, so the rows must be tightly packed RGBA.
std::string put(Editor& editor, const std::string& command, const Bytes& rgba, int width,
                int height) {
  if (dazo_editor_put_pixels(handle_of(editor), command.c_str(), rgba.data(), width, height,
                             width * 4) == 1) {
    return "";
  }
  return dazo_editor_last_error();
}

// A width x height image of one colour.
Bytes solid(int width, int height, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Both sides are widened before multiplying, so the byte count is computed in size_t rather than
  // int.
  Bytes rgba(std::size_t(width) * std::size_t(height) * 4);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgba[i] = r;
    rgba[i + 1] = g;
    rgba[i + 2] = b;
    rgba[i + 3] = 255;
  }
  return rgba;
}

// A new pixel layer at (x, y) of the given size; returns its id.
std::uint64_t add_pixels(Editor& editor, int x, int y, int width, int height) {
  const std::string command = R"({"op":"add_image","x":)" + std::to_string(x) + R"(,"y":)" +
                              std::to_string(y) + "}";
  EXPECT_EQ(put(editor, command, solid(width, height, 200, 10, 10), width, height), "");
  // The id is taken from the active layer, which relies on add_image making its new layer the
  // active one.
  return test::active_id(editor);
}

// Returns "" when the conversion succeeds and the error text when it is refused, so callers can
// compare the result directly.
std::string convert(Editor& editor, std::uint64_t id) {
  return test::run(editor, R"({"op":"convert_smart_object","layerId":")" + test::id_text(id) + "\"}");
}

TEST(SmartObjectConversion, PlacementSourceAndBlockOfAConvertedLayer) {
  auto editor = new_canvas_editor(300, 200);
  const std::uint64_t id = add_pixels(*editor, 30, 40, 200, 100);
  ASSERT_EQ(convert(*editor, id), "");
  const Document& document = editor->current.document;
  const Layer& layer = *document.find_layer(id);
  const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(layer);
  ASSERT_TRUE(placement);
  // The corners run clockwise from the top left. The layer at (30, 40) is 200 x 100, so its right
  // edge is 30 + 200 = 230 and its bottom edge 40 + 100 = 140.
  EXPECT_EQ(placement->transform, (SmartObjectCorners{30, 40, 230, 40, 230, 140, 30, 140}));
  EXPECT_EQ(placement->width, 200);
  EXPECT_EQ(placement->height, 100);
  EXPECT_EQ(placement->resolution, 72);
  EXPECT_EQ(layer.bounds(), (Rect{30, 40, 200, 100}));
  EXPECT_TRUE(layer_smart_object_block_dirty(layer));
  EXPECT_EQ(layer.metadata().at("kestro.smart_object.raster_status"), "kestro_raster");
  // 36 characters is the length of a UUID written as 32 hex digits with four hyphens.
  EXPECT_EQ(smart_object_placed_uuid(layer).size(), 36u);
  ASSERT_EQ(layer.unknown_psd_blocks().back().key, "SoLd");
  const SmartObjectSource* source = document.metadata().smart_objects.find(placement->source_uuid);
  ASSERT_NE(source, nullptr);
  EXPECT_EQ(source->file_name, layer.name() + ".psd");
  EXPECT_EQ(source->file_creator, "DaZo");
  EXPECT_EQ(source->file_type, "8BPS");
  // The source is a PSD file of the layer's pixels.
  const Document inner = psd::DocumentIo::read(*source->data, {});
  EXPECT_EQ(inner.width(), 200);
  ASSERT_EQ(inner.layers().size(), 1u);
  // 200 is the red value add_pixels paints, so this shows that the layer's own pixels went into
  // the source and not just a canvas of the right size.
  EXPECT_EQ(inner.layers()[0].pixels().pixel(5, 5)[0], 200);

  char* snapshot = dazo_editor_snapshot(handle_of(*editor));
  // The text is copied out first because the buffer has to go back through dazo_editor_free.
  const std::string text = snapshot;
  dazo_editor_free(snapshot);
  EXPECT_NE(text.find("\"replaceable\":true"), std::string::npos);
  EXPECT_NE(text.find("\"transformable\":true"), std::string::npos);

  // A smart object is not converted again; nor is a group.
  EXPECT_EQ(convert(*editor, id), "此操作需要像素图层；请先明确选择栅格化。");
  // One entry for add_image and one for the first conversion; the refused second conversion must
  // not leave an undo step.
  EXPECT_EQ(editor->undo.size(), 2u);
}

TEST(SmartObjectConversion, SavedFileReopensAsTheSamePlacedLayer) {
  auto editor = new_canvas_editor(120, 90);
  const std::uint64_t id = add_pixels(*editor, 10, 20, 50, 40);
  ASSERT_EQ(convert(*editor, id), "");
  const Layer& before = *editor->current.document.find_layer(id);
  const SmartObjectPlacement placement = *smart_object_placement_from_layer(before);
  // The source bytes are copied out of the first editor so that they can be compared with what the
  // reopened file holds.
  const Bytes source = *editor->current.document.metadata().smart_objects.find(
                            placement.source_uuid)->data;

  std::size_t size = 0;
  std::uint8_t* written = dazo_editor_write_psd(handle_of(*editor), 0, &size);
  ASSERT_NE(written, nullptr) << dazo_editor_last_error();
  // The file is kept as a copy, since it is used twice after the written buffer is released: for
  // reopening here and for the independent reader.
  const Bytes file(written, written + size);
  dazo_editor_free(written);

  DazoEditor* reopened = dazo_editor_open_psd(file.data(), file.size());
  ASSERT_NE(reopened, nullptr) << dazo_editor_last_error();
  // The reverse of handle_of. This editor is owned by the test, and the layer and source looked up
  // below point into its document, so it is closed after the last check on them.
  const Document& document = reinterpret_cast<Editor*>(reopened)->current.document;
  const Layer* layer = nullptr;
  // The layer is found by being a smart object, not by its old id, so the test does not depend on
  // ids surviving the round trip. The loop looks at root layers, which is where the converted
  // layer lies.
  for (const Layer& candidate : document.layers()) {
    if (layer_is_smart_object(candidate)) layer = &candidate;
  }
  ASSERT_NE(layer, nullptr);
  EXPECT_EQ(smart_object_placement_from_layer(*layer), placement);
  EXPECT_EQ(smart_object_lock_reason(*layer), "");
  EXPECT_EQ(smart_object_placed_uuid(*layer), smart_object_placed_uuid(before));
  const SmartObjectSource* read = document.metadata().smart_objects.find(placement.source_uuid);
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(*read->data, source);
  dazo_editor_close(reopened);

  // An independent reader sees a smart object with that source.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("converted_" + std::to_string(::getpid()) + ".psd");
  // The stream is a temporary that is destroyed at the end of this statement. That flushes and
  // closes the file before the reader opens it. The process id in the name keeps parallel runs
  // apart.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                              std::streamsize(file.size()));
  // The script prints kind:unique_id for each smart object at the root, joined by commas. Its
  // error output is discarded, so a missing interpreter or psd_tools package shows up as empty
  // output and a failed comparison, not as a skipped test.
  const std::string command =
      "/usr/bin/python3 -c \"import sys; from psd_tools import PSDImage; "
      "p = PSDImage.open(sys.argv[1]); "
      "print(','.join(l.kind + ':' + str(l.smart_object.unique_id) for l in p if l.kind == "
      "'smartobject'))\" '" + path.string() + "' 2>/dev/null";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  char line[512] = {};
  // fgets returns null when nothing was printed, which becomes an empty string here. It keeps the
  // line's newline, hence the "\n" in the expected text.
  const std::string output = std::fgets(line, sizeof line, pipe) ? line : "";
  pclose(pipe);
  std::filesystem::remove(path);
  EXPECT_EQ(output, "smartobject:" + placement.source_uuid + "\n");
}

// Three instances of one source: two at the root, one in a group, each of its own size.
struct Instances {
  // Declared before the other members and built by the default initialiser, so the constructor
  // body can already use the editor. The ids keep a fixed order that the tests index by: 0 is the
  // converted 40 x 20 layer, 1 the 80 x 60 copy at the root, 2 the 30 x 90 copy inside the group.
  std::unique_ptr<Editor> editor = new_canvas_editor(400, 300);
  std::vector<std::uint64_t> ids;
  std::string source_uuid;

  Instances() {
    const std::uint64_t first = add_pixels(*editor, 10, 10, 40, 20);
    EXPECT_EQ(convert(*editor, first), "");
    Document& document = editor->current.document;
    // The template for the copies. They inherit its placement and with it the source uuid, which
    // is what makes them instances of one source.
    const Layer original = *document.find_layer(first);
    source_uuid = smart_object_source_uuid(original);
    ids.push_back(first);
    const Rect sizes[] = {{100, 50, 80, 60}, {200, 150, 30, 90}};
    std::vector<Layer> copies;
    for (const Rect& bounds : sizes) {
      Layer copy = original.clone_with_id(document.allocate_layer_id());
      // Pixels, bounds and placement corners are changed together so that they agree. The
      // placement's width and height stay at the source's 40 x 20, which gives each instance its
      // own scale.
      copy.set_pixels(PixelBuffer(bounds.width, bounds.height, PixelFormat::rgba8()));
      copy.set_bounds(bounds);
      SmartObjectPlacement placement = *smart_object_placement_from_layer(copy);
      const double x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
      // Corners clockwise from the top left: {100, 50, 80, 60} becomes (100, 50), (180, 50), (180,
      // 110), (100, 110).
      placement.transform = {x, y, x + w, y, x + w, y + h, x, y + h};
      store_smart_object_placement(copy, placement);
      ids.push_back(copy.id());
      copies.push_back(std::move(copy));
    }
    document.add_layer(std::move(copies[0]));
    Layer group(document.allocate_layer_id(), "group", LayerKind::group);
    // One instance sits below the root, so a replacement that walked just the root layers would
    // miss it.
    group.add_child(std::move(copies[1]));
    document.add_layer(std::move(group));
  }

  // Replaces the shared source through the given instance and returns "" or the error text.
  std::string replace(const Bytes& image, int width, int height, std::uint64_t target) {
    return put(*editor, R"({"op":"replace_smart_object","layerId":")" + test::id_text(target) + "\"}",
               image, width, height);
  }
};

TEST(SmartObjectReplacement, EveryInstanceRedrawsAtItsOwnSize) {
  Instances setup;
  // Building the instances has already made history, so the test compares against this count and
  // not against zero.
  const std::size_t history = setup.editor->undo.size();
  // The replacement is aimed at the second instance, yet all three are checked afterwards.
  ASSERT_EQ(setup.replace(solid(10, 10, 0, 0, 255), 10, 10, setup.ids[1]), "");
  const Document& document = setup.editor->current.document;
  const Rect expected[] = {{10, 10, 40, 20}, {100, 50, 80, 60}, {200, 150, 30, 90}};
  for (std::size_t i = 0; i < 3; ++i) {
    const Layer& layer = *document.find_layer(setup.ids[i]);
    EXPECT_EQ(layer.bounds(), expected[i]);
    EXPECT_EQ(layer.pixels().width(), expected[i].width);
    EXPECT_EQ(layer.pixels().height(), expected[i].height);
    // The old pixels had red 200 and the new image is pure blue, so these two channels tell a
    // redrawn instance from a stale one.
    EXPECT_EQ(layer.pixels().pixel(3, 3)[2], 255);
    EXPECT_EQ(layer.pixels().pixel(3, 3)[0], 0);
    const SmartObjectPlacement placement = *smart_object_placement_from_layer(layer);
    // The placement takes the new source's size while the corners stay where they were. For the
    // second instance the horizontal scale goes from 80 / 40 = 2 to 80 / 10 = 8.
    EXPECT_EQ(placement.width, 10);
    EXPECT_EQ(placement.transform[0], expected[i].x);
    EXPECT_TRUE(layer_smart_object_block_dirty(layer));
  }
  // The lookup uses the uuid recorded before the replacement, so the source must stay reachable
  // under it.
  const SmartObjectSource& source = *document.metadata().smart_objects.find(setup.source_uuid);
  EXPECT_EQ(source.file_name, "Replacement.psd");
  EXPECT_EQ(psd::DocumentIo::read(*source.data, {}).layers().at(0).name(), "替换内容");
  // Redrawing three layers and swapping the source count as a single undo step.
  EXPECT_EQ(setup.editor->undo.size(), history + 1);
}

TEST(SmartObjectReplacement, InstancesThatCannotBeRedrawnChangeNothing) {
  {
    Instances setup;
    Layer& warped = *setup.editor->current.document.find_layer(setup.ids[2]);
    SmartObjectWarp warp;
    warp.style = "warpArc";
    warp.value = 10;
    warped.metadata()["kestro.smart_object.warp"] = serialize_smart_object_warp(warp);
    // Read after the warp has been written, so a difference later can come from nothing but the
    // replacement attempts.
    const std::uint64_t revision = setup.editor->current.revision;
    // The target itself is plain, but it shares its source with the warped instance, and one
    // instance that cannot be redrawn blocks them all. Aiming at the warped layer gives the
    // message about the warp instead.
    EXPECT_EQ(setup.replace(solid(4, 4, 1, 2, 3), 4, 4, setup.ids[0]),
              "同源智能对象含当前无法重绘的实例，已保留原内容。");
    EXPECT_EQ(setup.replace(solid(4, 4, 1, 2, 3), 4, 4, setup.ids[2]),
              "变形智能对象暂不支持替换内容。");
    EXPECT_EQ(setup.editor->current.revision, revision);
    // Still the original red; the refused image would have put 1 here.
    EXPECT_EQ(setup.editor->current.document.find_layer(setup.ids[0])->pixels().pixel(1, 1)[0], 200);
  }
  {
    Instances setup;
    setup.editor->current.document.metadata().smart_objects.find(setup.source_uuid)->kind = 1;
    EXPECT_EQ(setup.replace(solid(4, 4, 1, 2, 3), 4, 4, setup.ids[0]),
              "链接智能对象暂只保留，不支持替换。");
  }
  {
    Instances setup;
    // The lock is on a sibling, not on the target, and still stops the replacement.
    setup.editor->current.document.find_layer(setup.ids[1])->set_lock_flags(2);
    EXPECT_EQ(setup.replace(solid(4, 4, 1, 2, 3), 4, 4, setup.ids[0]), "同源智能对象实例已锁定。");
  }
}

// Each refusal of a replacement names what stands in its way.
TEST(SmartObjectReplacement, EachRefusalNamesItsCause) {
  struct Case {
    const char* name;
    std::function<std::uint64_t(Instances&)> target;  // alters the setup, returns the target
    std::string error;
  };
  const Case cases[] = {
      {"no such layer", [](Instances&) { return std::uint64_t{999}; }, "图层不存在。"},
      {"a plain pixel layer",
       [](Instances& setup) { return add_pixels(*setup.editor, 0, 0, 5, 5); },
       "所选图层不是智能对象，不能替换内容。"},
      {"a linked source",
       [](Instances& setup) {
         setup.editor->current.document.metadata().smart_objects.find(setup.source_uuid)->kind = 1;
         return setup.ids[0];
       },
       "链接智能对象暂只保留，不支持替换。"},
      {"a warped instance",
       [](Instances& setup) {
         SmartObjectWarp warp;
         warp.style = "warpArc";
         warp.value = 10;
         // Unlike the test above, the altered instance is the target here, so the message names
         // the warp and not a sibling.
         setup.editor->current.document.find_layer(setup.ids[1])->metadata()["kestro.smart_object.warp"] =
             serialize_smart_object_warp(warp);
         return setup.ids[1];
       },
       "变形智能对象暂不支持替换内容。"},
      {"a filtered instance",
       [](Instances& setup) {
         // A default-constructed stack is enough: having a stack is what blocks the replacement,
         // whatever it holds.
         setup.editor->current.document.find_layer(setup.ids[1])->set_smart_filter_stack(SmartFilterStack{});
         return setup.ids[1];
       },
       "带智能滤镜的智能对象暂不支持替换内容。"},
      {"an instance turned a quarter",
       [](Instances& setup) {
         Layer& layer = *setup.editor->current.document.find_layer(setup.ids[1]);
         SmartObjectPlacement placement = *smart_object_placement_from_layer(layer);
         // The same four points as before, but starting at the top right: the image's top edge now
         // runs down from (180, 50) to (180, 110). The bounding box is unchanged, so just the
         // order of the corners reveals the turn.
         placement.transform = {180, 50, 180, 110, 100, 110, 100, 50};
         store_smart_object_placement(layer, placement);
         return setup.ids[1];
       },
       "暂只支持无透视、无扭曲、无智能滤镜的嵌入智能对象替换。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Instances setup;
    const std::uint64_t target = c.target(setup);
    // Read after the target function has run, because adding the plain pixel layer is itself a
    // command and may move the revision.
    const std::uint64_t revision = setup.editor->current.revision;
    EXPECT_EQ(setup.replace(solid(4, 4, 1, 2, 3), 4, 4, target), c.error);
    EXPECT_EQ(setup.editor->current.revision, revision);
  }
}

}  // namespace
}  // namespace kestro
