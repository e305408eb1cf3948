// Tests of the document-wide palette operations.
#include "tools/document_palette.h"

#include <gtest/gtest.h>

#include "tool_test_support.h"

namespace kestro {
namespace {

// The colour counts sit on both sides of each step: 4 is the last that fits 2 bits, 5 moves to 4
// bits, 16 is the last that fits 4, and 17 moves to 8.
TEST(SyncDocumentIndexedPalette, BitsFollowTheColourCount) {
  struct Case {
    std::size_t colours;
    std::uint16_t bits;
  };
  for (const Case c : {Case{4, 2}, Case{5, 4}, Case{16, 4}, Case{17, 8}}) {
    SCOPED_TRACE(c.colours);
    Document document(1, 1, PixelFormat::rgba8());
    document.palette_editing() = DocumentPaletteEditing{std::vector<RgbColor>(c.colours), {"a"}, 0};
    sync_document_indexed_palette(document);
    ASSERT_TRUE(document.indexed_palette().has_value());
    EXPECT_EQ(document.indexed_palette()->bits_per_index, c.bits);
    // The record holds up to 17 colours but a single name, and the names arrive as they are, not
    // padded to the colour count.
    EXPECT_EQ(document.indexed_palette()->color_names, (std::vector<std::string>{"a"}));
  }
  Document untouched(1, 1, PixelFormat::rgba8());
  untouched.indexed_palette() = DocumentIndexedPalette{{{1, 2, 3}}, 2, {}};
  // A default record carries no colours, so the sync has to leave the indexed palette set above
  // alone instead of replacing it with an empty one.
  untouched.palette_editing() = DocumentPaletteEditing{};
  sync_document_indexed_palette(untouched);
  EXPECT_EQ(untouched.indexed_palette()->colors.size(), 1u);
}

TEST(PaletteColorName, EditingRecordFirstAndOnlyNamedColours) {
  Document document(1, 1, PixelFormat::rgba8());
  EXPECT_EQ(palette_color_name(document, {1, 1, 1}), "");
  document.indexed_palette() = DocumentIndexedPalette{{{1, 1, 1}}, 2, {"indexed"}};
  EXPECT_EQ(palette_color_name(document, {1, 1, 1}), "indexed");
  document.palette_editing() =
      DocumentPaletteEditing{{{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {"one", "two"}, 0};
  // The colour now has a name in both places, "indexed" and "one", and the editing record wins.
  EXPECT_EQ(palette_color_name(document, {1, 1, 1}), "one");
  // The third colour is in the palette at index 2, but there are only two names, so the lookup
  // must give an empty string and not read past the list.
  EXPECT_EQ(palette_color_name(document, {3, 3, 3}), "");
  EXPECT_EQ(palette_color_name(document, {9, 9, 9}), "");
}

TEST(RemapDocumentExactColor, WalksGroupsAndSkipsAdjustmentAndSmartObjectLayers) {
  test::ToolDocument doc(2, 1, PixelFormat::rgba8(), {5, 5, 5, 255});
  Layer group(doc.document.allocate_layer_id(), "Group", LayerKind::group);
  group.add_child(Layer(doc.document.allocate_layer_id(), "Inner", PixelBuffer(1, 1, PixelFormat::rgb8())));
  // The ids are kept because the layers are moved into the document afterwards; the checks find
  // them again by id.
  const std::uint64_t inner = group.children()[0].id();
  // clear(5) sets every byte to 5, so the pixel is exactly the colour being replaced.
  group.children()[0].pixels().clear(5);
  doc.document.add_layer(std::move(group));
  Layer smart(doc.document.allocate_layer_id(), "Smart", PixelBuffer(1, 1, PixelFormat::rgb8()));
  smart.pixels().clear(5);
  smart.metadata()["kestro.smart_object"] = "1";
  const std::uint64_t smart_id = smart.id();
  doc.document.add_layer(std::move(smart));

  remap_document_exact_color(doc.document, {5, 5, 5}, {7, 8, 9});
  // The remap replaces the colour channels and keeps the alpha of 255.
  EXPECT_EQ(doc.at(1, 0), (EditColor{7, 8, 9, 255}));
  EXPECT_EQ(doc.document.find_layer(inner)->pixels().pixel(0, 0)[2], 9);
  EXPECT_EQ(doc.document.find_layer(smart_id)->pixels().pixel(0, 0)[2], 5);
}

}  // namespace
}  // namespace kestro
