// The placed-layer and linked-file blocks of the real files of the corpus: every one reads,
// an unchanged document writes them back byte for byte, and moving a placed layer changes
// only its corner items.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "model/smart_object_layer.h"
#include "model/smart_object_placement.h"
#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/descriptor_reader.h"
#include "psd/codec/descriptor_writer.h"
#include "psd/codec/psd_strings.h"
#include "psd/corpus_files.h"
#include "psd/document/document_io.h"
#include "psd/smart_objects/linked_layer_block.h"
#include "psd/smart_objects/placed_layer_block.h"

namespace kestro::psd::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs real PSD and PSB files through the reader and the layered writer and compares their
// smart-object blocks before and after. The key tests here choose which tagged blocks count,
// `smart_object_files` keeps the files that have one, and `smart_object_blocks` gives an ordered
// list of key and payload that can be compared directly. The tests go from parsing the blocks, to
// an unchanged round trip, to a round trip after a shift of the placed layers, to the state the
// reader leaves on named layers. The shift test puts the old corners back into the new descriptor,
// so that a remaining difference shows an item that should not have changed.
bool is_placed_key(const std::string& key) {
  return key == "SoLd" || key == "SoLE" || key == "PlLd" || key == "plLd";
}
// Matches by prefix, so a key such as "lnk2" passes whatever its fourth character is. A key
// shorter than three characters compares unequal and does not throw.
bool is_link_key(const std::string& key) { return key.compare(0, 3, "lnk") == 0; }

std::vector<std::filesystem::path> smart_object_files() {
  std::vector<std::filesystem::path> files;
  for (const std::filesystem::path& path : corpus_files()) {
    for (const CorpusBlock& block : tagged_blocks(load_file(path))) {
      if (is_placed_key(block.key) || is_link_key(block.key)) {
        files.push_back(path);
        // One matching block is enough; without the break a file with several would be listed, and
        // tested, several times.
        break;
      }
    }
  }
  return files;
}

// The placed-layer and linked-file blocks of a file in order, as key and payload.
std::vector<std::pair<std::string, Bytes>> smart_object_blocks(const Bytes& file) {
  std::vector<std::pair<std::string, Bytes>> blocks;
  for (const CorpusBlock& block : tagged_blocks(file)) {
    if (is_placed_key(block.key) || is_link_key(block.key)) {
      blocks.emplace_back(block.key, block.payload);
    }
  }
  return blocks;
}

TEST(SmartObjectCorpus, EveryPlacedAndLinkedBlockReads) {
  const std::vector<std::filesystem::path> files = smart_object_files();
  // A floor on the number of files, since the loops below would pass without checking a thing if
  // the corpus were empty.
  ASSERT_GE(files.size(), 8u);
  std::size_t placed = 0, linked = 0, sources = 0;
  for (const std::filesystem::path& path : files) {
    for (const auto& [key, payload] : smart_object_blocks(load_file(path))) {
      if (is_placed_key(key)) {
        const std::optional<PlacedLayerInfo> info = parse_placed_layer_block(key, payload);
        ASSERT_TRUE(info) << path << " " << key;
        EXPECT_FALSE(info->placement.source_uuid.empty()) << path;
        ++placed;
      } else {
        // `smart_object_blocks` returns only placed and link keys, so what is not placed here is a
        // link block.
        const auto items = parse_linked_layer_block(payload);
        ASSERT_TRUE(items) << path << " " << key;
        // A link block yields a list of items, so sources are counted apart from the blocks that
        // hold them.
        sources += items->size();
        ++linked;
      }
    }
  }
  // These floors catch a block finder that silently starts to miss blocks, which the checks inside
  // the loop cannot notice.
  EXPECT_GT(placed, 300u);
  EXPECT_GE(linked, 13u);
  EXPECT_GE(sources, 14u);
}

TEST(SmartObjectCorpus, UnchangedDocumentWritesTheBlocksBackByteForByte) {
  for (const std::filesystem::path& path : smart_object_files()) {
    SCOPED_TRACE(path.string());
    const Bytes file = load_file(path);
    const Document document = DocumentIo::read(file, {});
    // The output must be the same kind of container as the input, and the file extension decides
    // it: ".psb" gives true, anything else false.
    const bool psb = path.extension() == ".psb";
    const Bytes written = DocumentIo::write_layered_rgb8(document, {psb});
    // Compares keys, payloads and their order together, so a lost, added or reordered block fails
    // too. The rest of the file is not compared here.
    EXPECT_EQ(smart_object_blocks(written), smart_object_blocks(file));
  }
}

