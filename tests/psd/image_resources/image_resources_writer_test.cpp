// Tests of rebuilding the image-resources section for writing.
#include "psd/image_resources/image_resources_writer.h"

#include <gtest/gtest.h>

#include "model/document.h"
#include "model/photoshop_layer_id.h"
#include "psd/codec/image_resource_section.h"
#include "psd/resource_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::bytes_of;
using test::concat;
using test::resource_block;
using test::u16be;
using test::u32be;

std::vector<ImageResource> written(const Document& document,
                                   std::span<const CompositeChannelInfo> channels = {}) {
  const auto list = read_image_resources(image_resources_for_document(document, channels));
  EXPECT_TRUE(list.has_value());
  return list.value_or(std::vector<ImageResource>{});
}

const ImageResource* find(const std::vector<ImageResource>& list, std::uint16_t id) {
  for (const ImageResource& resource : list) {
    if (resource.id == id) {
      return &resource;
    }
  }
  return nullptr;
}

TEST(ImageResourcesWriter, NewDocumentGetsResolutionOnly) {
  const auto list = written(Document(10, 10, PixelFormat::rgb8()));
  ASSERT_EQ(list.size(), 1U);
  EXPECT_EQ(list[0].data, concat({u32be(0x012C0000), u16be(1), u16be(1), u32be(0x012C0000), u16be(1), u16be(1)}));
}

TEST(ImageResourcesWriter, KeepsStoredResourcesInPlaceAndRegeneratesOthers) {
  Document document(10, 10, PixelFormat::rgb8());
  document.metadata().raw_image_resources =
      concat({resource_block(1036, Bytes{1, 2, 3}, "thumb", "8B64"), resource_block(1005, Bytes(16, 0), "x"),
              resource_block(1039, Bytes{4}), resource_block(4211, concat({bytes_of("Othr"), Bytes(4, 0)}))});
  document.metadata().values["psd.color_mode"] = "CMYK";
  document.print_settings().horizontal_resolution = 0.5;
  document.print_settings().vertical_resolution = 20000;
  const auto list = written(document);
  ASSERT_EQ(list.size(), 3U);
  EXPECT_EQ(list[0], (ImageResource{{'8', 'B', '6', '4'}, 1036, "thumb", {1, 2, 3}}));
  EXPECT_EQ(list[1].id, 1005);
  EXPECT_EQ(list[1].name, "");
  EXPECT_EQ(Bytes(list[1].data.begin(), list[1].data.begin() + 4), u32be(0x00010000));
  EXPECT_EQ(Bytes(list[1].data.begin() + 8, list[1].data.begin() + 12), u32be(9999u << 16));
  EXPECT_EQ(list[2].id, 4211);

  document.metadata().values["psd.color_mode"] = "RGB";
  document.color_state().icc_profile = {7, 7};
  EXPECT_EQ(find(written(document), 1039)->data, (Bytes{7, 7}));
}

TEST(ImageResourcesWriter, GridAndGuidesOnlyWhenTheyMatter) {
  Document document(10, 10, PixelFormat::rgb8());
  EXPECT_EQ(find(written(document), 1032), nullptr);
  document.guides().push_back({1, -4});
  document.guides().push_back({0, 30});
  const auto list = written(document);
  const ImageResource* grid = find(list, 1032);
  ASSERT_NE(grid, nullptr);
  EXPECT_EQ(grid->data, concat({u32be(1), u32be(576), u32be(576), u32be(2), u32be(0), Bytes{1}, u32be(30), Bytes{0}}));
}

TEST(ImageResourcesWriter, SavedChannelResources) {
  Document document(10, 10, PixelFormat::rgb8());
  const Bytes raw14 = Bytes{0, 0, 1, 1, 2, 2, 3, 3, 0, 0, 0, 50, 2, 9};
  std::vector<CompositeChannelInfo> channels(4);
  channels[0] = {"A", false, true, std::nullopt, {}, {}};
  channels[1] = {"B", false, true, std::nullopt, {{255, 0, 0}, 0.5f, 1}, {}};
  channels[2] = {"C", false, true, 1u, {}, raw14};
  channels[3] = {"\xC3\x84\xE2\x82\xAC\xF0\x9F\x98\x80", false, false, std::nullopt, {{0, 0, 0}, 1.0f, 2}, {}};
  const auto list = written(document, channels);
  EXPECT_EQ(find(list, 1053)->data, concat({u32be(3), u32be(2), u32be(3), u32be(1)}));
  EXPECT_EQ(find(list, 1006)->data, concat({Bytes{1, 'A', 1, 'B', 1, 'C', 3}, bytes_of("???")}));
  const Bytes& unicode = find(list, 1045)->data;
  EXPECT_EQ(Bytes(unicode.end() - 14, unicode.end()),
            concat({u32be(5), u16be(0xC4), u16be(0x20AC), u16be(0xD83D), u16be(0xDE00), u16be(0)}));
  const Bytes& legacy = find(list, 1007)->data;
  ASSERT_EQ(legacy.size(), 4U * 14);
  EXPECT_EQ(Bytes(legacy.begin() + 28, legacy.begin() + 42), raw14);
  EXPECT_EQ(Bytes(legacy.begin() + 14, legacy.begin() + 28),
            concat({u16be(0), u16be(65535), u16be(0), u16be(0), u16be(0), u16be(50), Bytes{0, 0}}));
  const Bytes& versioned = find(list, 1077)->data;
  ASSERT_EQ(versioned.size(), 4U + 4 * 13);
  EXPECT_EQ(Bytes(versioned.begin() + 4 + 26, versioned.begin() + 4 + 39), Bytes(raw14.begin(), raw14.begin() + 13));
  EXPECT_EQ(versioned.back(), 2);

  document.metadata().raw_image_resources = image_resources_for_document(document, channels);
  EXPECT_EQ(find(written(document), 1006), nullptr);
}

TEST(ImageResourcesWriter, PaletteAndLongShadowResources) {
  Document document(10, 10, PixelFormat::rgb8());
  document.indexed_palette() = DocumentIndexedPalette{{{1, 2, 3}}, 2, {}};
  Layer layer(1, "L", PixelBuffer(1, 1, PixelFormat::rgba8()));
  layer.layer_style().drop_shadows.resize(2);
  layer.layer_style().drop_shadows[1].sweep = true;
  layer.layer_style().drop_shadows[1].sweep_fade = 150.0f;
  set_photoshop_layer_id(layer, 6);
  document.add_layer(layer);
  const auto list = written(document);
  EXPECT_EQ(find(list, 4210)->data, concat({bytes_of("KstP"), u16be(1), u16be(0), Bytes{128, 0}, u16be(1), Bytes{1, 2, 3}}));
  EXPECT_EQ(find(list, 4212)->data,
            concat({bytes_of("KstS"), u16be(1), u16be(0), u32be(1), u32be(6), u16be(1), u16be(1), u32be(0x00640000)}));

  // Without sweeping shadows the engine's own 4212 goes, another writer's stays.
  Document stored(10, 10, PixelFormat::rgb8());
  stored.metadata().raw_image_resources = concat({resource_block(4212, find(list, 4212)->data)});
  EXPECT_EQ(find(written(stored), 4212), nullptr);
  stored.metadata().raw_image_resources = resource_block(4212, concat({bytes_of("Else"), Bytes(8, 0)}));
  EXPECT_NE(find(written(stored), 4212), nullptr);
}

}  // namespace
}  // namespace kestro::psd
