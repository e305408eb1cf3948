// Tests that every document within the editor's re-open budget, once written, opens again:
// the reader's budget keeps to what the re-open budget counts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "editor/size_limits.h"
#include "host_editor.h"
#include "model/document.h"
#include "model/layer_vector_mask.h"
#include "psd/document/decoded_pixel_bytes.h"
#include "psd/document/document_io.h"

namespace kestro::test {
namespace {

constexpr const char* kReadBudgetError = "PSD image data exceeds the memory budget of the read";

std::uint64_t mix(std::uint64_t hash, std::uint64_t value) { return (hash ^ value) * 1099511628211ull; }

// The pixels of an rgba8 or rgb8 buffer as RGBA (a pixel without alpha is opaque), row by row.
std::uint64_t pixels_hash(const PixelBuffer& buffer) {
  std::uint64_t hash = 1469598103934665603ull;
  const std::size_t channels = buffer.format().channels;
  std::vector<std::uint8_t> rgba;
  for (int y = 0; y < buffer.height(); ++y) {
    std::span<const std::uint8_t> row = buffer.row(y);
    if (channels != 4) {
      rgba.assign(std::size_t(buffer.width()) * 4, 255);
      for (std::size_t x = 0; x < std::size_t(buffer.width()); ++x) std::memcpy(&rgba[x * 4], &row[x * channels], 3);
      row = rgba;
    }
    hash = mix(hash, std::hash<std::string_view>{}(
                         std::string_view(reinterpret_cast<const char*>(row.data()), row.size())));
  }
  return hash;
}

// What a layer shows: its place, properties and pixels. Two documents with the same layers,
// layer for layer, render the same.
struct ShownLayer {
  std::string name;
  Rect bounds;
  float opacity = 1;
  BlendMode blend = BlendMode::normal;
  bool visible = true;
  std::uint64_t pixels = 0;
  bool operator==(const ShownLayer&) const = default;
};

std::vector<ShownLayer> shown_layers(const Document& document) {
  std::vector<ShownLayer> layers;
  for (const Layer& layer : document.layers()) {
    layers.push_back({layer.name(), layer.bounds(), layer.opacity(), layer.blend_mode(), layer.visible(),
                      pixels_hash(layer.pixels())});
  }
  return layers;
}

// The case of the report: an 8000 x 8000 canvas (the largest square one) with one added
// layer holds 512,000,000 bytes of layer pixels, within the 536,870,912-byte re-open budget,
// and once written as PSD or PSB it opens again with the same layers. The reader used to
// check each plane's decoding work against what the layers had left of the budget, and
// refused it.
TEST(ReopenBudget, ALargestCanvasWithAnAddedLayerOpensAgain) {
  HostEditor editor(8000, 8000);
  ASSERT_TRUE(editor.is_open());
  ASSERT_EQ(editor.send(R"({"op":"add_layer","name":"Drawn"})"), "");
  ASSERT_EQ(editor.send(R"({"op":"shape","kind":"ellipse","x":900,"y":500,"width":6000,"height":3000,"color":"#c0402a"})"), "");
  ASSERT_EQ(editor.send(R"({"op":"set_opacity","opacity":0.6})"), "");
  EXPECT_EQ(psd::decoded_pixel_bytes(editor.document()), 512'000'000u);
  const std::vector<ShownLayer> written = shown_layers(editor.document());
  ASSERT_EQ(written.size(), 2u);
  for (const bool psb : {false, true}) {
    SCOPED_TRACE(psb ? "PSB" : "PSD");
    const std::vector<std::uint8_t> file = editor.write_psd(psb);
    ASSERT_FALSE(file.empty()) << dazo_editor_last_error();
    HostEditor reopened(file);
    ASSERT_TRUE(reopened.is_open()) << reopened.open_error();
    EXPECT_EQ(shown_layers(reopened.document()), written);
  }
}

// A layer path in document pixels: the rectangle (x, y, width, height).
VectorPath rectangle_path(double x, double y, double width, double height) {
  VectorPath path;
  PathSubpath subpath;
  for (const auto& [px, py] : {std::pair{x, y}, {x + width, y}, {x + width, y + height}, {x, y + height}}) {
    subpath.anchors.push_back({px, py, px, py, px, py, false});
  }
  path.subpaths.push_back(subpath);
  return path;
}

PixelBuffer painted(int width, int height, PixelFormat format, std::uint8_t seed) {
  PixelBuffer pixels(width, height, format);
  const std::span<std::uint8_t> bytes = pixels.data();
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = std::uint8_t(seed + i * 7 / 5);
  return pixels;
}

LayerMask mask_of(Rect bounds, std::uint8_t density, double feather) {
  LayerMask mask;
  mask.bounds = bounds;
  mask.pixels = painted(bounds.width, bounds.height, PixelFormat::gray8(), 90);
  mask.density = density;
  mask.feather = feather;
  return mask;
}

// Documents of every kind of plane a written file holds, each read back with a budget of
// exactly what the editor's re-open budget counts for it: it opens, and one byte less is
// refused, so the reader keeps to the same count. Planes that the document does not keep
// as counted (a mask plane written twice for a mask with parameters, the plane standing for
// a vector mask with a density, the decoding work of every plane) take nothing from it.
TEST(ReopenBudget, TheReaderCountsWhatTheReopenBudgetCounts) {
  constexpr int kWidth = 60;
  constexpr int kHeight = 40;
  struct Case {
    const char* name;
    Document document;
  };
  const auto base = [] { return Document(kWidth, kHeight, PixelFormat::rgb8()); };
  std::vector<Case> cases;
  {
    Document document = base();
    document.add_pixel_layer("背景", PixelBuffer(kWidth, kHeight, PixelFormat::rgba8()));
    document.add_pixel_layer("blank", PixelBuffer(kWidth, kHeight, PixelFormat::rgba8()));
    cases.push_back({"two blank layers", std::move(document)});
  }
  {
    Document document = base();
    document.add_pixel_layer("Background", painted(kWidth, kHeight, PixelFormat::rgb8(), 3));
    Layer moved(document.allocate_layer_id(), "opaque, moved", painted(30, 20, PixelFormat::rgb8(), 5));
    moved.set_bounds({7, 9, 30, 20});
    document.add_layer(std::move(moved));
    document.add_layer(Layer(document.allocate_layer_id(), "transparent", painted(25, 35, PixelFormat::rgba8(), 11)));
    cases.push_back({"a background without transparency and layers beside it", std::move(document)});
  }
  {
    Document document = base();
    document.add_pixel_layer("masked", painted(kWidth, kHeight, PixelFormat::rgba8(), 13))
        .set_mask(mask_of({4, 4, 50, 30}, 255, 0));
    cases.push_back({"a mask", std::move(document)});
  }
  {
    // Mask data this long is written with a real user mask section, which names the mask
    // plane twice.
    Document document = base();
    LayerVectorMask vector;
    vector.path = rectangle_path(2, 3, 40, 30);
    vector.density = 200;
    vector.feather = 1.5;
    Layer& layer = document.add_pixel_layer("masked", painted(kWidth, kHeight, PixelFormat::rgba8(), 17));
    layer.set_mask(mask_of({4, 4, 50, 30}, 140, 2.5));
    layer.set_vector_mask(vector);
    cases.push_back({"a mask and a vector mask with densities and feathers", std::move(document)});
  }
  {
    Document document = base();
    LayerVectorMask vector;
    vector.path = rectangle_path(10, 5, 30, 20);
    vector.density = 160;
    document.add_pixel_layer("vector masked", painted(kWidth, kHeight, PixelFormat::rgba8(), 19))
        .set_vector_mask(vector);
    cases.push_back({"a vector mask with a density", std::move(document)});
  }
  {
    Document document = base();
    document.add_pixel_layer("layer", painted(kWidth, kHeight, PixelFormat::rgba8(), 23));
    document.add_channel(DocumentChannel(document.allocate_channel_id(), "Alpha 1", DocumentChannelKind::alpha,
                                         painted(kWidth, kHeight, PixelFormat::gray8(), 29)));
    cases.push_back({"a saved channel", std::move(document)});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t counted = psd::decoded_pixel_bytes(c.document);
    for (const bool psb : {false, true}) {
      SCOPED_TRACE(psb ? "PSB" : "PSD");
      psd::WriteOptions write;
      write.psb = psb;
      const std::vector<std::uint8_t> file = psd::DocumentIo::write_layered_rgb8(c.document, write);
      const auto read_with = [&file](std::uint64_t budget) -> std::optional<Document> {
        psd::ReadOptions read;
        read.memory_budget = budget;
        try {
          return psd::DocumentIo::read(file, read);
        } catch (const std::runtime_error& error) {
          EXPECT_EQ(std::string(error.what()), kReadBudgetError);
          return std::nullopt;
        }
      };
      const std::optional<Document> opened = read_with(counted);
      if (!opened) {
        ADD_FAILURE() << "refused with the bytes the re-open budget counts";
        continue;
      }
      EXPECT_EQ(psd::decoded_pixel_bytes(*opened), counted);
      EXPECT_EQ(shown_layers(*opened), shown_layers(c.document));
      EXPECT_FALSE(read_with(counted - 1).has_value()) << "opened with a byte less";
    }
  }
}

}  // namespace
}  // namespace kestro::test
