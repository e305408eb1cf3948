// Placed images with and without transparency, scaled through the C interface: "scale_layer",
// "transform_layer" and a placement drag draw the layer again from the embedded image, the
// snapshot's "transformable" agrees with what the commands do, and the scaled layer survives
// a write and a reopen. The scaled pixels are checked against a resample of the handed-over
// image worked out here in exact integer arithmetic.
#include "editor/dazo_editor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "editor/editor.h"
#include "model/layer.h"
#include "support/corpus_bytes.h"

namespace kestro {
namespace {

using test::corpus_bytes;

// An 8 x 4 RGBA image handed over by the host.
constexpr int kPlacedWidth = 8;
constexpr int kPlacedHeight = 4;

enum class PlacedAlpha { opaque, one_pixel_254, partly, wholly_transparent };

// Colours differ in every pixel and channel, and stay set under transparency, so that a
// resample that premultiplied, dropped or matted the colour of transparent pixels shows.
std::vector<std::uint8_t> placed_image(PlacedAlpha alpha) {
  std::vector<std::uint8_t> rgba(std::size_t(kPlacedWidth) * kPlacedHeight * 4);
  for (int y = 0; y < kPlacedHeight; ++y) {
    for (int x = 0; x < kPlacedWidth; ++x) {
      std::uint8_t* p = rgba.data() + (std::size_t(y) * kPlacedWidth + x) * 4;
      p[0] = std::uint8_t(x * 31 + y * 7);
      p[1] = std::uint8_t(250 - x * 13 - y * 29);
      p[2] = std::uint8_t((x * 53 + y * 97) % 256);
      switch (alpha) {
        case PlacedAlpha::opaque: p[3] = 255; break;
        case PlacedAlpha::one_pixel_254: p[3] = x == 5 && y == 2 ? 254 : 255; break;
        case PlacedAlpha::partly: p[3] = std::uint8_t(std::array{0, 1, 127, 254, 255}[(x + 2 * y) % 5]); break;
        case PlacedAlpha::wholly_transparent: p[3] = 0; break;
      }
    }
  }
  return rgba;
}

// One target index of a side of `source` pixels resampled to `target`: the source pixels it
// takes and their weights in units of 1 / (2 x target). Centres are aligned, so target pixel
// i samples the source at (source x (2i + 1) - target) / (2 x target), the edge pixels
// repeated beyond the ends.
struct PlacedTap {
  int index;
  std::int64_t weight;
};

std::vector<PlacedTap> placed_taps(int source, int target, int i) {
  const std::int64_t unit = 2 * std::int64_t{target};
  const std::int64_t at = std::int64_t{source} * (2 * i + 1) - target;  // position x unit
  if (at <= 0) return {{0, unit}};
  const std::int64_t first = at / unit;
  const std::int64_t rest = at % unit;
  if (first >= source - 1) return {{source - 1, unit}};
  return {{int(first), unit - rest}, {int(first + 1), rest}};
}

// The image resampled to width x height, each channel on its own (straight colour, no
// premultiplying), rounded half up; exact rational sums, no floating point.
std::vector<std::uint8_t> placed_reference(const std::vector<std::uint8_t>& image, int width,
                                           int height) {
  std::vector<std::uint8_t> out;
  const std::int64_t whole = 4 * std::int64_t{width} * height;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      for (int c = 0; c < 4; ++c) {
        std::int64_t sum = 0;
        for (const PlacedTap& row : placed_taps(kPlacedHeight, height, y)) {
          for (const PlacedTap& column : placed_taps(kPlacedWidth, width, x)) {
            sum += row.weight * column.weight *
                   image[(std::size_t(row.index) * kPlacedWidth + column.index) * 4 + c];
          }
        }
        out.push_back(std::uint8_t((2 * sum + whole) / (2 * whole)));
      }
    }
  }
  return out;
}

