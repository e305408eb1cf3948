// Tests of the newest step to undo, which the history keeps whatever it holds: canvas
// commands and committed interactive edits larger than the budget, what undo and redo bring
// back afterwards, and moves of a layer with a vector mask, whose rasters the history
// counts. Small documents are trimmed to a small budget after every command, as the editor
// trims to its own.
#include "editor/history.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "editor/display_rendering.h"
#include "editor_test_support.h"
#include "model/layer_vector_mask.h"
#include "model/vector_shape_content.h"
#include "vector/path_builders.h"
#include "vector/vector_mask_raster.h"

namespace kestro {
namespace {

using test::must;
using test::run;

// A 64 x 48 canvas: each rgba8 layer over it holds 12,288 bytes, more than the budget.
constexpr int kStepWidth = 64;
constexpr int kStepHeight = 48;
constexpr std::uint64_t kLayerBytes = 12'288;
constexpr std::uint64_t kSmallBudget = 10'000;

std::vector<std::uint8_t> row_bytes_of(const PixelBuffer& buffer) {
  std::vector<std::uint8_t> bytes;
  for (int y = 0; y < buffer.height(); ++y) {
    const std::span<const std::uint8_t> row = buffer.row(y);
    bytes.insert(bytes.end(), row.begin(), row.end());
  }
  return bytes;
}

// What a state shows and holds: the flattened canvas, and each layer's name, bounds,
// pixels and vector-mask raster with its bounds.
struct StateLook {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> render;
  std::vector<std::string> names;
  std::vector<Rect> bounds;
  std::vector<std::vector<std::uint8_t>> pixels;

