// Tests of rebuilding the image-resources section for writing.
#include "psd/image_resources/image_resources_writer.h"

#include <gtest/gtest.h>

#include "model/document.h"
#include "model/photoshop_layer_id.h"
#include "psd/codec/image_resource_section.h"
#include "psd/image_resources/private_resources.h"
#include "psd/resource_bytes.h"
#include "vector/vector_compound.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::bytes_of;
using test::concat;
using test::resource_block;
using test::u16be;
using test::u32be;

// Rebuilds a document's resource section and reads it back as a list, so that the tests can
// compare entries by id, order and exact bytes. What comes out depends on two inputs: the raw
// section kept in the metadata, and the document's current state with the channels passed in. The
// later tests run one table of private resource kinds through both writing and reading, to show
// how the engine's own entries are told from others with the same id.
std::vector<ImageResource> written(const Document& document,
                                   std::span<const CompositeChannelInfo> channels = {}) {
  const auto list = read_image_resources(image_resources_for_document(document, channels));
  EXPECT_TRUE(list.has_value());
  // EXPECT_TRUE records a failure but goes on, so an unreadable section still needs a list to
  // return.
  return list.value_or(std::vector<ImageResource>{});
}

// Gives the first entry with the id, or null. The pointer leads into the list, so a result taken
// from a temporary list must be used within the same expression.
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
  // 0x012C0000 is 300 in 16.16 fixed point, as 0x012C = 300.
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
  // Four resources go in and three come out: 1039 is left out while the mode is CMYK and the
  // document has no profile.
  ASSERT_EQ(list.size(), 3U);
  EXPECT_EQ(list[0], (ImageResource{{'8', 'B', '6', '4'}, 1036, "thumb", {1, 2, 3}}));
  EXPECT_EQ(list[1].id, 1005);
  EXPECT_EQ(list[1].name, "");
  // Resolutions are held within 1 to 9999 when written, so 0.5 becomes 1 and 20000 becomes 9999.
  // The vertical value starts at byte 8, after the horizontal one and its two units.
  EXPECT_EQ(Bytes(list[1].data.begin(), list[1].data.begin() + 4), u32be(0x00010000));
  EXPECT_EQ(Bytes(list[1].data.begin() + 8, list[1].data.begin() + 12), u32be(9999u << 16));
  EXPECT_EQ(list[2].id, 4211);

  document.metadata().values["psd.color_mode"] = "RGB";
  document.color_state().icc_profile = {7, 7};
  // The profile is written from the colour state; the stored byte 4 is not used.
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
  // The guide at -4 is written at 0. In the resource the position comes before the orientation,
  // the reverse of the order in the initialisers above.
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
  // "C" keeps its identifier 1, so "A" and "B" get the next free ones, 2 and 3. The fourth channel
  // gets none, which leaves a count of 3.
  EXPECT_EQ(find(list, 1053)->data, concat({u32be(3), u32be(2), u32be(3), u32be(1)}));
  // Each character outside ASCII becomes one question mark, so the nine UTF-8 bytes of the last
  // name give three.
  EXPECT_EQ(find(list, 1006)->data, concat({Bytes{1, 'A', 1, 'B', 1, 'C', 3}, bytes_of("???")}));
  const Bytes& unicode = find(list, 1045)->data;
  // The count of 5 includes the closing zero and both halves of the surrogate pair: 4 + 5 * 2 = 14
  // bytes.
  EXPECT_EQ(Bytes(unicode.end() - 14, unicode.end()),
            concat({u32be(5), u16be(0xC4), u16be(0x20AC), u16be(0xD83D), u16be(0xDE00), u16be(0)}));
  const Bytes& legacy = find(list, 1007)->data;
  ASSERT_EQ(legacy.size(), 4U * 14);
  // A channel with a raw record gets it back byte for byte, down to its last byte 9; the others
  // are built from their display info.
  EXPECT_EQ(Bytes(legacy.begin() + 28, legacy.begin() + 42), raw14);
  // Opacity is stored in percent, 0.5 as 50, and mode 1 is stored as kind 0.
  EXPECT_EQ(Bytes(legacy.begin() + 14, legacy.begin() + 28),
            concat({u16be(0), u16be(65535), u16be(0), u16be(0), u16be(0), u16be(50), Bytes{0, 0}}));
  const Bytes& versioned = find(list, 1077)->data;
  ASSERT_EQ(versioned.size(), 4U + 4 * 13);
  // Records in 1077 have 13 bytes, so the raw record loses its last byte. "C" is the third, at 4 +
  // 2 * 13.
  EXPECT_EQ(Bytes(versioned.begin() + 4 + 26, versioned.begin() + 4 + 39), Bytes(raw14.begin(), raw14.begin() + 13));
  EXPECT_EQ(versioned.back(), 2);

  document.metadata().raw_image_resources = image_resources_for_document(document, channels);
  // No channels are passed this time, so the stored 1006 is dropped, not carried over.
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
  // The shadow is tied to its layer by the identifier 6. The fade of 150 is limited to 100, which
  // is 0x00640000 in 16.16 fixed point.
  EXPECT_EQ(find(list, 4212)->data,
            concat({bytes_of("KstS"), u16be(1), u16be(0), u32be(1), u32be(6), u16be(1), u16be(1), u32be(0x00640000)}));

  // Without sweeping shadows the engine's own 4212 goes, another writer's stays.
  Document stored(10, 10, PixelFormat::rgb8());
  stored.metadata().raw_image_resources = concat({resource_block(4212, find(list, 4212)->data)});
  EXPECT_EQ(find(written(stored), 4212), nullptr);
  stored.metadata().raw_image_resources = resource_block(4212, concat({bytes_of("Else"), Bytes(8, 0)}));
  EXPECT_NE(find(written(stored), 4212), nullptr);
}

