// Tests of "merge_down".
#include "editor/merge_down_command.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include "editor/display_rendering.h"
#include "editor_test_support.h"
#include "model/layer_locks.h"
#include "support/document_builders.h"

namespace kestro {
namespace {

using test::must;
using test::run;

// Layers 2 (opaque red over the canvas) and 3 (blue at 50 % opacity over part of it).
std::unique_ptr<Editor> two_layer_editor() {
  auto editor = new_canvas_editor(8, 6);
  Document& document = editor->current.document;
  document.add_layer(test::solid_layer(2, {0, 0, 8, 6}, {200, 0, 0}));
  // The upper layer covers columns 2 to 5 and rows 1 to 4 and leaves red around it, so pixel (3,
  // 2) is a place where the two overlap.
  Layer upper = test::solid_layer(3, {2, 1, 4, 4}, {0, 0, 250});
  upper.set_opacity(0.5f);
  document.add_layer(upper);
  return editor;
}

TEST(MergeDownCommand, MergedPixelsAreTheCompositeOfTheTwo) {
  auto editor = two_layer_editor();
  // The expected pixels come from a copy of the two layers alone, flattened before the command
  // runs: afterwards layer 3 is gone and layer 2 holds the merged pixels.
  Document pair(8, 6, PixelFormat::rgba8());
  pair.add_layer(*editor->current.document.find_layer(2));
  pair.add_layer(*editor->current.document.find_layer(3));
  const PixelBuffer expected = flatten_rgba8(pair);

  must(*editor, R"({"op":"merge_down","layerId":3})");

  const Document& document = editor->current.document;
  EXPECT_EQ(document.find_layer(3), nullptr);
  const Layer& merged = *document.find_layer(2);
  EXPECT_EQ(merged.name(), "L2");
  // The upper layer's 0.5 has gone into the pixels, so keeping it on the merged layer would apply
  // it twice.
  EXPECT_EQ(merged.opacity(), 1.0f);
  EXPECT_EQ(merged.bounds(), (Rect{0, 0, 8, 6}));
  EXPECT_EQ(kestro::test::stored_bytes(merged.pixels()), kestro::test::stored_bytes(expected));
  // Both layers cover (3, 2): red is 200 x 0.5 = 100 and blue 250 x 0.5 = 125, each within 1 for
  // rounding. Alpha stays 255 because the lower layer is opaque.
  const std::uint8_t* blended = merged.pixels().pixel(3, 2);
  EXPECT_NEAR(blended[0], 100, 1);
  EXPECT_NEAR(blended[2], 125, 1);
  EXPECT_EQ(blended[3], 255);
  EXPECT_EQ(document.active_layer_id(), 2u);
}

TEST(MergeDownCommand, StylesDrawFromTheDocumentsPatterns) {
  auto editor = two_layer_editor();
  Document& document = editor->current.document;
  PatternResource pattern;
  pattern.id = "tile";
  pattern.tile = test::solid_pixels(2, 2, {0, 255, 0});
  // The overlay names its pattern only by id and the tile sits in the document's metadata, so a
  // merge that drew the two layers without these patterns would lose the green.
  document.metadata().patterns.adopt(pattern);
  Layer& upper = *document.find_layer(3);
  upper.set_opacity(1.0f);
  LayerPatternOverlay overlay;
  overlay.enabled = true;
  overlay.pattern_id = "tile";
  upper.layer_style().pattern_overlays.push_back(overlay);

  must(*editor, R"({"op":"merge_down","layerId":3})");

  // Neither layer has green of its own, so 255 here can only come from the tile.
  const std::uint8_t* covered = editor->current.document.find_layer(2)->pixels().pixel(3, 2);
  EXPECT_EQ(covered[0], 0);
  EXPECT_EQ(covered[1], 255);
}

TEST(MergeDownCommand, Refusals) {
  struct Case {
    const char* name;
    std::function<void(Document&)> setup;
    std::string command;
    const char* error;
  };
  const char* kOnlyPlain = "当前合并仅支持两个普通混合、非剪贴的非分组图层。";
  const Case cases[] = {
      {"bottom layer", nullptr, R"({"op":"merge_down","layerId":1})", "下方没有图层。"},
      {"bottom of a group",
       [](Document& d) {
         // Layer 5 is the only child of group 4, so it has nothing to merge into, although layers
         // 2 and 3 lie beneath the group: only layers within the same group count.
         Layer group = test::group_of(4, {test::solid_layer(5, {0, 0, 2, 2}, {1, 2, 3})});
         d.add_layer(group);
       },
       R"({"op":"merge_down","layerId":5})", "下方没有图层。"},
      {"lower fully locked", [](Document& d) { d.find_layer(2)->set_lock_flags(7); },
       R"({"op":"merge_down","layerId":3})", "下方图层已锁定，不能合并。"},
      {"lower image pixels locked",
       [](Document& d) { set_layer_locks_image_pixels(*d.find_layer(2), true); },
       R"({"op":"merge_down","layerId":3})", "下方图层已锁定，不能合并。"},
      {"upper clipped", [](Document& d) { d.find_layer(3)->set_clipped(true); },
       R"({"op":"merge_down","layerId":3})", kOnlyPlain},
      {"lower multiplies", [](Document& d) { d.find_layer(2)->set_blend_mode(BlendMode::multiply); },
       R"({"op":"merge_down","layerId":3})", kOnlyPlain},
      {"upper fully locked", [](Document& d) { d.find_layer(3)->set_lock_flags(7); },
       R"({"op":"merge_down","layerId":3})", "图层已锁定。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = two_layer_editor();
    // Calling an empty std::function throws, so the case without a setup skips it. The snapshot is
    // taken after the setup, so that it differs only if the refused command changes something.
    if (c.setup) c.setup(editor->current.document);
    const std::string before = snapshot_text(*editor);
    EXPECT_EQ(run(*editor, c.command), c.error);
    EXPECT_EQ(snapshot_text(*editor), before);
  }
}

}  // namespace
}  // namespace kestro