// The descriptor of a "SoLd" payload written again with its corner lists set to `corners`.
Bytes with_corner_lists(const Bytes& payload, const DescriptorObject& corners_from) {
  BigEndianReader reader(payload);
  // Skips the three four-byte fields ahead of the descriptor, the same twelve bytes that
  // `sold_payload` writes for the synthetic tests.
  reader.skip(12);
  DescriptorObject descriptor = read_descriptor(reader);
  for (const char* key : {"Trnf", "nonAffineTransform"}) {
    // The lookup result is dereferenced unchecked, so `corners_from` must hold both lists.
    descriptor.values[key] = *descriptor_value(corners_from, key);
  }
  BigEndianWriter out;
  write_descriptor(out, descriptor);
  return out.bytes();
}

DescriptorObject corpus_descriptor_of(const Bytes& payload) {
  BigEndianReader reader(payload);
  reader.skip(12);
  return read_descriptor(reader);
}

// Reads the descriptor and writes it again with no change. Both sides of the comparison in the
// move test thus come from the same writer, and only the item values can make them differ.
Bytes descriptor_bytes(const Bytes& payload) {
  BigEndianWriter out;
  write_descriptor(out, corpus_descriptor_of(payload));
  return out.bytes();
}

// Walks the layer tree depth first, so smart objects nested in groups move as well. A layer
// without a placement is passed over after its children have been visited.
void move_smart_objects(std::vector<Layer>& layers, double dx, double dy) {
  for (Layer& layer : layers) {
    move_smart_objects(layer.children(), dx, dy);
    const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(layer);
    if (!placement) continue;
    // The matrix is the identity with `dx` and `dy` as its translation: a corner at (10, 5) moved
    // by (7, -3) lands on (17, 2). The new placement is stored first, then the layer's block is
    // marked dirty.
    store_smart_object_placement(
        layer, transformed_smart_object_placement(*placement, {1, 0, 0, 1, dx, dy}));
    mark_layer_smart_object_block_dirty(layer);
  }
}

TEST(SmartObjectCorpus, MovingPlacedLayersChangesOnlyTheirCorners) {
  for (const std::filesystem::path& path : smart_object_files()) {
    SCOPED_TRACE(path.string());
    const Bytes file = load_file(path);
    Document document = DocumentIo::read(file, {});
    move_smart_objects(document.layers(), 7, -3);
    const bool psb = path.extension() == ".psb";
    const auto before = smart_object_blocks(file);
    const auto after = smart_object_blocks(DocumentIo::write_layered_rgb8(document, {psb}));
    // The loop below indexes both lists with the same `i`, so their sizes must agree before it
    // starts.
    ASSERT_EQ(after.size(), before.size());
    std::size_t moved = 0;
    for (std::size_t i = 0; i < before.size(); ++i) {
      const auto& [key, old_payload] = before[i];
      const Bytes& new_payload = after[i].second;
      ASSERT_EQ(after[i].first, key);
      if (key == "SoLd" || key == "SoLE") {
        const std::optional<PlacedLayerInfo> old_info = parse_placed_layer_block(key, old_payload);
        const std::optional<PlacedLayerInfo> new_info = parse_placed_layer_block(key, new_payload);
        ASSERT_TRUE(old_info && new_info);
        for (std::size_t c = 0; c < 8; ++c) {
          // The eight numbers are four corners as x, y pairs. Even indexes are x and gain 7, odd
          // ones are y and lose 3.
          EXPECT_DOUBLE_EQ(new_info->placement.transform[c],
                           old_info->placement.transform[c] + (c % 2 == 0 ? 7 : -3));
        }
        // Every other item is as read.
        EXPECT_EQ(Bytes(new_payload.begin(), new_payload.begin() + 12),
                  Bytes(old_payload.begin(), old_payload.begin() + 12));
        // With the old corner lists put into the new descriptor, the bytes can match only if the
        // other items kept their values and their written order.
        EXPECT_EQ(with_corner_lists(new_payload, corpus_descriptor_of(old_payload)),
                  descriptor_bytes(old_payload));
        ++moved;
      } else if (key == "PlLd" || key == "plLd") {
        // The id and the corners may change; the words before and every byte after stay.
        ASSERT_EQ(new_payload.size(), old_payload.size());
        // Byte 8 holds the length of the id and the id starts at byte 9. With a length of 36 the
        // id ends at 45, the 16 bytes of words run to 61, and the corners, eight doubles of 8
        // bytes, run to 125. The size check above keeps these offsets valid in both payloads, as
        // `std::equal` does not check the end of its second range.
        const std::size_t id_end = 9 + old_payload[8];
        const std::size_t corners = id_end + 16;
        EXPECT_TRUE(std::equal(new_payload.begin() + corners + 64, new_payload.end(),
                               old_payload.begin() + corners + 64));
        EXPECT_TRUE(std::equal(new_payload.begin() + id_end, new_payload.begin() + corners,
                               old_payload.begin() + id_end));
      } else {
        // Link blocks hold the sources and not the placement, so a move must leave them byte for
        // byte alike.
        EXPECT_EQ(new_payload, old_payload);
      }
    }
    // Counted per file and only for "SoLd" and "SoLE" blocks, so a file that has just older placed
    // blocks or link blocks would fail here.
    EXPECT_GT(moved, 0u);
  }
}

}  // namespace
}  // namespace kestro::psd::test

