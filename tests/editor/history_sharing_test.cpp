// Tests of what undo states share: an edit of a few rows of a large layer costs the history
// the bands of those rows, and undo, redo, clones, duplicates and merges keep the rest shared.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <random>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "editor/history.h"
#include "editor/psd_documents.h"
#include "editor_test_support.h"
#include "psd/codec/stored_image_data.h"
#include "psd/document/document_io.h"
#include "support/corpus_bytes.h"

namespace kestro {
namespace {

using test::must;

// A 4096 x 4096 canvas: its rgba8 rows are 16,384 bytes, kept in bands of 16 rows.
constexpr int kSide = 4096;
constexpr std::uint64_t kBandBytes = 16 * 16'384;

std::vector<const void*> pieces_of_buffer(const PixelBuffer& buffer) {
  std::vector<const void*> pieces;
  buffer.visit_storage([&](const void* address, std::size_t) { pieces.push_back(address); });
  return pieces;
}

// How many pieces of `a` are pieces of `b` too.
std::size_t shared_pieces(const PixelBuffer& a, const PixelBuffer& b) {
  const std::vector<const void*> theirs = pieces_of_buffer(b);
  const std::set<const void*> lookup(theirs.begin(), theirs.end());
  std::size_t count = 0;
  for (const void* piece : pieces_of_buffer(a)) count += lookup.count(piece);
  return count;
}

std::uint64_t bytes_hash(const PixelBuffer& buffer) {
  std::uint64_t hash = 1469598103934665603ull;
  for (int y = 0; y < buffer.height(); ++y) {
    for (const std::uint8_t byte : buffer.row(y)) hash = (hash ^ byte) * 1099511628211ull;
  }
  return hash;
}

const PixelBuffer& layer_pixels(const Editor& editor, std::uint64_t id) {
  return editor.current.document.find_layer(id)->pixels();
}

// A canvas whose layer is painted all over, opaque (a blank layer's bands hold no memory, so
// they would cost the history nothing).
std::unique_ptr<Editor> painted_canvas() {
  auto editor = new_canvas_editor(kSide, kSide);
  PixelBuffer pixels(kSide, kSide, PixelFormat::rgba8());
  const std::span<std::uint8_t> bytes = pixels.data();
  for (std::size_t i = 0; i < bytes.size(); i += 4) {
    bytes[i] = 0x80;
    bytes[i + 1] = std::uint8_t(i >> 16);
    bytes[i + 2] = 0x40;
    bytes[i + 3] = 0xFF;
  }
  editor->current.document.find_layer(1)->set_pixels(std::move(pixels));
  return editor;
}

// A 40 x 20 fill inside a rectangle selection at (x, y), as one undo step.
std::string small_fill(int x, int y) {
  return R"({"op":"batch","commands":[{"op":"set_selection","x":)" + std::to_string(x) + R"(,"y":)" +
         std::to_string(y) + R"(,"width":40,"height":20},{"op":"fill","color":"#3366cc"}]})";
}

// The bands rows y .. y + 19 fall in.
std::uint64_t bands_of_rows(int y) { return std::uint64_t((y + 19) / 16 - y / 16 + 1); }

TEST(HistorySharing, SmallFillsOnALargeLayerCostTheirBandsAndAllUndo) {
  auto editor = painted_canvas();
  const PixelBuffer before = layer_pixels(*editor, 1);
  const std::uint64_t initial = bytes_hash(before);
  std::uint64_t expected = 0;
  for (int i = 0; i < 30; ++i) {
    const int y = 100 + 130 * i;
    must(*editor, small_fill(100 + 100 * i, y));
    // Each step keeps the old version of the bands its fill wrote: 64 MiB layers no longer
    // push earlier steps out of the 256 MiB budget.
    expected += bands_of_rows(y) * kBandBytes;
    ASSERT_EQ(history_only_bytes(*editor), expected) << i;
  }
  EXPECT_EQ(editor->undo.size(), 30u);
  const std::uint64_t filled = bytes_hash(layer_pixels(*editor, 1));
  EXPECT_NE(filled, initial);

  for (int i = 0; i < 30; ++i) must(*editor, R"({"op":"undo"})");
  EXPECT_EQ(bytes_hash(layer_pixels(*editor, 1)), initial);
  EXPECT_EQ(layer_pixels(*editor, 1).storage_identity(), before.storage_identity());
  // The redo states hold their own bands only.
  EXPECT_EQ(history_only_bytes(*editor), expected);
  for (int i = 0; i < 30; ++i) must(*editor, R"({"op":"redo"})");
  EXPECT_EQ(bytes_hash(layer_pixels(*editor, 1)), filled);
}

TEST(HistorySharing, BrushAndMaskStrokesCostTheBandsTheyReach) {
  auto editor = painted_canvas();
  must(*editor, R"({"op":"add_mask"})");
  must(*editor, R"({"op":"reset_history"})");
  // Size 20 around row 1000: rows 990 .. 1010 at most, in bands 61 .. 63.
  must(*editor, R"({"op":"stroke","size":20,"color":"#d03020","points":[{"x":500,"y":1000},{"x":540,"y":1000}]})");
  const std::uint64_t painted = history_only_bytes(*editor);
  EXPECT_GE(painted, 2 * kBandBytes);
  EXPECT_LE(painted, 3 * kBandBytes);
  // The mask's gray rows are 4,096 bytes, in bands of 64 rows: rows 990 .. 1010 lie in
  // band 15 (rows 960 .. 1023).
  must(*editor,
       R"({"op":"stroke","target":"mask","size":20,"color":"#000000","points":[{"x":500,"y":1000},{"x":540,"y":1000}]})");
  EXPECT_EQ(history_only_bytes(*editor), painted + 64u * 4096u);
}

TEST(HistorySharing, HalfCanvasFilterAndAdjustKeepOnlyThatHalf) {
  for (const char* command : {R"({"op":"filter","kind":"box_blur","parameters":{"radius":2}})",
                              R"({"op":"adjust","kind":"levels","black":10,"white":240})"}) {
    SCOPED_TRACE(command);
    auto editor = new_canvas_editor(kSide, kSide);
    must(*editor, R"({"op":"fill","color":"#3366cc"})");  // the whole canvas
    must(*editor, R"({"op":"set_selection","x":0,"y":0,"width":4096,"height":2048})");
    must(*editor, R"({"op":"reset_history"})");
    must(*editor, command);
    // The top 2048 rows: 128 bands, 32 MiB of the 64 MiB layer.
    EXPECT_EQ(history_only_bytes(*editor), 128 * kBandBytes);
  }
}

TEST(HistorySharing, FiltersAndAdjustmentsInASmallSelectionKeepOnlyItsRows) {
  for (const char* command : {R"({"op":"filter","kind":"gaussian_blur","parameters":{"radius":10}})",
                              R"({"op":"adjust","kind":"curves","points":[{"x":0,"y":20},{"x":255,"y":240}]})"}) {
    SCOPED_TRACE(command);
    auto editor = new_canvas_editor(kSide, kSide);
    must(*editor, R"({"op":"fill","color":"#3366cc"})");
    must(*editor, R"({"op":"set_selection","x":1000,"y":1000,"width":200,"height":200})");
    must(*editor, R"({"op":"reset_history"})");
    must(*editor, command);
    // Rows 1000 .. 1199 lie in bands 62 .. 74.
    EXPECT_EQ(history_only_bytes(*editor), 13 * kBandBytes);
  }
}

TEST(HistorySharing, ClonesDuplicatesAndMergesKeepUntouchedBandsShared) {
  auto editor = painted_canvas();
  must(*editor, small_fill(0, 0));
  const PixelBuffer original = layer_pixels(*editor, 1);
  const std::uint64_t original_hash = bytes_hash(original);
  const std::size_t bands = pieces_of_buffer(original).size();
  ASSERT_EQ(bands, 256u);

  // A clone of the editor shares every band; its edits copy only theirs.
  const std::unique_ptr<Editor> clone = clone_editor(*editor);
  EXPECT_EQ(layer_pixels(*clone, 1).storage_identity(), original.storage_identity());
  must(*clone, small_fill(2000, 2000));
  EXPECT_EQ(shared_pieces(layer_pixels(*clone, 1), original), bands - 2);
  EXPECT_EQ(bytes_hash(layer_pixels(*editor, 1)), original_hash);

  // A duplicate shares the layer's storage; painting it leaves the original as it was.
  must(*editor, R"({"op":"duplicate_layer","layerId":"1"})");
  const std::uint64_t copy = test::active_id(*editor);
  EXPECT_EQ(layer_pixels(*editor, copy).storage_identity(), original.storage_identity());
  must(*editor, R"({"op":"reset_history"})");
  must(*editor, small_fill(1000, 1000));
  EXPECT_EQ(shared_pieces(layer_pixels(*editor, copy), original), bands - 2);
  EXPECT_EQ(bytes_hash(layer_pixels(*editor, 1)), original_hash);
  // The duplicate's old bands are still the original layer's: history holds no pixels more
  // than the state's own metadata.
  EXPECT_EQ(history_only_bytes(*editor), blending_range_bytes(editor->undo.back().document.layers()));

  // Merging the painted duplicate down: the merged layer differs from the one below in
  // the filled rows only and shares the other bands with it, which history keeps.
  must(*editor, R"({"op":"reset_history"})");
  must(*editor, R"({"op":"merge_down","layerId":")" + std::to_string(copy) + R"("})");
  const PixelBuffer& merged = layer_pixels(*editor, 1);
  EXPECT_EQ(shared_pieces(merged, original), bands - 2);
  // The state before holds the duplicate (whose untouched bands are the merged layer's too)
  // and the layer below: beyond the live bands, the two filled bands of each, and the
  // duplicate's layer-id block (4 bytes), which nothing else holds.
  EXPECT_EQ(history_only_bytes(*editor),
            4 * kBandBytes + 4 + blending_range_bytes(editor->undo.back().document.layers()));
  must(*editor, R"({"op":"undo"})");
  EXPECT_EQ(bytes_hash(layer_pixels(*editor, 1)), original_hash);
}

// A file of one photographic 300 x 300 layer behind its raw composite, which an opened
// document keeps packed; with `kept` false the composite's compression field is one no
// reader knows, so nothing is kept.
std::vector<std::uint8_t> photo_file(bool kept) {
  constexpr int kPhoto = 300;
  PixelBuffer pixels(kPhoto, kPhoto, PixelFormat::rgb8());
  std::mt19937 random(9);
  for (int y = 0; y < kPhoto; ++y) {
    std::uint8_t* row = pixels.row(y).data();
    for (int x = 0; x < kPhoto * 3; ++x) row[x] = std::uint8_t(60 + x / 8 + y / 3 + random() % 5);
  }
  Document document(kPhoto, kPhoto, PixelFormat::rgb8());
  document.add_layer(Layer(1, "photo", std::move(pixels)));
  std::vector<std::uint8_t> file = psd::DocumentIo::write_layered_rgb8(document, {});
  // The raw composite ends the file: its compression field, then three planes.
  const std::size_t field = file.size() - 2 - std::size_t(3 * kPhoto * kPhoto);
  EXPECT_EQ(file[field] << 8 | file[field + 1], 0);
  if (!kept) file[field + 1] = 7;
  return file;
}

// Once an edit is committed the current state no longer holds the file's composite, so the
// undo state that still does counts its packed pieces, and nothing more than a state
// without them.
TEST(HistorySharing, TheKeptCompositeCountsInTheStateThatHoldsIt) {
  std::uint64_t history[2] = {};
  std::uint64_t held = 0;
  for (const bool kept : {false, true}) {
    const std::vector<std::uint8_t> file = photo_file(kept);
    auto editor = open_psd_editor(file.data(), file.size());
    ASSERT_TRUE(editor);
    const auto& stored = editor->current.document.metadata().stored_image_data;
    ASSERT_EQ(stored.has_value(), kept);
    if (kept) held = psd::held_image_data_bytes(*stored);
    must(*editor, R"({"op":"rename_layer","name":"renamed"})");
    history[kept] = history_only_bytes(*editor);
  }
  ASSERT_GT(held, 0u);
  EXPECT_EQ(history[1] - history[0], held);
}

// The layers' blocks kept as read and their keys, with their sizes, in tree order.
void collect_layer_parts(const std::vector<Layer>& layers, std::vector<const void*>& parts, std::size_t& bytes) {
  for (const Layer& layer : layers) {
    parts.push_back(layer.unknown_psd_blocks_identity());
    parts.push_back(layer.metadata_identity());
    for (const UnknownPsdBlock& block : layer.unknown_psd_blocks()) bytes += block.payload.size();
    for (const auto& [key, value] : layer.metadata()) bytes += key.size() + value.size();
    collect_layer_parts(layer.children(), parts, bytes);
  }
}

// Every copy of a document shares the image resources, document-level blocks and layers'
// blocks as read, and the layers' keys, so undo steps cost nothing of them: these files
// carry 575 KB of resources (a CMYK profile), a 787 KB pattern block, and 232 KB of blocks
// over 164 layers; ten edits kept for undo held ten copies.
TEST(HistorySharing, UndoStatesShareWhatTheFileGaveAsRead) {
  for (const char* name : {"psd-tools/colormodes/4x4_8bit_cmyk.psd", "psd-tools/advanced-blending.psd",
                           "psd-tools/blend-modes/cmyk-blend-modes.psd"}) {
    SCOPED_TRACE(name);
    const std::vector<std::uint8_t> file = test::corpus_bytes(name);
    ASSERT_GT(file.size(), 34u);
    // The header's 26 bytes, the colour-mode data after its length, then the resources' length.
    const auto length_at = [&](std::size_t at) {
      return std::size_t(file[at]) << 24 | std::size_t(file[at + 1]) << 16 | std::size_t(file[at + 2]) << 8 | file[at + 3];
    };
    const std::size_t at = 26 + 4 + length_at(26);
    const std::vector<std::uint8_t> section(file.begin() + std::ptrdiff_t(at + 4),
                                            file.begin() + std::ptrdiff_t(at + 4 + length_at(at)));
    auto editor = open_psd_editor(file.data(), file.size());
    ASSERT_TRUE(editor);
    const DocumentMetadata& metadata = editor->current.document.metadata();
    std::size_t shared_bytes = section.size();
    for (const UnknownPsdBlock& block : metadata.psd_blocks) shared_bytes += block.payload.size();
    std::vector<const void*> layer_parts;
    collect_layer_parts(editor->current.document.layers(), layer_parts, shared_bytes);
    ASSERT_GT(shared_bytes, 200'000u);
    EXPECT_TRUE(std::equal(metadata.raw_image_resources.span().begin(), metadata.raw_image_resources.span().end(),
                           section.begin(), section.end()));

    const std::uint64_t before = history_only_bytes(*editor);
    for (int i = 0; i < 10; ++i) must(*editor, R"({"op":"rename_layer","name":"step )" + std::to_string(i) + R"("})");
    must(*editor, R"({"op":"undo"})");
    ASSERT_EQ(editor->undo.size(), 9u);
    ASSERT_EQ(editor->redo.size(), 1u);
    layer_parts.clear();
    std::size_t ignored = 0;
    collect_layer_parts(editor->current.document.layers(), layer_parts, ignored);
    for (const std::deque<State>* stack : {&editor->undo, &editor->redo}) {
      for (const State& state : *stack) {
        EXPECT_EQ(state.document.metadata().raw_image_resources.data(), metadata.raw_image_resources.data());
        EXPECT_EQ(state.document.metadata().psd_blocks.identity(), metadata.psd_blocks.identity());
        std::vector<const void*> parts;
        collect_layer_parts(state.document.layers(), parts, ignored);
        EXPECT_EQ(parts, layer_parts);
      }
    }
    // Ten states' own copies of the layers' blending ranges, and not one copy of what is shared.
    EXPECT_LT(history_only_bytes(*editor) - before, shared_bytes);
  }
}

}  // namespace
}  // namespace kestro