  friend bool operator==(const StateLook&, const StateLook&) = default;
};

StateLook state_look(const State& state) {
  StateLook look;
  look.width = state.document.width();
  look.height = state.document.height();
  look.render = row_bytes_of(flatten_rgba8(state.document));
  for (const Layer& layer : state.document.layers()) {
    look.names.push_back(layer.name());
    look.bounds.push_back(layer.bounds());
    look.pixels.push_back(row_bytes_of(layer.pixels()));
    if (const auto& mask = layer.vector_mask()) {
      look.bounds.push_back(mask->raster.bounds);
      look.pixels.push_back(row_bytes_of(mask->raster.pixels));
    }
  }
  return look;
}

PixelBuffer patterned_pixels(int width, int height, int seed) {
  PixelBuffer pixels(width, height, PixelFormat::rgba8());
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = pixels.row(y).data();
    for (int x = 0; x < width; ++x) {
      row[4 * x] = std::uint8_t(x * 3 + seed);
      row[4 * x + 1] = std::uint8_t(y * 5 + seed * 7);
      row[4 * x + 2] = std::uint8_t(x ^ y ^ seed);
      row[4 * x + 3] = std::uint8_t(seed % 2 == 0 ? 255 : 128 + x);
    }
  }
  return pixels;
}

// Three layers patterned_pixels over the whole canvas, without history.
std::unique_ptr<Editor> three_layer_editor() {
  auto editor = new_canvas_editor(kStepWidth, kStepHeight);
  Document& document = editor->current.document;
  document.find_layer(1)->set_pixels(patterned_pixels(kStepWidth, kStepHeight, 0));
  for (int seed = 1; seed <= 2; ++seed) {
    document.add_layer(Layer(document.allocate_layer_id(), "layer " + std::to_string(seed), patterned_pixels(kStepWidth, kStepHeight, seed)));
  }
  return editor;
}

// Runs the command and trims the history to the budget.
void run_and_trim(Editor& editor, const std::string& command, std::uint64_t budget = kSmallBudget) {
  must(editor, command);
  trim_history(editor, budget);
}

std::string rename_command(const std::string& name) {
  return R"({"op":"rename_layer","layerId":"1","name":")" + name + R"("})";
}

// A crop, a quarter turn and a resize each make new pixels of every layer, so the state
// before holds all three layers alone: 36,864 bytes, over the budget. The rename_command before goes
// and the command can be undone and redone exactly; a newer step then pushes it out.
TEST(HistoryNewestStep, ACanvasCommandOverTheBudgetUndoesAndRedoes) {
  for (const char* command : {R"({"op":"crop","x":8,"y":4,"width":40,"height":30})",
                              R"({"op":"rotate","degrees":90})", R"({"op":"resize","width":50,"height":20})"}) {
    SCOPED_TRACE(command);
    auto editor = three_layer_editor();
    run_and_trim(*editor, rename_command("first"));
    const StateLook renamed = state_look(editor->current);
    run_and_trim(*editor, command);
    const StateLook commanded = state_look(editor->current);
    ASSERT_EQ(editor->undo.size(), 1u);
    const std::uint64_t before_bytes = 3 * kLayerBytes + document_copy_bytes(editor->undo.back().document);
    EXPECT_EQ(undo_only_bytes(*editor), before_bytes);

    run_and_trim(*editor, R"({"op":"undo"})");
    EXPECT_EQ(state_look(editor->current), renamed);
    EXPECT_TRUE(editor->undo.empty());
    // The redo state holds the command's new pixels; it is never dropped for its size.
    ASSERT_EQ(editor->redo.size(), 1u);
    EXPECT_EQ(history_only_bytes(*editor),
              std::uint64_t(editor->redo.back().document.width()) * editor->redo.back().document.height() * 4 * 3 +
                  document_copy_bytes(editor->redo.back().document));
    run_and_trim(*editor, R"({"op":"redo"})");
    EXPECT_EQ(state_look(editor->current), commanded);
    EXPECT_EQ(undo_only_bytes(*editor), before_bytes);
    run_and_trim(*editor, R"({"op":"undo"})");
    EXPECT_EQ(state_look(editor->current), renamed);
    run_and_trim(*editor, R"({"op":"redo"})");
    EXPECT_EQ(state_look(editor->current), commanded);

    // A newer step is the newest: the command, older, goes to make room for it.
    run_and_trim(*editor, rename_command("second"));
    ASSERT_EQ(editor->undo.size(), 1u);
    run_and_trim(*editor, R"({"op":"undo"})");
    EXPECT_EQ(state_look(editor->current), commanded);
    EXPECT_EQ(run(*editor, R"({"op":"undo"})"), "没有可撤销/重做的操作。");
  }
}

// A transform edit kept by "commit_edit" is one step like any command: the state at
// "begin_edit" holds the layer's pixels before it was scaled, over the budget, and stays.
TEST(HistoryNewestStep, ACommittedEditOverTheBudgetUndoesAndRedoes) {
  auto editor = three_layer_editor();
  run_and_trim(*editor, rename_command("first"));
  const StateLook before = state_look(editor->current);
  must(*editor, R"({"op":"begin_edit","kind":"transform"})");
  ASSERT_TRUE(editor->pending);
  const std::string token = std::to_string(editor->pending->token);
  must(*editor, R"({"op":"transform_layer","x":5,"y":6,"width":30,"height":20})");
  must(*editor, R"({"op":"move_layer","x":7,"y":2})");
  run_and_trim(*editor, R"({"op":"commit_edit","token":)" + token + "}");
  const StateLook committed = state_look(editor->current);
  ASSERT_EQ(editor->undo.size(), 1u);
  EXPECT_EQ(undo_only_bytes(*editor), kLayerBytes + document_copy_bytes(editor->undo.back().document));
  run_and_trim(*editor, R"({"op":"undo"})");
  EXPECT_EQ(state_look(editor->current), before);
  run_and_trim(*editor, R"({"op":"redo"})");
  EXPECT_EQ(state_look(editor->current), committed);
}

// The bytes of the pixel buffers that undo states hold and neither the current state nor a
// redo state does, each storage once by its identity, whole: layers' pixels, raster masks,
// vector-mask and shape rasters.
class BufferWalk {
 public:
  explicit BufferWalk(const Editor& editor) {
    add(editor.current, live_);
    for (const State& state : editor.redo) add(state, live_);
    std::set<const void*> held;
    for (const State& state : editor.undo) add(state, held);
  }
  std::uint64_t undo_only_bytes() const { return bytes_; }

