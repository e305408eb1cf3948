// Documents written, read again as the editor opens a file and written again: the second
// file has the bytes of the first. Small documents show each way the two could part (mask
// feathers, the order of blocks written from the model beside kept ones); every corpus file
// that opens is written twice too, as read and with its vector data written anew.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "model/layer_locks.h"
#include "model/vector_layer.h"
#include "model/vector_shape_content.h"
#include "psd/corpus_failures.h"
#include "psd/corpus_files.h"
#include "psd/document/document_io.h"
#include "psd/document/layer_record.h"
#include "support/file_difference.h"
#include "vector/shape_raster.h"

namespace kestro::psd::test {
namespace {

constexpr int kResaveWidth = 12;
constexpr int kResaveHeight = 10;

// How the editor opens a file: the composite of an unedited file is written back as read.
ReadOptions as_the_editor_opens() {
  ReadOptions options;
  options.keep_image_data = true;
  return options;
}

struct Resaved {
  std::vector<std::uint8_t> first;
  Document reread;
  std::vector<std::uint8_t> second;
};

Resaved resave(const Document& document, bool psb) {
  std::vector<std::uint8_t> first = DocumentIo::write_layered_rgb8(document, {psb});
  Document reread = DocumentIo::read(first, as_the_editor_opens());
  std::vector<std::uint8_t> second = DocumentIo::write_layered_rgb8(reread, {psb});
  return {std::move(first), std::move(reread), std::move(second)};
}

Document resave_document(Layer layer) {
  Document document(kResaveWidth, kResaveHeight, PixelFormat::rgba8());
  // Added as the editor adds layers: a mask's feather spreads over the canvas only.
  document.add_layer(std::move(layer));
  return document;
}

Layer painted_layer() {
  Layer layer(1, "Paint", PixelBuffer(4, 3, PixelFormat::rgba8()));
  layer.pixels().clear(180);
  layer.set_bounds(Rect{2, 2, 4, 3});
  return layer;
}

Layer masked_layer(Rect bounds, double feather) {
  Layer layer = painted_layer();
  LayerMask mask;
  mask.bounds = bounds;
  mask.pixels = PixelBuffer(bounds.width, bounds.height, PixelFormat::gray8());
  mask.pixels.clear(90);
  mask.default_color = 255;
  mask.density = 200;
  mask.feather = feather;
  layer.set_mask(std::move(mask));
  return layer;
}

// A filled triangle whose blocks a command marked for writing anew, beside effect flags,
// locks and a block kept from its file.
Layer edited_shape_layer() {
  VectorShapeContent content;
  PathSubpath triangle;
  for (const auto& [x, y] : {std::pair{1.0, 1.0}, std::pair{9.0, 2.0}, std::pair{4.0, 8.0}}) {
    triangle.anchors.push_back({x, y, x, y, x, y, false});
  }
  triangle.closed = true;
  content.path.subpaths = {triangle};
  content.fill.color = {20, 140, 220};
  Layer layer(1, "Shape", PixelBuffer());
  layer.metadata()["kestro.vector.shape"] = "1";
  layer.set_vector_shape(std::move(content));
  update_vector_shape_raster(layer, Rect::from_size(kResaveWidth, kResaveHeight), nullptr);
  layer.layer_style().blend_interior_effects = true;
  layer.layer_style().blend_clipped_layers = false;
  set_layer_lock_flags(layer, kLockPosition);
  layer.unknown_psd_blocks().push_back(UnknownPsdBlock{"zzzz", {1, 2, 3, 4}, false, -1});
  mark_layer_vector_block_dirty(layer);
  return layer;
}

// Effects made in the editor on a locked layer: no kept block stands for them.
Layer locked_layer_with_new_effects() {
  Layer layer = painted_layer();
  layer.layer_style().drop_shadows.resize(1);
  layer.layer_style().drop_shadows[0].enabled = true;
  layer.layer_style().drop_shadows[0].distance = 3.0f;
  set_layer_lock_flags(layer, kLockAll);
  return layer;
}

// The keys of the first layer record's tagged blocks in the file.
std::vector<std::string> first_record_keys(const std::vector<std::uint8_t>& file) {
  std::vector<std::string> keys;
  for (const CorpusBlock& block : tagged_blocks(file)) {
    if (block.layer_level && block.record == 0) keys.push_back(block.key);
  }
  return keys;
}

TEST(DocumentResave, SecondWriteGivesTheFirstBytes) {
  const double kInfinite = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Layer layer;
    double feather_read;  // of the mask read back; -1: no mask
  };
  const Case cases[] = {
      // A command left the mask without pixels after a resize scaled its feather.
      {"empty mask feathered beyond the blur's reach", masked_layer({}, 1560.0), 1560.0},
      {"mask feathered beyond the blur's reach", masked_layer({1, 1, 3, 2}, 1200.5), 1200.5},
      // The blur takes a radius that is not finite for none; none is stored.
      {"mask feather that is not finite", masked_layer({1, 1, 3, 2}, kInfinite), 0.0},
      {"shape written anew", edited_shape_layer(), -1},
      {"new effects on a locked layer", locked_layer_with_new_effects(), -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool psb : {false, true}) {
      SCOPED_TRACE(psb ? "PSB" : "PSD");
      const Resaved files = resave(resave_document(c.layer), psb);
      EXPECT_EQ(kestro::test::file_difference(files.first, files.second), "");
      const Layer& layer = files.reread.layers().at(0);
      ASSERT_EQ(layer.mask().has_value(), c.feather_read >= 0);
      if (layer.mask()) {
        EXPECT_EQ(layer.mask()->feather, c.feather_read);
        EXPECT_EQ(layer.mask()->density, 200);
      }
    }
  }
}

// Blocks written from the model follow the ones written anew every time (locks, effect
// flags), as the kept blocks do once the file is read again.
TEST(DocumentResave, ModelBlocksFollowTheBlocksAlwaysWrittenAnew) {
  struct Case {
    const char* name;
    Layer layer;
    std::vector<std::string> keys;
  };
  const Case cases[] = {
      // The mark of the engine's own drawing comes last, after the blocks kept.
      {"shape written anew", edited_shape_layer(), {"luni", "lspf", "infx", "clbl", "SoCo", "vmsk", "zzzz", "kvdr"}},
      {"new effects on a locked layer", locked_layer_with_new_effects(), {"luni", "lspf", "lfx2"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Resaved files = resave(resave_document(c.layer), false);
    EXPECT_EQ(first_record_keys(files.first), c.keys);
    EXPECT_EQ(first_record_keys(files.second), c.keys);
  }
}

// Every corpus file that opens, as read (PSD and PSB) and with the vector data of every layer
// written anew, as after a command that moves or turns shapes.
void mark_vector_data_edited(std::vector<Layer>& layers, bool& any) {
  for (Layer& layer : layers) {
    if (layer.vector_shape() || layer.vector_mask()) {
      mark_layer_vector_block_dirty(layer);
      any = true;
    }
    mark_vector_data_edited(layer.children(), any);
  }
}

TEST(DocumentResave, EveryCorpusFileWrittenAgainGivesTheSameBytes) {
  const std::map<std::string, std::string>& failures = corpus_read_failures();
  for (const std::filesystem::path& path : corpus_files()) {
    const std::string name = std::filesystem::relative(path, corpus_dir()).generic_string();
    if (failures.count(name) != 0) continue;
    SCOPED_TRACE(name);
    Document document = DocumentIo::read(load_file(path), as_the_editor_opens());
    for (const bool psb : {false, true}) {
      const Resaved files = resave(document, psb);
      EXPECT_EQ(kestro::test::file_difference(files.first, files.second), "") << (psb ? "PSB" : "PSD");
    }
    bool vector = false;
    mark_vector_data_edited(document.layers(), vector);
    if (!vector) continue;
    const Resaved files = resave(document, false);
    EXPECT_EQ(kestro::test::file_difference(files.first, files.second), "") << "vector data written anew";
  }
}

}  // namespace
}  // namespace kestro::psd::test
