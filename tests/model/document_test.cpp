// Tests of documents: construction, layer ids, adding, finding and removing layers, and
// canvas resizing.
#include "model/document.h"

#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/layer_builders.h"

namespace kestro {
namespace {

using test::group_layer;
using test::pixel_layer;
using test::tree_text;

// An empty canvas of 0 x 0 is valid. The layer, channel and path counters are separate, so each
// hands out 1 first.
TEST(Document, NewDocumentDefaults) {
  Document document(0, 0, PixelFormat::rgba8());
  EXPECT_TRUE(document.layers().empty());
  EXPECT_FALSE(document.active_layer_id());
  EXPECT_EQ(document.print_settings().horizontal_resolution, 300.0);
  EXPECT_EQ(document.print_settings().vertical_resolution, 300.0);
  EXPECT_EQ(document.grid_settings().horizontal, 576);
  EXPECT_EQ(document.color_state().model, ColorModel::rgb);
  EXPECT_EQ(document.allocate_layer_id(), 1u);
  EXPECT_EQ(document.allocate_channel_id(), 1u);
  EXPECT_EQ(document.allocate_path_id(), 1u);

  // Makes one side negative at a time, so a test of just the width or just the height would be
  // caught.
  for (const auto& size : {std::pair{-1, 10}, std::pair{10, -1}}) {
    try {
      Document(size.first, size.second, PixelFormat::rgba8());
      FAIL();
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Document dimensions cannot be negative");
    }
  }
}

// An id brought in from outside pushes the counter beyond it: after 40 the next id is 41. Without
// that, a newly allocated id could later collide with an added layer.
TEST(Document, AddLayerMovesTheIdCounterAndActivates) {
  Document document(4, 4, PixelFormat::rgba8());
  document.add_layer(pixel_layer(40));
  EXPECT_EQ(document.active_layer_id(), 40u);
  EXPECT_EQ(document.allocate_layer_id(), 41u);
  document.add_layer(pixel_layer(7));  // a lower id does not move the counter back
  EXPECT_EQ(document.allocate_layer_id(), 42u);
  try {
    // Zero is kept out of use, and the tree compared below shows that the refused layer was not
    // added.
    document.add_layer(pixel_layer(0));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Layer id 0 is reserved");
  }
  // Layers are listed in the order they were added, the bottom one first, and not by id.
  EXPECT_EQ(tree_text(document.layers()), "40 7");
}

// The counter is unsigned and wraps after the largest value. Starting from the last id but one,
// the calls give the last id, then 1 and then 2; 0 is passed over because it is reserved.
TEST(Document, LayerIdCounterNeverHandsOutZero) {
  Document document(1, 1, PixelFormat::rgba8());
  constexpr std::uint64_t kLast = std::numeric_limits<std::uint64_t>::max();
  document.add_layer(pixel_layer(kLast - 1));
  EXPECT_EQ(document.allocate_layer_id(), kLast);
  EXPECT_EQ(document.allocate_layer_id(), 1u);
  EXPECT_EQ(document.allocate_layer_id(), 2u);

  Document wrapped(1, 1, PixelFormat::rgba8());
  wrapped.add_layer(pixel_layer(kLast));  // id + 1 wraps: the counter stays
  EXPECT_EQ(wrapped.allocate_layer_id(), 1u);
}

// Size has to match the canvas, but pixel format does not: a gray buffer is accepted in an rgba8
// document.
TEST(Document, AddPixelLayerChecksTheCanvasSize) {
  Document document(4, 3, PixelFormat::rgba8());
  try {
    document.add_pixel_layer("x", PixelBuffer(3, 3, PixelFormat::rgba8()));
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Initial pixel layer must match document dimensions");
  }
  Layer& layer = document.add_pixel_layer("背景", PixelBuffer(4, 3, PixelFormat::gray8()));
  // The id is 1 even after the refused call, so a refusal uses up no id.
  EXPECT_EQ(layer.id(), 1u);
  EXPECT_EQ(document.active_layer_id(), 1u);
}

// Lookup and activation reach into groups, here down to layer 4, two groups deep.
TEST(Document, FindAndActivate) {
  Document document(1, 1, PixelFormat::rgba8());
  document.add_layer(group_layer(1, test::tree(pixel_layer(2), group_layer(3, test::tree(pixel_layer(4))))));
  ASSERT_NE(document.find_layer(4), nullptr);
  EXPECT_EQ(document.find_layer(4)->id(), 4u);
  EXPECT_EQ(document.find_layer(9), nullptr);
  EXPECT_EQ(document.set_active_layer(4).id(), 4u);
  try {
    // Activating an unknown id throws and leaves layer 4 active; it does not clear the selection.
    document.set_active_layer(9);
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Cannot activate a layer that does not exist");
  }
  EXPECT_EQ(document.active_layer_id(), 4u);
  document.clear_active_layer();
  EXPECT_FALSE(document.active_layer_id());
}

// Root layers A (1) and G (2) holding B (3) below C (4).
Document sample_document() {
  // Adding the group last leaves it active, so tests that depend on the active layer set it
  // themselves.
  Document document(1, 1, PixelFormat::rgba8());
  document.add_layer(pixel_layer(1));
  document.add_layer(group_layer(2, test::tree(pixel_layer(3), pixel_layer(4))));
  return document;
}

TEST(Document, RemovingTheActiveLayerActivatesTheTopMostLeaf) {
  struct Case {
    const char* name;
    std::uint64_t active;
    std::uint64_t removed;
    std::optional<std::uint64_t> active_after;
    const char* tree_after;
  };
  // When the active layer goes, alone or with its group, activity passes to the last leaf of the
  // remaining tree. Removing group 2 while 3 is active leaves layer 1. If the active layer
  // survives, it stays active even when a layer below it goes.
  const Case cases[] = {
      {"root layer", 1, 1, 4, "2[3 4]"},
      {"top leaf of a group", 4, 4, 3, "1 2[3]"},
      {"group holding the active layer", 3, 2, 1, "1"},
      {"another layer", 3, 1, 3, "2[3 4]"},
      {"absent id", 3, 9, 3, "1 2[3 4]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Document document = sample_document();
    document.set_active_layer(c.active);
    // Id 9 is the one id absent from the sample, so just that row expects false.
    EXPECT_EQ(document.remove_layer(c.removed), c.removed != 9);
    EXPECT_EQ(document.active_layer_id(), c.active_after);
    EXPECT_EQ(tree_text(document.layers()), c.tree_after);
  }

  // With the last layer gone there is no leaf to choose, and the document ends up with no active
  // layer.
  Document last(1, 1, PixelFormat::rgba8());
  last.add_layer(pixel_layer(1));
  EXPECT_TRUE(last.remove_layer(1));
  EXPECT_FALSE(last.active_layer_id());
}

TEST(Document, RemovingANestedLayerMarksTheSearchedLayersChanged) {
  Document document(1, 1, PixelFormat::rgba8());
  document.add_layer(pixel_layer(1));
  document.add_layer(group_layer(2, test::tree(pixel_layer(3))));
  // Layer 1 does not contain layer 3, yet its revision rises too: the search passes through it on
  // the way to the group and marks it. Code that compares revisions after a removal must expect
  // such extra changes.
  const std::uint64_t a = document.find_layer(1)->content_revision();
  const std::uint64_t g = document.find_layer(2)->content_revision();
  EXPECT_TRUE(document.remove_layer(3));
  EXPECT_GT(document.find_layer(1)->content_revision(), a);
  EXPECT_GT(document.find_layer(2)->content_revision(), g);
}

// Both metadata entries make the layer a placed smart object; the placed id is what ties it to a
// record in the smart filter store.
Layer placed_layer(std::uint64_t id, const std::string& placed) {
  Layer layer = pixel_layer(id);
  layer.metadata()["kestro.smart_object"] = "source";
  layer.metadata()["kestro.smart_object.placed"] = placed;
  return layer;
}

// Records are shared by placed id, so a record may go only when the last layer using it is
// removed. The test removes the group first, while layer 1 still holds "shared", and then layer 1
// itself.
TEST(Document, RemovingLayersDropsSmartFilterRecordsOfPlacedIdsNoLongerInUse) {
  Document document(4, 4, PixelFormat::rgba8());
  document.add_layer(placed_layer(1, "shared"));
  document.add_layer(group_layer(2, test::tree(placed_layer(3, "shared"), placed_layer(4, "own"))));
  SmartFilterEffectsStore& store = document.metadata().smart_filter_effects;
  // The "unrelated" record has no layer from the start. It shows that the cleanup looks at the ids
  // of removed layers and does not sweep out each record without a user.
  for (const char* uuid : {"shared", "own", "unrelated"}) {
    SmartFilterEffectsRecord record;
    record.uuid = record.raw_uuid = uuid;
    record.raw = std::make_shared<const std::vector<std::uint8_t>>(16, 0);
    ASSERT_TRUE(store.upsert_authored(record));
  }

  ASSERT_TRUE(document.remove_layer(2));  // "shared" is still used by layer 1
  EXPECT_NE(store.find_unique("shared"), nullptr);
  EXPECT_EQ(store.find_unique("own"), nullptr);
  // A removal that finds no layer returns false; the records are compared only after the next real
  // removal.
  EXPECT_FALSE(document.remove_layer(9));
  ASSERT_TRUE(document.remove_layer(1));
  EXPECT_EQ(store.find_unique("shared"), nullptr);
  EXPECT_NE(store.find_unique("unrelated"), nullptr);
}

// The search follows the last child downwards. An empty group counts as a leaf, so group 2 and
// nested group 4 are themselves the answers, and an empty list gives no id.
TEST(Document, LastLayerIdIsTheTopMostLeaf) {
  EXPECT_FALSE(Document::last_layer_id({}));
  EXPECT_EQ(Document::last_layer_id(test::tree(pixel_layer(1), group_layer(2))), 2u);
  EXPECT_EQ(Document::last_layer_id(
                test::tree(group_layer(2, test::tree(pixel_layer(3), group_layer(4))))),
            4u);
}

TEST(Document, ResizeCanvasRefusesNegativeSizesAndUpdatesFeatherCanvases) {
  Document document(10, 10, PixelFormat::rgba8());
  Layer layer = pixel_layer(1);
  LayerMask mask;
  mask.bounds = {0, 0, 2, 2};
  mask.pixels = PixelBuffer(2, 2, PixelFormat::gray8());
  // A feathered mask depends on the canvas size, so it carries a copy of the canvas rectangle that
  // the document has to keep current.
  mask.feather = 2.0;
  layer.set_mask(mask);
  document.add_layer(layer);
  // The rectangle was not set on the mask above; adding the layer to the 10 x 10 document filled
  // it in.
  EXPECT_EQ(document.find_layer(1)->mask()->feather_canvas, (Rect{0, 0, 10, 10}));

  // Refused before anything is changed, so the width is still 10.
  EXPECT_THROW(document.resize_canvas(-1, 5), std::invalid_argument);
  EXPECT_EQ(document.width(), 10);
  document.resize_canvas(20, 5);
  EXPECT_EQ(document.height(), 5);
  // The stored rectangle follows the new canvas size. A stale 10 x 10 copy would no longer match
  // the document.
  EXPECT_EQ(document.find_layer(1)->mask()->feather_canvas, (Rect{0, 0, 20, 5}));
}

}  // namespace
}  // namespace kestro
