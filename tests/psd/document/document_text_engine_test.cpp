// Tests of the text-engine block prepared for a document write: which objects are authored,
// the indices handed to type-tool blocks, and when the kept block stays untouched.
#include "psd/document/document_text_engine.h"

#include <gtest/gtest.h>

#include <map>
#include <stdexcept>
#include <string>

#include "psd/text/text_engine_block.h"

namespace kestro::psd {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// A kept block with two objects, each naming its frame, and a layout cache on the first.
const std::string kTwoObjects =
    " /0 << /1 << /0 [ ] >> /8 << /0 [ << /0 1 >> << /0 2 >> ] >> >> /1 << /1 [ << /0 << /0 (a) >> "
    "/1 << /0 [ << /0 0 >> ] /2 [ 7 ] >> >> << /0 << /0 (b) >> /1 << /0 [ << /0 1 >> ] >> >> ] >>";

// A text layer showing its 2 x 2 pixels.
Layer text_layer(std::uint64_t id, std::map<std::string, std::string> keys) {
  Layer layer(id, "text", PixelBuffer(2, 2, PixelFormat::rgba8()));
  layer.pixels().clear(255);
  keys.emplace("kestro.text", "Hi");
  keys.emplace("kestro.text.raster_status", "kestro_raster");
  for (auto& [key, value] : keys) layer.metadata()[key] = value;
  return layer;
}

struct Fixture {
  Document document{10, 10, PixelFormat::rgba8()};
  std::vector<EncodedLayer> records;

