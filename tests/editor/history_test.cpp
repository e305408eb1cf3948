// Tests of the history limits: thirty states a stack and 256 MiB held only by history.
#include "editor/history.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "editor_test_support.h"

namespace kestro {
namespace {

using test::must;
using test::run;

TEST(History, ThirtyOneEditsKeepThirtyUndoStates) {
  auto editor = new_canvas_editor(4, 4);
  for (int i = 0; i < 31; ++i) must(*editor, R"({"op":"add_group"})");
  EXPECT_EQ(editor->undo.size(), 30u);
  for (int i = 0; i < 30; ++i) must(*editor, R"({"op":"undo"})");
  // The first edit can no longer be undone.
  EXPECT_EQ(editor->current.document.layers().size(), 2u);
  EXPECT_EQ(run(*editor, R"({"op":"undo"})"), "没有可撤销/重做的操作。");
  EXPECT_EQ(editor->redo.size(), 30u);
}

TEST(History, BudgetDropsTheOldestStatesFirst) {
  // 4096 x 4096 rgba8 layers of 64 MiB each, painted (a blank layer holds no memory);
  // deleting them leaves their storage to history.
  auto editor = new_canvas_editor(4096, 4096);
  for (int i = 0; i < 5; ++i) {
    must(*editor, R"({"op":"batch","commands":[{"op":"add_layer"},{"op":"fill","color":"#4080c0"}]})");
  }
  for (int i = 0; i < 4; ++i) must(*editor, R"({"op":"delete_layer"})");
  // Four deleted layers: exactly 256 MiB, still within the budget.
  EXPECT_EQ(history_only_bytes(*editor), kHistoryBudgetBytes);
  EXPECT_EQ(editor->undo.size(), 9u);
  must(*editor, R"({"op":"delete_layer"})");
  // 320 MiB: the states up to the one holding all five layers go, oldest first.
  EXPECT_EQ(editor->undo.size(), 4u);
  EXPECT_EQ(history_only_bytes(*editor), kHistoryBudgetBytes);
  for (int i = 0; i < 4; ++i) must(*editor, R"({"op":"undo"})");
  EXPECT_EQ(editor->current.document.layers().size(), 5u);
}

// A state of one layer holding `bytes` bytes of its own (one rgba8 row), tagged with its
// revision.
State state_holding(std::uint64_t revision, int bytes) {
  State state;
  state.document.layers().push_back(Layer(1, "L", PixelBuffer(bytes / 4, 1, PixelFormat::rgba8())));
  state.revision = revision;
  return state;
}

std::vector<std::uint64_t> revisions_of(const std::deque<State>& states) {
  std::vector<std::uint64_t> revisions;
  for (const State& state : states) revisions.push_back(state.revision);
  return revisions;
}

// Trimmed to a budget of 1,000 bytes: the oldest undo states go first, the newest stays
// whatever it holds, and redo states stay.
TEST(History, TrimDropsTheOldestAndKeepsTheNewest) {
  struct Case {
    const char* name;
    std::vector<int> undo;  // bytes of each state, oldest first; revisions 1, 2, ...
    std::vector<int> redo;  // revisions 101, 102, ...
    std::vector<std::uint64_t> undo_left;
    std::uint64_t undo_bytes;
  };
  const Case cases[] = {
      {"within the budget", {400, 600}, {}, {1, 2}, 1'000},
      {"the oldest go first", {300, 400, 500}, {}, {2, 3}, 900},
      {"the newest alone over the budget stays alone", {100, 200, 1'500}, {}, {3}, 1'500},
      {"the only state over the budget stays", {4'000}, {}, {1}, 4'000},
      {"redo states stay, and do not count", {600, 500}, {5'000, 7'000}, {2}, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor editor;
    for (std::size_t i = 0; i < c.undo.size(); ++i) editor.undo.push_back(state_holding(i + 1, c.undo[i]));
    for (std::size_t i = 0; i < c.redo.size(); ++i) editor.redo.push_back(state_holding(i + 101, c.redo[i]));
    trim_history(editor, 1'000);
    EXPECT_EQ(revisions_of(editor.undo), c.undo_left);
    EXPECT_EQ(editor.redo.size(), c.redo.size());
    EXPECT_EQ(undo_only_bytes(editor), c.undo_bytes);
  }
}

TEST(History, SharedStorageAndLayerKeysCountOnce) {
  Editor editor;
  const PixelBuffer live(16, 16, PixelFormat::rgba8());      // 1024 bytes, also current
  const PixelBuffer history(8, 8, PixelFormat::rgba8());     // 256 bytes, history only
  const auto source = std::make_shared<const std::vector<std::uint8_t>>(100, 1);
  editor.current.document.metadata().patterns.resources.push_back({"p", "p", live, 0});

  State old;
  old.document.metadata().patterns.resources.push_back({"p", "p", live, 0});
  old.document.metadata().patterns.resources.push_back({"q", "q", history, 0});
  SmartObjectLinkBlock block;
  block.sources.push_back({});
  block.sources.back().data = source;
  old.document.metadata().smart_objects.blocks.push_back(block);
  Layer layer(1, "L", PixelBuffer(2, 2, PixelFormat::rgba8()));  // 16 bytes
  layer.metadata()["key"] = "value";                               // 8 bytes
  layer.unknown_psd_blocks().push_back({"lyid", {0, 0, 0, 1}, false, -1});  // 4 bytes
  old.document.layers().push_back(layer);
  editor.undo.push_back(old);
  editor.redo.push_back(old);
  // A copy that changes the layer's keys holds keys of its own and shares the blocks still.
  State changed = old;
  changed.document.layers()[0].metadata()["key"] = "changed";   // 10 bytes
  editor.undo.push_back(changed);

  // Pixels, store payloads, the keys and the blocks once (256 + 100 + 16 + 12), and the
  // changed copy's own keys.
  EXPECT_EQ(history_only_bytes(editor), 256u + 100u + 16u + 12u + 10u);
}

TEST(History, SelectionCoverageCountsLikePixels) {
  // 4096 x 4096 ellipses: a coverage plane of 16 MiB each, on a 64 MiB canvas layer.
  auto editor = new_canvas_editor(4096, 4096);
  const char* ellipse = R"({"op":"set_ellipse_selection"})";
  must(*editor, ellipse);
  EXPECT_EQ(history_only_bytes(*editor), 0u);  // the only coverage is the current one
  must(*editor, ellipse);
  EXPECT_EQ(history_only_bytes(*editor), 16u << 20);
  // An undo state that shares the current coverage costs nothing more.
  State copy = editor->current;
  editor->undo.push_back(copy);
  EXPECT_EQ(history_only_bytes(*editor), 16u << 20);
  // Sixteen more: 17 old planes are over 256 MiB, so the oldest states go (the first two).
  for (int i = 0; i < 16; ++i) must(*editor, ellipse);
  EXPECT_EQ(history_only_bytes(*editor), kHistoryBudgetBytes);
  EXPECT_EQ(editor->undo.size(), 17u);
}

// The file's composite as an opened document keeps it: one piece of `bytes` bytes as read.
StoredImageData kept_composite_of(std::size_t bytes) {
  StoredImageDataPiece piece;
  piece.size = bytes;
  piece.bytes.assign(bytes, 7);
  StoredImageData data;
  data.pieces = std::make_shared<const std::vector<StoredImageDataPiece>>(1, std::move(piece));
  data.size = bytes;
  data.channels = 3;
  return data;
}

// A state of one layer per side given, each of rgba8 pixels of its own with one pixel
// written (so that they count whole, though only the written page takes memory), and the
// given kept composite.
State history_state_of(std::initializer_list<int> sides, const std::optional<StoredImageData>& composite) {
  State state;
  std::uint64_t id = 1;
  for (const int side : sides) {
    PixelBuffer pixels(side, side, PixelFormat::rgba8());
    pixels.pixel(0, 0)[3] = 255;
    state.document.layers().push_back(Layer(id++, "L", std::move(pixels)));
  }
  state.document.metadata().stored_image_data = composite;
  return state;
}

bool holds_composite(const State& state) {
  return state.document.metadata().stored_image_data.has_value();
}

// Over the budget, the kept composite of every history state goes first, and states only
// when the history is over the budget without it. One the current state shares costs
// nothing and stays.
TEST(History, KeptCompositeGoesBeforeAnyState) {
  constexpr std::size_t kComposite = 16u << 20;
  const StoredImageData composite = kept_composite_of(kComposite);
  const StoredImageData live = kept_composite_of(kComposite);
  struct Case {
    const char* name;
    std::vector<State> undo;
    std::optional<StoredImageData> current;
    std::size_t undo_left;
    std::vector<bool> composites_left;  // per state left, oldest first
    std::uint64_t history_bytes;
  };
  // 8000 x 8000 rgba8: 256,000,000 bytes; 6000 x 6000: 144,000,000; 2000 x 2000: 16,000,000.
  const Case cases[] = {
      {"within the budget with it", {history_state_of({4000}, composite)}, std::nullopt, 1, {true},
       64'000'000 + kComposite},
      {"over the budget only with it", {history_state_of({8000}, composite)}, std::nullopt, 1, {false},
       256'000'000},
      {"over the budget without it too",
       {history_state_of({6000}, composite), history_state_of({6000}, composite)}, std::nullopt, 1, {false},
       144'000'000},
      {"shared with the current state",
       {history_state_of({8000, 2000}, live), history_state_of({2000}, live)}, live, 1, {true}, 16'000'000},
      // 9000 x 9000 rgba8: 324,000,000 bytes.
      {"the newest state alone over the budget without it",
       {history_state_of({2000}, composite), history_state_of({9000}, composite)}, std::nullopt, 1, {false},
       324'000'000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Editor editor;
    editor.current.document.metadata().stored_image_data = c.current;
    for (const State& state : c.undo) editor.undo.push_back(state);
    const State newest = c.undo.back();
    trim_history(editor);
    ASSERT_EQ(editor.undo.size(), c.undo_left);
    for (std::size_t i = 0; i < c.undo_left; ++i) {
      EXPECT_EQ(holds_composite(editor.undo[i]), c.composites_left[i]) << i;
    }
    // The newest state is kept with its layers' storage.
    EXPECT_EQ(editor.undo.back().document.layers().front().pixels().storage_identity(),
              newest.document.layers().front().pixels().storage_identity());
    EXPECT_EQ(history_only_bytes(editor), c.history_bytes);
    EXPECT_EQ(holds_composite(editor.current), c.current.has_value());
  }
}

// The first whole-layer edit of an opened 8000 x 8000 one-layer document can be undone,
// though the layer's 256,000,000 bytes and the file's composite together are over the
// budget: the composite goes, and undo brings back the layer's bytes.
TEST(History, FirstWholeLayerEditOfALargeOpenedDocumentCanBeUndone) {
  constexpr int kSide = 8000;
  Editor editor;
  Document& document = editor.current.document;
  document = Document(kSide, kSide, PixelFormat::rgb8());
  PixelBuffer pixels(kSide, kSide, PixelFormat::rgba8());
  pixels.clear(0x5A);
  document.add_layer(Layer(document.allocate_layer_id(), "背景", pixels));
  document.set_active_layer(document.layers().front().id());
  document.metadata().stored_image_data = kept_composite_of(32u << 20);

  const auto layer_pixels = [&editor]() -> const PixelBuffer& {
    return std::as_const(editor.current.document).layers().front().pixels();
  };
  must(editor, R"({"op":"adjust","kind":"invert"})");
  ASSERT_EQ(editor.undo.size(), 1u);
  EXPECT_FALSE(holds_composite(editor.undo.back()));
  // Read row by row: a whole-buffer read of an edited buffer would keep a joined copy.
  EXPECT_EQ(layer_pixels().row(0)[0], 0xA5);
  must(editor, R"({"op":"undo"})");
  EXPECT_EQ(layer_pixels().storage_identity(), pixels.storage_identity());
  const std::vector<std::uint8_t> original_row(std::size_t(kSide) * 4, 0x5A);
  int restored_rows = 0;
  for (int y = 0; y < kSide; ++y) {
    const std::span<const std::uint8_t> row = layer_pixels().row(y);
    restored_rows += row.size() == original_row.size() &&
                     std::memcmp(row.data(), original_row.data(), row.size()) == 0;
  }
  EXPECT_EQ(restored_rows, kSide);
  must(editor, R"({"op":"redo"})");
  EXPECT_EQ(layer_pixels().row(kSide - 1)[0], 0xA5);
}

// Digests of what states show: every layer's identity, properties and pixel bytes. The bytes
// of each storage are hashed once (large documents hold few of them, shared by many states)
// and kept with the buffer, and `bytes_unchanged` hashes them all again at the end, so that
// no state can have given back other bytes than it was recorded with.
class StateDigests {
 public:
  std::uint64_t of(const State& state) {
    std::uint64_t hash = mix(kSeed, state.document.width());
    hash = mix(hash, state.document.height());
    add_layers(hash, state.document.layers());
    return hash;
  }

  bool bytes_unchanged() const {
    for (const auto& [identity, kept] : hashed_) {
      if (bytes_hash(kept.first) != kept.second) return false;
    }
    return true;
  }

 private:
  static constexpr std::uint64_t kSeed = 1469598103934665603ull;

  static std::uint64_t mix(std::uint64_t hash, std::uint64_t value) {
    return (hash ^ value) * 1099511628211ull;
  }

  // Row by row: a whole-buffer read of an edited buffer would keep a joined copy.
  static std::uint64_t bytes_hash(const PixelBuffer& buffer) {
    std::uint64_t hash = kSeed;
    for (int y = 0; y < buffer.height(); ++y) {
      const std::span<const std::uint8_t> row = buffer.row(y);
      hash = mix(hash, std::hash<std::string_view>{}(
                           std::string_view(reinterpret_cast<const char*>(row.data()), row.size())));
    }
    return hash;
  }

  std::uint64_t pixels_hash(const PixelBuffer& buffer) {
    const void* identity = buffer.storage_identity();
    if (identity == nullptr) return 0;
    const auto found = hashed_.find(identity);
    if (found != hashed_.end()) return found->second.second;
    const std::uint64_t hash = bytes_hash(buffer);
    hashed_.emplace(identity, std::make_pair(buffer, hash));
    return hash;
  }

  void add_layers(std::uint64_t& hash, const std::vector<Layer>& layers) {
    for (const Layer& layer : layers) {
      hash = mix(hash, layer.id());
      for (const char c : layer.name()) hash = mix(hash, std::uint8_t(c));
      hash = mix(hash, std::uint64_t(layer.kind()));
      const Rect bounds = layer.bounds();
      for (const std::int32_t v : {bounds.x, bounds.y, bounds.width, bounds.height}) hash = mix(hash, std::uint32_t(v));
      hash = mix(hash, std::uint64_t(layer.opacity() * 65535.0f));
      hash = mix(hash, std::uint64_t(layer.blend_mode()));
      hash = mix(hash, layer.visible());
      hash = mix(hash, pixels_hash(layer.pixels()));
      hash = mix(hash, layer.mask() ? pixels_hash(layer.mask()->pixels) : 0);
      add_layers(hash, layer.children());
    }
  }

  std::map<const void*, std::pair<PixelBuffer, std::uint64_t>> hashed_;
};

// Undoes and redoes every step of `recorded` (the digest of the state before the first step
// first) and checks each state given back.
void undo_and_redo_all(Editor& editor, StateDigests& digests, const std::vector<std::uint64_t>& recorded) {
  const std::size_t steps = recorded.size() - 1;
  for (std::size_t i = steps; i-- > 0;) {
    ASSERT_EQ(run(editor, R"({"op":"undo"})"), "") << i;
    EXPECT_EQ(digests.of(editor.current), recorded[i]) << i;
  }
  EXPECT_EQ(editor.redo.size(), steps);
  for (std::size_t i = 1; i <= steps; ++i) {
    ASSERT_EQ(run(editor, R"({"op":"redo"})"), "") << i;
    EXPECT_EQ(digests.of(editor.current), recorded[i]) << i;
  }
  EXPECT_EQ(editor.undo.size(), steps);
  EXPECT_TRUE(editor.redo.empty());
  EXPECT_TRUE(digests.bytes_unchanged());
}

// Three blank layers of a 6000 x 4000 canvas (96,000,000 bytes each) hold no memory until
// painted, so they cost the history nothing, and all three come back after being undone.
TEST(History, BlankLayersCostNothingAndEveryUndoneOneComesBack) {
  auto editor = new_canvas_editor(6000, 4000);
  StateDigests digests;
  std::vector<std::uint64_t> recorded{digests.of(editor->current)};
  for (int i = 0; i < 3; ++i) {
    must(*editor, R"({"op":"add_layer"})");
    recorded.push_back(digests.of(editor->current));
  }
  EXPECT_EQ(editor->current.document.layers().size(), 4u);
  for (int i = 0; i < 3; ++i) must(*editor, R"({"op":"undo"})");
  EXPECT_EQ(history_only_bytes(*editor), 0u);
  for (int i = 0; i < 3; ++i) must(*editor, R"({"op":"redo"})");
  undo_and_redo_all(*editor, digests, recorded);
  EXPECT_EQ(editor->current.document.layers().size(), 4u);
}

// Ten whole-layer edits of a 64-megapixel document: a copy of its painted layer, flipped one
// way and then the other (each flip a new 256,000,000-byte layer), and changes of either
// layer as a whole. The undo states fit the history's budget; once all ten are
// undone, the redo states hold both flipped versions, which the current state does not,
// more than the budget, and still every one of them comes back.
TEST(History, TenWholeLayerEditsOfALargeDocumentAllUndoAndRedo) {
  constexpr int kSide = 8000;
  auto editor = new_canvas_editor(kSide, kSide);
  // Every row a different turn of one row of bytes, so that no flip gives any row back.
  std::vector<std::uint8_t> pattern(std::size_t(kSide) * 8);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = std::uint8_t(i * 13 / 7 + i / 4096);
  PixelBuffer painted(kSide, kSide, PixelFormat::rgba8());
  for (int y = 0; y < kSide; ++y) {
    std::memcpy(painted.row(y).data(), pattern.data() + std::size_t(y) * 4, std::size_t(kSide) * 4);
  }
  editor->current.document.find_layer(1)->set_pixels(std::move(painted));
  StateDigests digests;
  std::vector<std::uint64_t> recorded{digests.of(editor->current)};
  for (const char* edit : {R"({"op":"duplicate_layer"})", R"({"op":"flip_layer","axis":"horizontal"})",
                           R"({"op":"set_opacity","opacity":0.5})",
                           R"({"op":"set_blend_mode","blendMode":"multiply"})",
                           R"({"op":"flip_layer","axis":"vertical"})",
                           R"({"op":"move_layer","x":120,"y":-80})",
                           R"({"op":"set_visible","layerId":"1","visible":false})",
                           R"({"op":"set_visible","layerId":"1","visible":true})",
                           R"({"op":"rename_layer","name":"Copy"})",
                           R"({"op":"set_opacity","layerId":"1","opacity":0.8})"}) {
    must(*editor, edit);
    recorded.push_back(digests.of(editor->current));
  }
  ASSERT_EQ(editor->undo.size(), 10u);
  for (int i = 0; i < 10; ++i) must(*editor, R"({"op":"undo"})");
  EXPECT_GT(history_only_bytes(*editor), kHistoryBudgetBytes);
  for (int i = 0; i < 10; ++i) must(*editor, R"({"op":"redo"})");
  undo_and_redo_all(*editor, digests, recorded);
}

// The crop of a 24-megapixel document of three painted layers: the state before holds
// 288,000,000 bytes of pixels that the cropped layers do not share, more than the budget,
// and it is the newest step, so it stays (the rename before it goes) and the crop can be
// undone. Once undone, the redo state holds the cropped layers and brings them back.
TEST(History, ACropOverTheBudgetAloneCanBeUndone) {
  constexpr int kCropWidth = 6000;
  constexpr int kCropHeight = 4000;
  auto editor = new_canvas_editor(kCropWidth, kCropHeight);
  std::vector<std::uint8_t> pattern(std::size_t(kCropWidth) * 8);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = std::uint8_t(i * 13 / 7 + i / 4096);
  Document& document = editor->current.document;
  for (int layer = 0; layer < 3; ++layer) {
    PixelBuffer painted(kCropWidth, kCropHeight, PixelFormat::rgba8());
    for (int y = 0; y < kCropHeight; ++y) {
      const std::size_t offset = (std::size_t(y) * 4 + std::size_t(layer) * 40) % (std::size_t(kCropWidth) * 4);
      std::memcpy(painted.row(y).data(), pattern.data() + offset, std::size_t(kCropWidth) * 4);
    }
    if (layer == 0) {
      document.find_layer(1)->set_pixels(std::move(painted));
    } else {
      document.add_layer(Layer(document.allocate_layer_id(), "layer", std::move(painted)));
    }
  }
  must(*editor, R"({"op":"rename_layer","layerId":"1","name":"photo"})");
  StateDigests digests;
  std::vector<std::uint64_t> recorded{digests.of(editor->current)};
  must(*editor, R"({"op":"crop","x":1000,"y":500,"width":3000,"height":2000})");
  recorded.push_back(digests.of(editor->current));
  ASSERT_EQ(editor->undo.size(), 1u);
  EXPECT_EQ(undo_only_bytes(*editor), 288'000'000u + document_copy_bytes(editor->undo.back().document));
  must(*editor, R"({"op":"undo"})");
  EXPECT_EQ(digests.of(editor->current), recorded[0]);
  EXPECT_EQ(history_only_bytes(*editor), 72'000'000u + document_copy_bytes(editor->redo.back().document));
  must(*editor, R"({"op":"redo"})");
  undo_and_redo_all(*editor, digests, recorded);
  EXPECT_EQ(editor->current.document.width(), 3000);
}

}  // namespace
}  // namespace kestro
