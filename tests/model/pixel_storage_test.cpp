// Tests of pixel storage accounting over documents and their copies.
#include "model/pixel_storage.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "model/layer_vector_mask.h"
#include "model/smart_filter_stack.h"
#include "model/vector_shape_content.h"
#include "model/layer_builders.h"

namespace kestro {
namespace {

std::uint64_t unique_bytes(const std::vector<const Document*>& documents) {
  AddressSet seen;
  std::uint64_t total = 0;
  for (const Document* document : documents) total += accumulate_unique_pixel_bytes(*document, {}, seen);
  return total;
}

// Two 8x8 rgba8 layers (one inside a group, with a 4x4 mask and a 2x2 filter mask), a
// channel and a saved composite: 256 + 256 + 16 + 4 + 64 + 192 bytes.
Document storage_document() {
  Document document(8, 8, PixelFormat::rgba8());
  document.add_pixel_layer("background", PixelBuffer(8, 8, PixelFormat::rgba8()));
  Layer inner = test::pixel_layer(10, 8, 8);
  LayerMask mask;
  mask.bounds = {0, 0, 4, 4};
  mask.pixels = PixelBuffer(4, 4, PixelFormat::gray8());
  inner.set_mask(mask);
  SmartFilterStack stack;
  stack.mask = PixelBuffer(2, 2, PixelFormat::gray8());
  inner.set_smart_filter_stack(stack);
  document.add_layer(test::group_layer(11, test::tree(std::move(inner))));
  document.add_channel(DocumentChannel(1, "Alpha 1", DocumentChannelKind::alpha,
                                       PixelBuffer(8, 8, PixelFormat::gray8())));
  document.metadata().saved_composite = PixelBuffer(8, 8, PixelFormat::rgb8());
  return document;
}

TEST(PixelStorage, VisitsEveryBufferInOrder) {
  const Document document = storage_document();
  std::vector<std::size_t> sizes;
  visit_pixel_buffers(document, [&](const PixelBuffer& b) { sizes.push_back(b.byte_size()); });
  // layer, group (empty pixels), its child, the child's mask and filter mask, channel,
  // composite
  EXPECT_EQ(sizes, (std::vector<std::size_t>{256, 0, 256, 16, 4, 64, 192}));
  EXPECT_EQ(unique_bytes({&document}), 788u);
}

// The rasters drawn from a layer's vector data are kept with it like its pixels: the vector
// mask's after the filter mask.
TEST(PixelStorage, VisitsVectorRastersWithTheirLayer) {
  Document document(8, 8, PixelFormat::rgba8());
  Layer layer = test::pixel_layer(1, 8, 8);
  LayerVectorMask mask;
  mask.raster.bounds = {0, 0, 4, 3};
  mask.raster.pixels = PixelBuffer(4, 3, PixelFormat::gray8());
  layer.set_vector_mask(mask);
  document.add_layer(layer);
  // A copy of the layer shares its rasters.
  document.add_layer(layer.clone_with_id(2));
  std::vector<std::size_t> sizes;
  visit_pixel_buffers(document, [&](const PixelBuffer& b) { sizes.push_back(b.byte_size()); });
  EXPECT_EQ(sizes, (std::vector<std::size_t>{256, 12, 256, 12}));
  EXPECT_EQ(unique_bytes({&document}), 268u);
}

TEST(PixelStorage, CopiesShareStorageUntilTheFirstWrite) {
  const Document original = storage_document();
  Document copy = original;
  EXPECT_EQ(unique_bytes({&original, &copy}), unique_bytes({&original}));

  AddressSet kept;
  collect_pixel_storage(original, kept);
  // Each of the six storages and its one band; the group's empty pixels have no identity.
  EXPECT_EQ(kept.size(), 12u);
  AddressSet seen;
  EXPECT_EQ(accumulate_unique_pixel_bytes(copy, kept, seen), 0u);

  copy.find_layer(10)->pixels().pixel(0, 0)[0] = 1;
  seen.clear();
  EXPECT_EQ(accumulate_unique_pixel_bytes(copy, kept, seen), 256u);
  EXPECT_EQ(unique_bytes({&original, &copy}), unique_bytes({&original}) + 256u);
}

TEST(PixelStorage, AnEditOfAFewRowsCountsTheirBandsOnly) {
  // 512 x 300 rgba8: 2048-byte rows in bands of 128 rows (262,144 bytes).
  Document original(512, 300, PixelFormat::rgba8());
  original.add_pixel_layer("large", PixelBuffer(512, 300, PixelFormat::rgba8()));
  Document copy = original;
  const std::uint64_t id = original.layers()[0].id();
  copy.find_layer(id)->pixels().row(130)[0] = 1;
  copy.find_layer(id)->pixels().row(299)[0] = 1;

  AddressSet kept;
  collect_pixel_storage(original, kept);
  AddressSet seen;
  EXPECT_EQ(accumulate_unique_pixel_bytes(copy, kept, seen), 262'144u + 44u * 2048u);
  // Against the copy, the original holds the same two bands of its own.
  kept.clear();
  seen.clear();
  collect_pixel_storage(copy, kept);
  EXPECT_EQ(accumulate_unique_pixel_bytes(original, kept, seen), 262'144u + 44u * 2048u);
  // Counted once however often it is reached.
  EXPECT_EQ(accumulate_unique_pixel_bytes(original, kept, seen), 0u);
}

TEST(PixelStorage, LayersCopiedFromOneAnotherCountOnce) {
  Document document(4, 4, PixelFormat::rgba8());
  const Layer first = test::pixel_layer(1, 4, 4);
  document.add_layer(first);
  document.add_layer(first.clone_with_id(2));
  document.add_layer(test::pixel_layer(3, 0, 4));
  EXPECT_EQ(unique_bytes({&document}), 64u);
}

// A large zero-filled buffer is a fresh mapping that takes no memory until written, so it
// counts nothing (a blank layer costs the history nothing) until a write reaches its block;
// from then on the whole block counts, though only written pages may take memory. (Small
// buffers come from the C allocator and always count: see VisitsEveryBufferInOrder.)
TEST(PixelStorage, ALargeBlankBufferCountsNothingUntilWritten) {
  // 1024 x 1024 rgba8: 4 MiB, a mapped block of 16 bands of 64 rows (262,144 bytes).
  constexpr std::uint64_t kBytes = 4u << 20;
  constexpr std::uint64_t kBand = 262'144;
  const auto document_of = [](PixelBuffer pixels) {
    Document document(1024, 1024, PixelFormat::rgba8());
    document.add_pixel_layer("layer", std::move(pixels));
    return document;
  };
  const auto counted = [](const Document& document) {
    AddressSet seen;
    return accumulate_unique_pixel_bytes(document, {}, seen);
  };
  struct Case {
    const char* name;
    void (*change)(PixelBuffer&);
    std::uint64_t bytes;
  };
  const Case cases[] = {
      {"blank", [](PixelBuffer&) {}, 0},
      {"cleared to zeros", [](PixelBuffer& p) { p.clear(0); }, 0},
      {"read", [](PixelBuffer& p) { EXPECT_EQ(std::as_const(p).row(1023)[4095], 0); }, 0},
      {"one pixel written", [](PixelBuffer& p) { p.pixel(5, 700)[0] = 1; }, kBytes},
      {"one row written", [](PixelBuffer& p) { p.row(3)[0] = 1; }, kBytes},
      {"cleared to a value", [](PixelBuffer& p) { p.clear(9); }, kBytes},
      {"handed out for writing", [](PixelBuffer& p) { (void)p.data(); }, kBytes},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PixelBuffer pixels(1024, 1024, PixelFormat::rgba8());
    c.change(pixels);
    EXPECT_EQ(counted(document_of(pixels)), c.bytes);
  }
  // A write through a copy copies its band into memory of its own, which counts; the
  // blank bands they still share count nothing, in either.
  const PixelBuffer blank(1024, 1024, PixelFormat::rgba8());
  PixelBuffer copy = blank;
  copy.pixel(0, 900)[3] = 255;
  EXPECT_EQ(counted(document_of(copy)), kBand);
  EXPECT_EQ(counted(document_of(blank)), 0u);
  // Memory filled by whoever made the buffer counts at once.
  EXPECT_EQ(counted(document_of(PixelBuffer::uninitialized(1024, 1024, PixelFormat::rgba8()))), kBytes);
  EXPECT_EQ(counted(document_of(PixelBuffer(1024, 1024, PixelFormat::rgba8(),
                                            std::vector<std::uint8_t>(kBytes, 0)))),
            kBytes);
}

}  // namespace
}  // namespace kestro