// A host's editor handle with the calls the tests make.
class PlacedHost {
 public:
  explicit PlacedHost(DazoEditor* handle) : handle_(handle) {}
  ~PlacedHost() { dazo_editor_close(handle_); }
  PlacedHost(const PlacedHost&) = delete;
  PlacedHost& operator=(const PlacedHost&) = delete;

  DazoEditor* handle() const { return handle_; }

  // Empty on success, else the error the C interface reports.
  std::string send(const std::string& command) {
    return dazo_editor_dispatch(handle_, command.c_str()) == 1 ? "" : dazo_editor_last_error();
  }
  std::string put(const std::string& command, const std::vector<std::uint8_t>& rgba) {
    return dazo_editor_put_pixels(handle_, command.c_str(), rgba.data(), kPlacedWidth,
                                  kPlacedHeight, kPlacedWidth * 4) == 1
               ? ""
               : dazo_editor_last_error();
  }
  nlohmann::json snapshot() {
    char* text = dazo_editor_snapshot(handle_);
    if (text == nullptr) return nullptr;
    nlohmann::json value = nlohmann::json::parse(text);
    dazo_editor_free(text);
    return value;
  }
  nlohmann::json layer_json(const std::string& id) {
    const nlohmann::json all = snapshot();
    for (const nlohmann::json& layer : all["layers"]) {
      if (layer["id"] == id) return layer;
    }
    return nullptr;
  }
  std::string active() { return snapshot()["activeLayerId"].get<std::string>(); }
  // The layer's bounds and RGBA bytes as the editor holds them.
  const Layer& layer(const std::string& id) {
    return *reinterpret_cast<Editor*>(handle_)->current.document.find_layer(std::stoull(id));
  }
  std::vector<std::uint8_t> bytes(const std::string& id) {
    const std::span<const std::uint8_t> all = layer(id).pixels().const_bytes();
    return {all.begin(), all.end()};
  }
  std::vector<std::uint8_t> written() {
    std::size_t length = 0;
    std::uint8_t* data = dazo_editor_write_psd(handle_, 0, &length);
    if (data == nullptr) return {};
    std::vector<std::uint8_t> out(data, data + length);
    dazo_editor_free(data);
    return out;
  }

 private:
  DazoEditor* handle_;
};

std::string placed_transform(const std::string& id, int x, int y, int width, int height) {
  return nlohmann::json{{"op", "transform_layer"}, {"layerId", id}, {"x", x}, {"y", y},
                        {"width", width}, {"height", height}}
      .dump();
}