namespace kestro::psd::test {
namespace {

// The corpus file with an embedded and two external smart objects, and the one with an
// unsupported smart filter: what the reader makes of each layer.
TEST(SmartObjectCorpus, ImportedLayersCarryTheirSourcesLocksAndWarnings) {
  struct Expected {
    // An empty `lock` means that the layer is expected to have no lock reason.
    std::string layer, lock;
    bool warp, stack;
  };
  const struct {
    const char* file;
    std::vector<Expected> layers;
    std::vector<std::string> warnings;
  } cases[] = {
      {"psd-tools/placedLayer.psd",
       {{"linked-png", "external", true, false},
        {"linked-psd", "external", true, false},
        {"embedded-png", "", true, false}},
       {"Imported 1 smart object layer; click a layer's smart-object badge to edit its embedded "
        "contents.",
        "2 smart object layers reference external files; the embedded preview is shown."}},
      {"ag-psd/read/smart-filter/src.psd",
       {{"temmie", "filters", false, true}},
       {"1 smart object layer uses warp, perspective, smart filters, or unsupported data; "
        "Photoshop's preview is shown (rasterize the layer to edit it in Kestro)."}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    std::vector<std::string> warnings;
    ReadOptions options;
    // The reader reports through this pointer, so the vector is declared outside the options and
    // lives through the read.
    options.warnings = &warnings;
    const Document document = DocumentIo::read(load_file(corpus_dir() / c.file), options);
    for (const Expected& expected : c.layers) {
      SCOPED_TRACE(expected.layer);
      const Layer* layer = nullptr;
      // Looks at the top level only, so an expected layer must not sit inside a group. If two
      // layers share a name, the last one is taken.
      for (const Layer& candidate : document.layers()) {
        if (candidate.name() == expected.layer) layer = &candidate;
      }
      ASSERT_NE(layer, nullptr);
      ASSERT_TRUE(layer_is_smart_object(*layer));
      EXPECT_EQ(smart_object_lock_reason(*layer), expected.lock);
      EXPECT_NE(document.metadata().smart_objects.find(smart_object_source_uuid(*layer)), nullptr);
      // Only the presence of the metadata key is tested, not its value.
      EXPECT_EQ(layer->metadata().count("kestro.smart_object.warp") != 0, expected.warp);
      EXPECT_EQ(layer->smart_filter_stack() != nullptr, expected.stack);
      if (layer->smart_filter_stack()) {
        EXPECT_TRUE(layer->smart_filter_stack()->unsupported);
      }
      EXPECT_EQ(layer->metadata().at("kestro.smart_object.raster_status"), "psd_raster_preview");
    }
    // Each expected text must occur somewhere in the list; further warnings and their order do not
    // matter.
    for (const std::string& warning : c.warnings) {
      EXPECT_NE(std::find(warnings.begin(), warnings.end(), warning), warnings.end()) << warning;
    }
  }
}

}  // namespace
}  // namespace kestro::psd::test