// The engine's own resources of the ids 4210 to 4213 beside other programs' resources of the
// same ids (a plug-in's, a later format's, one cut short): the others stay byte for byte in
// their places, whether or not the document has a record of its own to write, and only the
// engine's own is replaced or removed. A stale record of its own keeps its place.
struct PrivateKind {
  std::uint16_t id;
  // The magic alone does not make a resource the engine's own: version 1 and some data after it
  // are needed too.
  const char* magic;
  void (*give_record)(Document& document);  // state the engine records in this resource
};

// Each function changes a new document just enough for the writer to add the resource; an
// unchanged document gets none of the four.
const PrivateKind kPrivateKinds[] = {
    {4210, "KstP", [](Document& d) { d.indexed_palette() = DocumentIndexedPalette{{{1, 2, 3}}, 2, {}}; }},
    {4211, "KstV",
     [](Document& d) {
       Layer group(2, "G", LayerKind::group);
       set_compound_vector_group_kind(group, CompoundVectorGroupKind::compound);
       set_photoshop_layer_id(group, 9);
       d.add_layer(group);
     }},
    {4212, "KstS",
     [](Document& d) {
       Layer layer(3, "L", PixelBuffer(1, 1, PixelFormat::rgba8()));
       layer.layer_style().drop_shadows.resize(1);
       layer.layer_style().drop_shadows[0].sweep = true;
       set_photoshop_layer_id(layer, 6);
       d.add_layer(layer);
     }},
    {4213, "KstB", [](Document& d) { d.color_state().blend_space = BlendSpace::linear_light; }},
};