TEST(PlacedImageScaling, TransparentPlacedImagesScaleTransformAndDragLikeOpaqueOnes) {
  struct Case {
    const char* name;
    PlacedAlpha alpha;
  };
  const Case cases[] = {
      {"opaque", PlacedAlpha::opaque},
      {"one pixel of alpha 254", PlacedAlpha::one_pixel_254},
      {"partly transparent", PlacedAlpha::partly},
      {"wholly transparent", PlacedAlpha::wholly_transparent},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> image = placed_image(c.alpha);
    PlacedHost host(dazo_editor_create(40, 30));
    ASSERT_EQ(host.put(R"({"op":"place_image"})", image), "");
    const std::string id = host.active();
    // Smaller than the canvas: placed at its own size, centred.
    EXPECT_EQ(host.layer(id).bounds(), (Rect{16, 13, 8, 4}));
    EXPECT_EQ(host.bytes(id), image);
    EXPECT_EQ(host.layer_json(id)["smartObject"]["transformable"], true);

    // Twice the size: every weight is a quarter.
    ASSERT_EQ(host.send(R"({"op":"scale_layer","layerId":")" + id + R"(","width":16,"height":8})"), "");
    EXPECT_EQ(host.layer(id).bounds(), (Rect{16, 13, 16, 8}));
    EXPECT_EQ(host.bytes(id), placed_reference(image, 16, 8));
    EXPECT_EQ(host.layer_json(id)["smartObject"]["transformable"], true);

    // Half the size, drawn from the embedded image rather than from the 16 x 8 pixels.
    ASSERT_EQ(host.send(placed_transform(id, 3, 5, 4, 2)), "");
    EXPECT_EQ(host.layer(id).bounds(), (Rect{3, 5, 4, 2}));
    EXPECT_EQ(host.bytes(id), placed_reference(image, 4, 2));

    // Written and opened again, the layer keeps its pixels and its source, and scales again.
    const std::vector<std::uint8_t> file = host.written();
    ASSERT_FALSE(file.empty()) << dazo_editor_last_error();
    PlacedHost reopened(dazo_editor_open_psd(file.data(), file.size()));
    ASSERT_NE(reopened.handle(), nullptr) << dazo_editor_last_error();
    const std::string again = reopened.active();
    EXPECT_EQ(reopened.layer(again).bounds(), (Rect{3, 5, 4, 2}));
    EXPECT_EQ(reopened.bytes(again), placed_reference(image, 4, 2));
    EXPECT_EQ(reopened.layer_json(again)["smartObject"]["transformable"], true);
    ASSERT_EQ(reopened.send(R"({"op":"scale_layer","width":32,"height":16})"), "");
    EXPECT_EQ(reopened.bytes(again), placed_reference(image, 32, 16));

    // A placement dragged to a new size before it is committed.
    ASSERT_EQ(host.send(R"({"op":"begin_edit","kind":"placement"})"), "");
    const std::uint64_t token = host.snapshot()["pendingEdit"]["token"].get<std::uint64_t>();
    ASSERT_EQ(host.put(R"({"op":"place_image"})", image), "");
    const std::string dragged = host.active();
    ASSERT_NE(dragged, id);
    ASSERT_EQ(host.send(placed_transform(dragged, 0, 1, 16, 8)), "");
    ASSERT_EQ(host.send(R"({"op":"commit_edit","token":)" + std::to_string(token) + "}"), "");
    EXPECT_EQ(host.layer(dragged).bounds(), (Rect{0, 1, 16, 8}));
    EXPECT_EQ(host.bytes(dragged), placed_reference(image, 16, 8));

    // Undo takes the drag away whole; the scaled layer before it is as it was.
    ASSERT_EQ(host.send(R"({"op":"undo"})"), "");
    EXPECT_EQ(host.layer_json(dragged), nullptr);
    EXPECT_EQ(host.bytes(id), placed_reference(image, 4, 2));
  }
}

TEST(PlacedImageScaling, ASmartObjectThatIsNoPlacedImageIsNotTransformableAndStaysRefused) {
  // Photoshop's own smart object: its embedded file was not made by this engine.
  const std::vector<std::uint8_t> file = corpus_bytes("psd-tools/layers/smartobject-layer.psd");
  ASSERT_FALSE(file.empty());
  PlacedHost host(dazo_editor_open_psd(file.data(), file.size()));
  ASSERT_NE(host.handle(), nullptr) << dazo_editor_last_error();
  std::string id;
  const nlohmann::json opened = host.snapshot();
  for (const nlohmann::json& layer : opened["layers"]) {
    if (layer["type"] == "smartObject") id = layer["id"];
  }
  ASSERT_NE(id, "");
  const nlohmann::json before = host.snapshot();
  EXPECT_EQ(host.layer_json(id)["smartObject"]["embedded"], true);
  EXPECT_EQ(host.layer_json(id)["smartObject"]["transformable"], false);
  const std::string refused = "此智能对象暂不支持无损缩放；置入普通图片或替换内容后可调整尺寸。";
  EXPECT_EQ(host.send(R"({"op":"scale_layer","layerId":")" + id + R"(","width":64,"height":64})"), refused);
  EXPECT_EQ(host.send(placed_transform(id, 0, 0, 16, 16)), refused);
  EXPECT_EQ(host.snapshot(), before);
}

}  // namespace
}  // namespace kestro