 private:
  void add(const State& state, std::set<const void*>& into) {
    for (const Layer& layer : state.document.layers()) {
      add(layer.pixels(), into);
      if (layer.mask()) add(layer.mask()->pixels, into);
      if (layer.vector_mask()) add(layer.vector_mask()->raster.pixels, into);
    }
  }
  void add(const PixelBuffer& buffer, std::set<const void*>& into) {
    const void* identity = buffer.storage_identity();
    if (identity == nullptr || !into.insert(identity).second || &into == &live_) return;
    if (live_.count(identity) == 0) bytes_ += buffer.byte_size();
  }

  std::set<const void*> live_;
  std::uint64_t bytes_ = 0;
};

// Thirty small moves of a layer with an inverted vector mask, whose raster once spanned the
// canvas (30,000 bytes on 200 x 150), inside the canvas and across its right edge (moved in):
// what the undo states hold stays within the budget, the moves share one raster (the undo
// states hold no raster of their own), and every step left undoes and redoes exactly.
TEST(HistoryNewestStep, MovesOfALayerWithAnInvertedVectorMaskStayWithinTheBudget) {
  constexpr std::uint64_t kMoveBudget = 100'000;
  for (const int left : {50, 170}) {
    SCOPED_TRACE(left);
    auto editor = new_canvas_editor(200, 150);
    Document& document = editor->current.document;
    Layer& layer = *document.find_layer(1);
    layer.set_pixels(patterned_pixels(60, 40, 3));
    layer.set_bounds({left, 40, 60, 40});
    LayerVectorMask mask;
    mask.path = test::path_of({test::rectangle(left + 10.5, 50.25, left + 50, 70)});
    store_path_coordinates(mask.path, 200, 150);
    mask.invert = true;
    layer.set_vector_mask(mask);
    update_vector_mask_raster(layer, Rect::from_size(200, 150));
    // The raster covers what the path's drawing reaches (40 .. 41 x 50 .. 71 pixels) and a
    // pixel around it only; outside them the inverted mask is opaque.
    ASSERT_EQ(layer.vector_mask()->raster.pixels.byte_size(), 43u * 23u);
    const int step = left < 100 ? 2 : -2;

    std::vector<StateLook> recorded{state_look(editor->current)};
    for (int i = 1; i <= 30; ++i) {
      run_and_trim(*editor, R"({"op":"move_layer","x":)" + std::to_string(left + step * i) + R"(,"y":)" + std::to_string(40 + i) + "}",
           kMoveBudget);
      recorded.push_back(state_look(editor->current));
      ASSERT_LE(BufferWalk(*editor).undo_only_bytes(), kMoveBudget) << i;
      ASSERT_LE(undo_only_bytes(*editor), kMoveBudget) << i;
    }
    EXPECT_EQ(BufferWalk(*editor).undo_only_bytes(), 0u);
    const std::size_t steps = editor->undo.size();
    ASSERT_EQ(steps, 30u);
    for (std::size_t i = 0; i < steps; ++i) {
      run_and_trim(*editor, R"({"op":"undo"})", kMoveBudget);
      EXPECT_EQ(state_look(editor->current), recorded[29 - i]) << i;
    }
    EXPECT_EQ(run(*editor, R"({"op":"undo"})"), "没有可撤销/重做的操作。");
    for (std::size_t i = steps; i > 0; --i) {
      run_and_trim(*editor, R"({"op":"redo"})", kMoveBudget);
      EXPECT_EQ(state_look(editor->current), recorded[31 - i]) << i;
    }
  }
}

}  // namespace
}  // namespace kestro
