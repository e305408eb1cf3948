// An edited layer keeps its rows in bands shared with the undo states. Whatever the host
// does with the document next - render, thumbnails, previews, snapshots, saving, hit tests,
// geometry and further edits - reads those rows band by band: no buffer of the current
// state or the history ever gets a joined copy of its rows, which would cost the whole
// layer again and be counted against the history budget.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "editor/dazo_editor.h"
#include "editor/editor.h"
#include "editor_test_support.h"
#include "model/pixel_storage.h"

namespace kestro {
namespace {

using test::must;

// The pieces a buffer holds beyond its bands: a joined copy of its rows.
bool holds_joined_copy(const PixelBuffer& buffer) {
  if (buffer.empty()) return false;
  std::size_t pieces = 0;
  buffer.visit_storage([&](const void*, std::size_t) { ++pieces; });
  const std::size_t bands = std::size_t((buffer.height() + buffer.band_rows() - 1) / buffer.band_rows());
  return pieces != bands;
}

std::string joined_buffers(const Editor& editor) {
  std::string found;
  const auto check = [&](const State& state, const char* where) {
    visit_pixel_buffers(state.document, [&](const PixelBuffer& buffer) {
      if (holds_joined_copy(buffer)) found += std::string(where) + " ";
    });
    if (holds_joined_copy(state.selection.coverage)) found += std::string(where) + "-selection ";
  };
  check(editor.current, "current");
  for (const State& state : editor.undo) check(state, "undo");
  for (const State& state : editor.redo) check(state, "redo");
  return found;
}

// 1024 x 1024 rgba8: 64-row bands. A fill of a few rows leaves the layer in pieces.
std::unique_ptr<Editor> edited_editor() {
  auto editor = new_canvas_editor(1024, 1024);
  must(*editor, R"({"op":"fill","color":"#808080"})");
  must(*editor, R"({"op":"add_mask"})");
  must(*editor, R"({"op":"batch","commands":[{"op":"set_selection","x":10,"y":300,"width":50,"height":20},{"op":"fill","color":"#3366cc"}]})");
  must(*editor, R"({"op":"stroke","target":"mask","size":20,"color":"#000000","points":[{"x":500,"y":700},{"x":540,"y":700}]})");
  must(*editor, R"({"op":"clear_selection"})");
  return editor;
}

TEST(EditedLayerReads, DisplayAndSavingReadTheBands) {
  auto owned = edited_editor();
  ASSERT_FALSE(owned->current.document.find_layer(1)->pixels().contiguous());
  DazoEditor* handle = reinterpret_cast<DazoEditor*>(owned.get());
  int width = 0, height = 0;
  std::size_t length = 0;
  dazo_editor_free(dazo_editor_render(handle, 0, &width, &height, &length));
  dazo_editor_free(dazo_editor_render(handle, 300, &width, &height, &length));
  dazo_editor_free(dazo_editor_render_layer(handle, "1", 128, &width, &height, &length));
  dazo_editor_free(dazo_editor_preview(handle, R"({"op":"adjust","kind":"invert"})", 256, &width, &height, &length));
  dazo_editor_free(dazo_editor_snapshot(handle));
  EXPECT_NE(dazo_editor_hit_test(handle, 20, 310), 0u);
  dazo_editor_free(dazo_editor_write_psd(handle, 0, &length));
  EXPECT_GT(length, 0u);
  EXPECT_EQ(joined_buffers(*owned), "");
  owned.release();
  dazo_editor_close(handle);
}

TEST(EditedLayerReads, FurtherEditsReadTheBands) {
  const char* commands[] = {
      R"({"op":"heal","size":20,"sourceX":100,"sourceY":500,"points":[{"x":100,"y":600},{"x":140,"y":600}]})",
      R"({"op":"clone","size":20,"sourceX":100,"sourceY":500,"points":[{"x":200,"y":600},{"x":240,"y":600}]})",
      R"({"op":"heal","size":16,"points":[{"x":30,"y":310}]})",
      R"({"op":"wand","x":20,"y":310,"tolerance":10})",
      R"({"op":"filter","kind":"gaussian_blur","parameters":{"radius":2}})",
      R"({"op":"adjust","kind":"invert"})",
      R"({"op":"duplicate_layer"})",
      R"({"op":"move_layer","x":3,"y":5})",
      R"({"op":"flip_layer","axis":"horizontal"})",
      R"({"op":"batch","commands":[{"op":"remove_mask"},{"op":"scale_layer","width":300,"height":200}]})",
      R"({"op":"batch","commands":[{"op":"remove_mask"},{"op":"transform_layer","x":10,"y":10,"width":700,"height":900}]})",
      R"({"op":"crop","x":10,"y":20,"width":900,"height":800})",
      R"({"op":"resize","width":400,"height":500})",
      R"({"op":"rotate","degrees":90})",
      R"({"op":"rotate","degrees":30})",
      R"({"op":"invert_mask"})",
  };
  for (const char* command : commands) {
    SCOPED_TRACE(command);
    auto editor = edited_editor();
    must(*editor, command);
    EXPECT_EQ(joined_buffers(*editor), "");
  }
}

}  // namespace
}  // namespace kestro