  explicit Fixture(std::optional<std::string> kept) {
    if (kept) document.metadata().psd_blocks.push_back(UnknownPsdBlock{"Txt2", bytes_of(*kept)});
  }
  void add(Layer layer) {
    document.add_layer(std::move(layer));
  }
  std::optional<Bytes> prepare() {
    records.clear();
    for (const Layer& layer : document.layers()) {
      EncodedLayer record;
      record.layer = &layer;
      record.rect = Rect{0, 0, 2, 2};
      records.push_back(record);
    }
    return prepare_document_text_engine_block(document, records);
  }
};

TEST(DocumentTextEngine, KeptObjectIndexIsReauthoredInPlaceOtherwiseAppended) {
  const struct {
    const char* index;
    std::int32_t object;
    std::size_t objects;
  } cases[] = {{"1", 1, 2}, {"2", 2, 3}, {"-1", 2, 3}, {"1x", 2, 3}, {"", 2, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.index);
    Fixture fixture(kTwoObjects);
    fixture.add(text_layer(1, {{"kestro.psd.text.index", c.index}}));
    const std::optional<Bytes> payload = fixture.prepare();
    ASSERT_TRUE(payload);
    EXPECT_EQ(fixture.records[0].text_object_index, c.object);
    const auto block = TextEngineBlock::parse(*payload);
    ASSERT_TRUE(block);
    EXPECT_EQ(block->object_count(), c.objects);
    EXPECT_EQ(block->object_text(static_cast<std::size_t>(c.object)), "Hi\r");
    EXPECT_EQ(block->objects()->items[0].at_path({"1", "2"}), nullptr);  // layout cache stripped
  }
}

TEST(DocumentTextEngine, TemplateIsUsedWhenTheDocumentHasNoBlock) {
  Fixture fixture(std::nullopt);
  fixture.add(text_layer(1, {}));
  fixture.add(text_layer(2, {}));
  const std::optional<Bytes> payload = fixture.prepare();
  ASSERT_TRUE(payload);
  EXPECT_EQ(fixture.records[0].text_object_index, 0);
  EXPECT_EQ(fixture.records[1].text_object_index, 1);
  EXPECT_EQ(TextEngineBlock::parse(*payload)->object_count(), 2u);

  // A legacy block that stays as it was read: no block is made.
  Fixture legacy(std::nullopt);
  Layer kept = text_layer(1, {{"kestro.text.raster_status", "psd_raster_preview"}});
  kept.unknown_psd_blocks().push_back(UnknownPsdBlock{"tySh", {1, 2}});
  legacy.add(std::move(kept));
  legacy.add(text_layer(2, {}));
  EXPECT_FALSE(legacy.prepare());
  EXPECT_FALSE(legacy.records[1].text_object_index);

  Fixture no_text(std::nullopt);
  no_text.add(Layer(1, "pixels", PixelBuffer(2, 2, PixelFormat::rgba8())));
  EXPECT_FALSE(no_text.prepare());
}

// A kept block in a form the writer cannot edit (the older named-key form) is not written
// back with the old texts: a new block holds an object for every text layer with a type-tool
// block, and each record gets its object's index (a kept "TySh" is patched to it).
TEST(DocumentTextEngine, UnparsableBlockIsWrittenAnewWithEveryTextLayersObject) {
  Fixture fixture(std::string(" /DocumentResources << >> /DocumentObjects << /TextObjects [ ] >>"));
  fixture.add(text_layer(1, {{"kestro.text", "one"}}));
  Layer kept = text_layer(2, {{"kestro.text", "kept"}, {"kestro.text.raster_status", "psd_raster_preview"},
                              {"kestro.psd.text.index", "0"}});
  kept.unknown_psd_blocks().push_back(UnknownPsdBlock{"TySh", {1, 2}});
  fixture.add(std::move(kept));
  fixture.add(text_layer(3, {{"kestro.text", "no block"}, {"kestro.text.raster_status", "psd_raster_preview"}}));
  fixture.add(text_layer(4, {{"kestro.text", "three"}}));
  const std::optional<Bytes> payload = fixture.prepare();
  ASSERT_TRUE(payload);
  const std::optional<TextEngineBlock> block = TextEngineBlock::parse(*payload);
  ASSERT_TRUE(block);
  ASSERT_EQ(block->object_count(), 3u);
  EXPECT_EQ(fixture.records[0].text_object_index, 0);
  EXPECT_EQ(fixture.records[1].text_object_index, 1);
  EXPECT_FALSE(fixture.records[2].text_object_index);
  EXPECT_EQ(fixture.records[3].text_object_index, 2);
  EXPECT_EQ(block->object_text(0), "one\r");
  EXPECT_EQ(block->object_text(1), "kept\r");
  EXPECT_EQ(block->object_text(2), "three\r");

  // Nothing authored: the kept block stays as it was read.
  Fixture untouched(std::string(" /DocumentResources << >>"));
  untouched.add(text_layer(1, {{"kestro.text.raster_status", "psd_raster_preview"}}));
  EXPECT_FALSE(untouched.prepare());
  EXPECT_FALSE(untouched.records[0].text_object_index);
}

// An object list, frame list or font list that is not a list cannot take the object of an
// edited layer: the write fails with a message rather than dropping the layer's text.
TEST(DocumentTextEngine, ListsThatAreNotListsFailTheWriteOfAnEditedLayer) {
  const struct {
    const char* name;
    std::string block;
    const char* list;
  } cases[] = {
      {"objects", " /0 << /1 << /0 [ ] >> /8 << /0 [ ] >> >> /1 << /1 << /0 1 >> >>", "text-object list"},
      {"frames", " /0 << /1 << /0 [ ] >> /8 << /0 << >> >> >> /1 << /1 [ ] >>", "text-frame list"},
      {"fonts", " /0 << /1 << /0 7 >> /8 << /0 [ ] >> >> /1 << /1 [ ] >>", "font list"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture fixture(c.block);
    Layer layer = text_layer(1, {});
    layer.set_name("Title");
    fixture.add(std::move(layer));
    try {
      fixture.prepare();
      ADD_FAILURE() << "no failure";
    } catch (const std::runtime_error& error) {
      EXPECT_EQ(std::string(error.what()), std::string("The document's text-engine data (\"Txt2\") has a ") + c.list +
                                               " that is not a list, so the text of layer \"Title\" cannot be written");
    }
    // A layer that keeps what it was read with needs nothing of the lists.
    Fixture untouched(c.block);
    untouched.add(text_layer(1, {{"kestro.text.raster_status", "psd_raster_preview"}}));
    EXPECT_FALSE(untouched.prepare());
  }
}

// A document whose text layers all keep what they were read with writes its block as read:
// its layout caches are not stripped for nothing.
TEST(DocumentTextEngine, NothingToAuthorKeepsTheBlockAsRead) {
  Fixture fixture(kTwoObjects);
  fixture.add(text_layer(1, {{"kestro.text.raster_status", "psd_raster_preview"}, {"kestro.psd.text.index", "0"}}));
  EXPECT_FALSE(fixture.prepare());
  EXPECT_FALSE(fixture.records[0].text_object_index);
}

}  // namespace
}  // namespace kestro::psd
