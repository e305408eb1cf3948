// Tests of what the history counts: every pixel buffer and shared payload a state holds,
// vector-mask and shape rasters included, each once however many states share it, and
// nothing that the current state holds.
#include "editor/history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "model/layer_vector_mask.h"
#include "model/smart_filter_stack.h"
#include "model/vector_shape_content.h"
#include "vector/path_builders.h"

namespace kestro {
namespace {

// A 40 x 30 canvas: a gray8 raster over it is 1,200 bytes.
constexpr int kAccountedWidth = 40;
constexpr int kAccountedHeight = 30;
constexpr std::uint64_t kCanvasRaster = 1'200;
// A rectangle's four corners.
constexpr std::uint64_t kRectanglePoints = 4 * sizeof(PathAnchor);

// Each call makes a buffer of its own at one byte per pixel, so a 10 x 7 plane adds 70 bytes to a
// count. Only copies of the returned buffer share its storage.
PixelBuffer gray_plane(int width, int height, std::uint8_t value) {
  PixelBuffer buffer(width, height, PixelFormat::gray8());
  buffer.clear(value);
  return buffer;
}

// A state of one 40 x 30 layer (id 1), whose pixels every state of a case shares.
State one_layer_state(const PixelBuffer& pixels) {
  State state;
  state.document = Document(kAccountedWidth, kAccountedHeight, PixelFormat::rgba8());
  // The id has to be 1, because first_layer_of looks the layer up by it. The current state keeps
  // sharing these 4,800 bytes of pixels, so they appear in no expected count.
  state.document.add_layer(Layer(1, "L", pixels));
  return state;
}

// Needs a state that holds layer 1, as those from one_layer_state do. The reference points into
// that state, so a change made through it edits the state in place.
Layer& first_layer_of(State& state) { return *state.document.find_layer(1); }

// An inverted vector mask whose raster covers the canvas, as a move draws it again.
LayerVectorMask inverted_mask(PixelBuffer raster, VectorPath path = {}) {
  LayerVectorMask mask;
  mask.path = std::move(path);
  mask.invert = true;
  // The bounds are the whole canvas whatever buffer is passed: a raster given here must be 40 x
  // 30, and an empty one leaves only the path's points to count.
  mask.raster.bounds = {0, 0, kAccountedWidth, kAccountedHeight};
  mask.raster.pixels = std::move(raster);
  return mask;
}

// The same part moved by whole pixels: a new part that keeps the raster's storage, shifted_mask.
LayerVectorMask shifted_mask(const LayerVectorMask& mask, int dx) {
  LayerVectorMask moved = mask;
  translate_vector_path(moved.path, dx, 0);
  // Only the bounds move, by 5 for a dx of 5. Writing to the pixels instead could give the copy
  // storage of its own, and the sharing under test would be gone.
  moved.raster.bounds.x += dx;
  return moved;
}

struct AccountingCase {
  const char* name;
  // Builds the undo and redo states around the current state, all copies of `base`.
  std::function<void(Editor&, const State& base)> build;
  // Expected from history_only_bytes: what undo and redo states hold together beyond the current
  // state.
  std::uint64_t history_bytes;
  // Expected from undo_only_bytes: smaller than history_bytes when a redo state holds the same
  // storage, as dropping the undo state would not free it.
  std::uint64_t undo_bytes;
};

TEST(HistoryAccounting, CountsEveryRasterAndPayloadOnce) {
  // Made once, outside the loop, so the states of a case get copies of one buffer and not equal
  // buffers with separate storage.
  const PixelBuffer pixels(kAccountedWidth, kAccountedHeight, PixelFormat::rgba8());
  const AccountingCase cases[] = {
      {"a vector mask's raster that only an undo state holds",
       [](Editor& editor, const State& base) {
         State before = base;
         first_layer_of(before).set_vector_mask(inverted_mask(gray_plane(kAccountedWidth, kAccountedHeight, 255)));
         editor.undo.push_back(before);
         // The current state gets a different raster, which leaves the first one to the undo state
         // alone. The total is 1,200 and not 2,400, since the current state's own raster adds
         // nothing.
         first_layer_of(editor.current).set_vector_mask(inverted_mask(gray_plane(kAccountedWidth, kAccountedHeight, 254)));
       },
       kCanvasRaster, kCanvasRaster},
      {"one raster that two undo states share counts once",
       [](Editor& editor, const State& base) {
         State before = base;
         first_layer_of(before).set_vector_mask(inverted_mask(gray_plane(kAccountedWidth, kAccountedHeight, 255)));
         editor.undo.push_back(before);
         // Changes the layer but not its mask, so the two undo states differ and still hold the
         // same raster: 1,200 bytes, not 2,400.
         first_layer_of(before).set_bounds({3, 0, kAccountedWidth, kAccountedHeight});
         editor.undo.push_back(before);
         first_layer_of(editor.current).set_vector_mask(inverted_mask(gray_plane(kAccountedWidth, kAccountedHeight, 254)));
       },
       kCanvasRaster, kCanvasRaster},
      {"a raster the current state shares counts nothing, in a new part too",
       [](Editor& editor, const State& base) {
         State before = base;
         first_layer_of(before).set_vector_mask(inverted_mask(gray_plane(kAccountedWidth, kAccountedHeight, 255)));
         editor.undo.push_back(before);
         editor.current = before;
         Layer& layer = first_layer_of(editor.current);
         // The part is new, yet its raster has the storage the undo state holds. Counting by part
         // instead of by storage would give 1,200 here. The path is empty, so no points add to the
         // result.
         layer.set_vector_mask_translated(shifted_mask(*layer.vector_mask(), 5));
       },
       0, 0},
      {"a vector mask's raster on a layer inside a group",
       [](Editor& editor, const State& base) {
         State before = base;
         Layer group(2, "G", LayerKind::group);
         // The child has a pixel buffer of its own, 40 x 30 x 4 = 4,800 bytes, which with the
         // mask's 1,200 makes 6,000. A count that looked only at top-level layers would miss both.
         Layer child(3, "C", PixelBuffer(kAccountedWidth, kAccountedHeight, PixelFormat::rgba8()));
         child.set_vector_mask(inverted_mask(gray_plane(kAccountedWidth, kAccountedHeight, 255)));
         group.add_child(child);
         before.document.add_layer(group);
         editor.undo.push_back(before);
       },
       kCanvasRaster + kAccountedWidth * kAccountedHeight * 4, kCanvasRaster + kAccountedWidth * kAccountedHeight * 4},
      {"a raster held by a redo state counts for history, not against the undo budget",
       [](Editor& editor, const State& base) {
         State after = base;
         first_layer_of(after).set_vector_mask(inverted_mask(gray_plane(kAccountedWidth, kAccountedHeight, 255)));
         editor.redo.push_back(after);
         // The same state is on both stacks: the raster counts once for the history, and not at
         // all for undo, because the redo state would keep it alive.
         editor.undo.push_back(after);
       },
       kCanvasRaster, 0},
      {"a vector mask's points count once for the part that holds them",
       [](Editor& editor, const State& base) {
         State before = base;
         first_layer_of(before).set_vector_mask(inverted_mask({}, test::path_of({test::rectangle(5, 5, 20, 20)})));
         editor.undo.push_back(before);
         editor.undo.push_back(before);
         editor.current = before;
         Layer& layer = first_layer_of(editor.current);
         // Moving the path gives the current state a part with its own points. Without this step
         // it would share the undo states' part, and the expected four anchors would drop to zero.
         layer.set_vector_mask_translated(shifted_mask(*layer.vector_mask(), 5));
       },
       kRectanglePoints, kRectanglePoints},
      {"a smart-filter mask and a channel",
       [](Editor& editor, const State& base) {
         State before = base;
         SmartFilterStack stack;
         stack.mask_bounds = {0, 0, 10, 7};
         // 10 x 7 gray pixels are 70 bytes; with the channel's 1,200 the undo state holds 1,270
         // that the current state lacks.
         stack.mask = gray_plane(10, 7, 128);
         first_layer_of(before).set_smart_filter_stack(stack);
         before.document.add_channel(
             DocumentChannel(1, "Alpha 1", DocumentChannelKind::alpha, gray_plane(kAccountedWidth, kAccountedHeight, 9)));
         editor.undo.push_back(before);
       },
       70 + kCanvasRaster, 70 + kCanvasRaster},
      {"a selection's coverage and its traced outline",
       [](Editor& editor, const State& base) {
         State before = base;
         before.selection.active = true;
         before.selection.kind = "ellipse";
         before.selection.bounds = {2, 2, 10, 10};
         // 10 x 10 gray pixels are 100 bytes. Both undo states share this buffer and the outline's
         // three points, so neither is doubled.
         before.selection.coverage = gray_plane(10, 10, 200);
         before.selection.outline = std::make_shared<const SelectionOutline>(
             SelectionOutline{{{2, 2}, {12, 2}, {12, 12}}});
         editor.undo.push_back(before);
         editor.undo.push_back(before);
       },
       100 + 3 * sizeof(FitPoint), 100 + 3 * sizeof(FitPoint)},
      {"a saved path's payload once, its points in every state",
       [](Editor& editor, const State& base) {
         State before = base;
         DocumentPath path(1, "Path 1", DocumentPathKind::saved, test::path_of({test::rectangle(1, 1, 9, 9)}));
         // The parentheses matter: 78 bytes of value 6, where braces would make a list of two. The
         // states share this payload through its pointer, while the four anchors count again for
         // each of the two copies.
         path.set_resource_source(2000, std::make_shared<const std::vector<std::uint8_t>>(78, 6));
         before.document.add_path(path);
         editor.undo.push_back(before);
         editor.undo.push_back(before);
       },
       78 + 2 * kRectanglePoints, 78 + 2 * kRectanglePoints},
      {"what every copy of a document holds of its own, in every state",
       [](Editor& editor, const State& base) {
         State before = base;
         DocumentMetadata& metadata = before.document.metadata();
         metadata.values["psd.version"] = "PSB";                  // 11 + 3
         metadata.raw_global_layer_mask_info.assign(6, 3);
         before.document.color_state().icc_profile.assign(100, 4);
         // With the 14 bytes of the metadata entry, 6 of mask info and 100 of profile, these 40
         // make 160 for each copy.
         first_layer_of(before).raw_psd_blending_ranges().assign(40, 5);
         // The current state has equal contents, yet nothing is subtracted for it: these bytes
         // belong to each copy, so two undo states count 2 x 160 = 320.
         editor.current = before;
         editor.undo.push_back(before);
         editor.undo.push_back(before);
       },
       2 * 160, 2 * 160},
      {"the image resources and document blocks as read once, however many states share them",
       [](Editor& editor, const State& base) {
         State before = base;
         before.document.metadata().raw_image_resources = std::vector<std::uint8_t>(50, 2);
         // Only the block's 20 data bytes are in the expected sum, not its four-letter key.
         before.document.metadata().psd_blocks.push_back({"Patt", std::vector<std::uint8_t>(20, 1), false, 0});
         editor.undo.push_back(before);
         editor.undo.push_back(before);
         // This redo state shares the 50 resource bytes and the first block list, which takes both
         // out of the undo count.
         editor.redo.push_back(before);
         // A copy that adds a block holds a list of its own: both blocks count for it.
         before.document.metadata().psd_blocks.push_back({"Txt2", std::vector<std::uint8_t>(7, 1), false, 1});
         // Its longer list counts 20 + 7 = 27, while its resources are still the shared ones. The
         // history therefore totals 50 + 20 + 27 = 97, and undo alone 27.
         editor.undo.push_back(before);
       },
       50 + 20 + 27, 27},
  };
  for (const AccountingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const State base = one_layer_state(pixels);
    Editor editor;
    // Has to come before build, since several cases replace or edit the current state. Each case
    // starts from a fresh editor, so no stack carries over.
    editor.current = base;
    c.build(editor, base);
    EXPECT_EQ(history_only_bytes(editor), c.history_bytes);
    EXPECT_EQ(undo_only_bytes(editor), c.undo_bytes);
  }
}

}  // namespace
}  // namespace kestro