TEST(ImageResourcesWriter, OtherProgramsResourcesOfTheEnginesIdsStay) {
  for (const PrivateKind& kind : kPrivateKinds) {
    SCOPED_TRACE(kind.id);
    // Nine bytes are an odd length, which the format pads to even, so the padding must not come
    // back as data.
    const ImageResource plug_in{{'8', 'B', '6', '4'}, kind.id, "plug-in", {'O', 't', 'h', 'r', 9, 8, 7, 6, 5}};
    const ImageResource later{{'8', 'B', 'I', 'M'}, kind.id, "", concat({bytes_of(kind.magic), u16be(2), u32be(1)})};
    // The magic and version are right but nothing follows them, so this counts as another
    // program's and must stay.
    const ImageResource short_one{{'8', 'B', 'I', 'M'}, kind.id, "", concat({bytes_of(kind.magic), u16be(1)})};
    const ImageResource stale{{'8', 'B', 'I', 'M'}, kind.id, "old", concat({bytes_of(kind.magic), u16be(1), Bytes(6, 0)})};
    // The signature is four characters with no closing zero, so its length is given explicitly.
    const auto block = [](const ImageResource& r) {
      return resource_block(r.id, r.data, r.name, std::string_view(r.signature.data(), 4));
    };
    Document recorded(10, 10, PixelFormat::rgb8());
    kind.give_record(recorded);
    // The expected bytes come from the writer itself; here only the magic and version are checked.
    const Bytes own = find(written(recorded), kind.id)->data;
    ASSERT_EQ(Bytes(own.begin(), own.begin() + 6), concat({bytes_of(kind.magic), u16be(1)}));

    for (const bool record : {false, true}) {
      SCOPED_TRACE(record ? "with a record of its own" : "without a record of its own");
      Document document(10, 10, PixelFormat::rgb8());
      if (record) kind.give_record(document);
      const ImageResource written_own{{'8', 'B', 'I', 'M'}, kind.id, "", own};
      // Others only: the engine's record comes after them.
      document.metadata().raw_image_resources = concat({block(plug_in), block(later), block(short_one)});
      std::vector<ImageResource> expected{plug_in, later, short_one};
      std::vector<ImageResource> list = written(document);
      // Other ids, such as the resolution, are removed so that the comparison covers just this id
      // and its order.
      std::erase_if(list, [&kind](const ImageResource& r) { return r.id != kind.id; });
      if (record) expected.push_back(written_own);
      EXPECT_EQ(list, expected);
      // A stale record of its own among them: replaced in its place, or removed.
      document.metadata().raw_image_resources =
          concat({block(plug_in), block(stale), block(later), block(stale), block(short_one)});
      // Two stale records go in, but at most one comes out: the first place is reused, under an
      // empty name, and the second is removed.
      expected = record ? std::vector<ImageResource>{plug_in, written_own, later, short_one}
                        : std::vector<ImageResource>{plug_in, later, short_one};
      list = written(document);
      std::erase_if(list, [&kind](const ImageResource& r) { return r.id != kind.id; });
      EXPECT_EQ(list, expected);
    }
  }
}

// Reading takes the engine's own resource past other programs' of the same id, and the first
// of its own.
TEST(ImageResourcesWriter, ReadingFindsTheEnginesOwnAmongOthers) {
  for (const PrivateKind& kind : kPrivateKinds) {
    SCOPED_TRACE(kind.id);
    const Bytes first = concat({bytes_of(kind.magic), u16be(1), Bytes{1, 1}});
    const Bytes second = concat({bytes_of(kind.magic), u16be(1), Bytes{2, 2}});
    const Bytes other = concat({bytes_of("Othr"), u16be(1), Bytes{3, 3}});
    const Bytes later = concat({bytes_of(kind.magic), u16be(2), Bytes{4, 4}});
    // The 1005 block carries the same bytes as the engine's own record but is passed over, because
    // the id must match as well.
    EXPECT_EQ(find_private_resource_payload(
                  concat({resource_block(kind.id, other), resource_block(kind.id, later), resource_block(1005, first),
                          resource_block(kind.id, first), resource_block(kind.id, second)}),
                  kind.id),
              first);
    EXPECT_EQ(find_private_resource_payload(concat({resource_block(kind.id, other), resource_block(kind.id, later)}),
                                            kind.id),
              std::nullopt);
  }
}

}  // namespace
}  // namespace kestro::psd
