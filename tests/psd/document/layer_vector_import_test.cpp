// Vector masks through whole files: which blocks give a layer its vector mask, the record's
// vector density and feather, the coverage made after reading, and writing the mask back
// (unchanged blocks byte for byte, edited masks as fresh blocks, the derived mask plane).
#include <gtest/gtest.h>

#include "compositor/compositor.h"
#include "model/layer_vector_mask.h"
#include "model/vector_layer.h"
#include "psd/document/document_io.h"
#include "psd/psd_builder.h"
#include "psd/vector_blocks/vector_fill_block.h"
#include "psd/vector_blocks/vector_mask_block.h"
#include "psd/vector_blocks/vector_stroke_block.h"
#include "support/pixel_bytes.h"

namespace kestro::psd::test {
namespace {

constexpr std::uint32_t kSize = 20;

VectorPath square_path(double x0, double y0, double x1, double y1) {
  PathSubpath square;
  for (const auto& [x, y] : {std::pair{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}}) {
    square.anchors.push_back({x, y, x, y, x, y, false});
  }
  VectorPath path;
  path.subpaths = {square};
  return path;
}

Bytes square_vmsk(bool not_linked = false) {
  return vector_mask_block_payload(square_path(5, 5, 15, 15), false, false, not_linked, kSize, kSize);
}

Document read_with_blocks(std::vector<std::pair<std::string, Bytes>> blocks, Bytes mask_data = {},
                          std::vector<TestChannel> extra_channels = {}) {
  TestPsd psd;
  psd.width = psd.height = kSize;
  TestLayer layer = solid_layer(0, 0, kSize, kSize, {10, 20, 30, 255});
  layer.blocks = std::move(blocks);
  layer.mask_data = std::move(mask_data);
  for (TestChannel& channel : extra_channels) layer.channels.push_back(std::move(channel));
  psd.layers = {layer};
  return DocumentIo::read(build_psd(psd), ReadOptions{});
}

const Bytes kUnreadable = concat({Bytes(8, 0), u16be(12), Bytes(24, 0)});

TEST(LayerVectorImport, VectorMaskAloneIsReadAndRasterised) {
  const Document document = read_with_blocks({{"vmsk", square_vmsk(true)}});
  const Layer& layer = document.layers().at(0);
  ASSERT_TRUE(layer.vector_mask());
  const LayerVectorMask& mask = *layer.vector_mask();
  EXPECT_TRUE(mask.not_linked);
  EXPECT_EQ(mask.density, 255);
  EXPECT_EQ(mask.raster.bounds, (Rect{4, 4, 13, 13}));  // the square's reach, 5 .. 16, and a pixel around
  EXPECT_FALSE(layer.vector_shape());
  for (const auto& [key, value] : layer.metadata()) {
    EXPECT_NE(key.rfind("kestro.vector.", 0), 0u) << key;
  }
  EXPECT_EQ(layer.unknown_psd_blocks().back().key, "vmsk");  // still preserved
}

TEST(LayerVectorImport, WhichBlocksGiveAVectorMask) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, Bytes>> blocks;
    bool mask;
    bool locked;
  };
  const Case cases[] = {
      {"vsms", {{"vsms", square_vmsk()}}, true, false},
      {"unreadable", {{"vmsk", kUnreadable}}, false, true},
      {"a readable one, then an unreadable one", {{"vmsk", square_vmsk()}, {"vmsk", kUnreadable}}, true, false},
      {"with a solid fill block (a shape layer)",
       {{"SoCo", vector_fill_block_payload(VectorFill{}, nullptr)}, {"vmsk", square_vmsk()}}, false, false},
      {"with an unreadable fill block", {{"SoCo", Bytes(4, 0)}, {"vmsk", square_vmsk()}}, false, true},
      {"with an unreadable stroke block", {{"vmsk", square_vmsk()}, {"vstk", Bytes(4, 0)}}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Document document = read_with_blocks(c.blocks);
    const Layer& layer = document.layers().at(0);
    EXPECT_EQ(layer.vector_mask() != nullptr, c.mask);
    EXPECT_EQ(vector_lock_reason(layer), c.locked ? "unparsed" : "");
    EXPECT_EQ(layer.unknown_psd_blocks().size() >= c.blocks.size(), true);
  }
}

// A shape whose fill sits in its stroke group ("vscg") and not in a fill block is filled
// with it; a stroke group without an outline or a stroke locks the layer.
TEST(LayerVectorImport, StrokeGroupFillsTheShape) {
  VectorFill red;
  red.color = {200, 0, 0};
  const Bytes group = concat({bytes_of("SoCo"), vector_fill_block_payload(red, nullptr)});
  VectorStroke stroke;
  stroke.enabled = true;
  stroke.content.color = {0, 0, 200};
  const Bytes vstk = vector_stroke_block_payload(stroke, nullptr);
  const Document document = read_with_blocks({{"vscg", group}, {"vmsk", square_vmsk()}, {"vstk", vstk}});
  const Layer& layer = document.layers().at(0);
  ASSERT_TRUE(layer.vector_shape());
  EXPECT_EQ(layer.vector_shape()->fill.kind, VectorFillKind::solid);
  EXPECT_EQ(layer.vector_shape()->fill.color, (RgbColor{200, 0, 0}));
  EXPECT_EQ(layer.vector_shape()->stroke.content.color, (RgbColor{0, 0, 200}));
  EXPECT_EQ(vector_lock_reason(read_with_blocks({{"vscg", group}, {"vstk", vstk}}).layers().at(0)), "unparsed");
}

// Mask data: rectangle, default 0, flags 0x18 (rendered from other data, parameters), then
// the vector density and feather. The user mask rendered from the vector mask is dropped.
TEST(LayerVectorImport, RecordCarriesDensityAndFeather) {
  const Bytes mask_data = concat({u32be(5), u32be(5), u32be(15), u32be(15), Bytes{0, 0x18, 0x0C, 128},
                                  u64be(0x4000000000000000ull), Bytes{0, 0, 0}});
  const Document document =
      read_with_blocks({{"vmsk", square_vmsk()}}, mask_data, {raw_channel(-2, 100, 200)});
  const Layer& layer = document.layers().at(0);
  ASSERT_TRUE(layer.vector_mask());
  EXPECT_EQ(layer.vector_mask()->density, 128);
  EXPECT_EQ(layer.vector_mask()->feather, 2.0);
  EXPECT_FALSE(layer.mask());
  // Feathered: the raster spreads past the square.
  EXPECT_LT(layer.vector_mask()->raster.bounds.x, 5);
}

// Photoshop stores a shape layer's pixels cut by the outline alone and applies the
// vector-mask density and feather when it composites: the shape is drawn from its vector
// data instead of shown from those pixels. Density 204 shows the fill at 51 of 255 beyond
// the outline, over the whole canvas; a feather of 2 gives the edges the shape's own
// drawing gives them (a file that stored no pixels for the shape).
TEST(LayerVectorImport, AShapesVectorDensityAndFeatherOutlastItsStoredPixels) {
  const auto shape_file = [](std::uint8_t density, std::uint64_t feather_bits, std::uint8_t alpha) {
    TestPsd psd;
    psd.width = psd.height = kSize;
    TestLayer layer = solid_layer(5, 5, 10, 10, {200, 0, 0, alpha});
    VectorFill red;
    red.color = {200, 0, 0};
    layer.blocks = {{"SoCo", vector_fill_block_payload(red, nullptr)}, {"vmsk", square_vmsk()}};
    layer.mask_data = concat({u32be(5), u32be(5), u32be(15), u32be(15), Bytes{0, 0x18, 0x0C, density},
                              u64be(feather_bits), Bytes{0, 0, 0}});
    layer.channels.push_back(raw_channel(-2, 100, 255));
    psd.layers = {layer};
    std::vector<std::uint8_t> coverage;
    const PixelBuffer rgb = Compositor{}.flatten_rgb8(DocumentIo::read(build_psd(psd), ReadOptions{}), &coverage);
    return std::pair{rgb, coverage};
  };
  const auto [dense_rgb, dense_coverage] = shape_file(204, 0, 255);
  for (int y = 0; y < int(kSize); ++y) {
    for (int x = 0; x < int(kSize); ++x) {
      const std::size_t i = std::size_t(y) * kSize + std::size_t(x);
      const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
      // (0 x 204 + 255 x 51 + 127) / 255 outside the square.
      EXPECT_EQ(dense_coverage[i], inside ? 255 : 51) << x << ", " << y;
      EXPECT_EQ(dense_rgb.data()[i * 3], 200) << x << ", " << y;
    }
  }
  const std::uint64_t two = 0x4000000000000000ull;
  const auto [stored_rgb, stored_coverage] = shape_file(255, two, 255);
  const auto [drawn_rgb, drawn_coverage] = shape_file(255, two, 0);
  EXPECT_TRUE(stored_coverage == drawn_coverage);
  EXPECT_TRUE(kestro::test::stored_bytes(stored_rgb) == kestro::test::stored_bytes(drawn_rgb));
  EXPECT_GT(stored_coverage[10 * kSize + 4], 0);   // the feather reaches past the outline
  EXPECT_LT(stored_coverage[10 * kSize + 5], 255);
}

// A pass-through group's vector mask weights everything its children draw, its density
// too (passthrough_vector_mask.psd's group shows its children at half strength beyond the
// outline, density 128): over white, a red child shows fully inside the square and at
// 1 - 128 / 255 beyond it, where white keeps 128 / 255: (255, 128, 128).
TEST(LayerVectorImport, APassThroughGroupsVectorMaskWeightsItsChildren) {
  const auto section = [](std::uint32_t type) {
    return concat({u32be(type), bytes_of("8BIM"), bytes_of("pass")});
  };
  TestLayer end;
  end.name = "</Layer group>";
  end.blocks = {{"lsct", u32be(3)}};
  TestLayer group;
  group.name = "Group";
  group.blend = "pass";
  group.blocks = {{"lsct", section(1)}, {"vmsk", square_vmsk()}};
  group.mask_data = concat({u32be(5), u32be(5), u32be(15), u32be(15), Bytes{0, 0x18, 0x04, 128}, Bytes{0, 0}});
  group.channels = {raw_channel(-2, 100, 255)};
  TestPsd psd;
  psd.width = psd.height = kSize;
  psd.layers = {solid_layer(0, 0, kSize, kSize, {255, 255, 255}), end,
                solid_layer(0, 0, kSize, kSize, {255, 0, 0, 255}), group};
  const Document document = DocumentIo::read(build_psd(psd), ReadOptions{});
  ASSERT_EQ(document.layers().size(), 2u);
  const Layer& read = document.layers().at(1);
  ASSERT_EQ(read.kind(), LayerKind::group);
  ASSERT_EQ(read.blend_mode(), BlendMode::passThrough);
  ASSERT_TRUE(read.vector_mask());
  const PixelBuffer rgb = Compositor{}.flatten_rgb8(document, nullptr);
  for (int y = 0; y < int(kSize); ++y) {
    for (int x = 0; x < int(kSize); ++x) {
      const bool inside = x >= 5 && x < 15 && y >= 5 && y < 15;
      const std::span<const std::uint8_t> p = rgb.data().subspan((std::size_t(y) * kSize + std::size_t(x)) * 3, 3);
      EXPECT_EQ((std::array<int, 3>{p[0], p[1], p[2]}),
                (inside ? std::array<int, 3>{255, 0, 0} : std::array<int, 3>{255, 128, 128}))
          << x << ", " << y;
    }
  }
}

std::vector<UnknownPsdBlock> written_blocks(const Document& document) {
  const Document back =
      DocumentIo::read(DocumentIo::write_layered_rgb8(document, WriteOptions{}), ReadOptions{});
  return back.layers().at(0).unknown_psd_blocks();
}
const UnknownPsdBlock* find(const std::vector<UnknownPsdBlock>& blocks, const char* key) {
  for (const UnknownPsdBlock& block : blocks) {
    if (block.key == key) return &block;
  }
  return nullptr;
}

TEST(LayerVectorImport, WritingKeepsOrRegeneratesTheBlock) {
  // A stored block whose records the writer would not write the same way (a clipboard
  // record) comes back byte for byte while the mask is unchanged.
  Bytes stored = square_vmsk();
  Bytes clipboard = u16be(7);
  clipboard.resize(26, 0);
  stored.insert(stored.begin() + 8, clipboard.begin(), clipboard.end());
  Document document = read_with_blocks({{"vmsk", stored}, {"vsms", square_vmsk()}});
  const std::vector<UnknownPsdBlock> kept = written_blocks(document);
  ASSERT_TRUE(find(kept, "vmsk"));
  EXPECT_EQ(find(kept, "vmsk")->payload, stored);
  EXPECT_TRUE(find(kept, "vsms"));

  // Edited and marked: a fresh block from the model, the stored vector blocks dropped.
  Layer& layer = document.layers().at(0);
  LayerVectorMask mask = *layer.vector_mask();
  mask.path = square_path(2, 3, 12, 13);
  mask.invert = true;
  layer.set_vector_mask(mask);
  mark_layer_vector_block_dirty(layer);
  const std::vector<UnknownPsdBlock> fresh = written_blocks(document);
  ASSERT_TRUE(find(fresh, "vmsk"));
  EXPECT_FALSE(find(fresh, "vsms"));
  const auto parsed = parse_vector_mask_block(find(fresh, "vmsk")->payload, kSize, kSize);
  ASSERT_TRUE(parsed);
  EXPECT_TRUE(parsed->invert);
  EXPECT_NEAR(parsed->path.subpaths[0].anchors[0].y, 3.0, 1e-5);
}

// A vector mask with a density below 255 travels as a derived mask plane with the density
// in its parameters; a layer made in memory gets a fresh block.
TEST(LayerVectorImport, DensityTravelsWithADerivedPlane) {
  Document document(static_cast<int>(kSize), static_cast<int>(kSize), PixelFormat::rgb8());
  Layer layer(1, "masked", PixelBuffer(kSize, kSize, PixelFormat::rgba8()));
  LayerVectorMask mask;
  mask.path = square_path(5, 5, 15, 15);
  mask.density = 128;
  layer.set_vector_mask(mask);
  document.add_layer(layer);
  const Document back =
      DocumentIo::read(DocumentIo::write_layered_rgb8(document, WriteOptions{}), ReadOptions{});
  const Layer& read = back.layers().at(0);
  ASSERT_TRUE(read.vector_mask());
  EXPECT_EQ(read.vector_mask()->density, 128);
  EXPECT_FALSE(read.mask());  // the plane was rendered from the vector mask
  EXPECT_TRUE(find(read.unknown_psd_blocks(), "vmsk"));
}

}  // namespace
}  // namespace kestro::psd::test
