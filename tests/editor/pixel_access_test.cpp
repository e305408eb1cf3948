// Tests of the checks and conversions of layer pixels.
#include "editor/pixel_access.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "color/adjustment_layer_metadata.h"
#include "editor_test_support.h"
#include "model/layer_locks.h"
#include "model/vector_shape_content.h"

namespace kestro {
namespace {

// Checks the two gates to a layer's pixels by the exact message they refuse with. The helper runs
// a piece of work and returns the text of the exception it throws, or an empty string if none, so
// accepted and refused layers fit one table. One test fixes which refusal wins when a layer has
// several reasons; the other fixes which pixel formats are shared, converted or refused.
std::string access_error_of(const std::function<void()>& work) {
  try {
    work();
    return "";
  } catch (const std::exception& error) {
    return error.what();
  }
}

TEST(PixelAccess, EditablePixelsRefusesInOrder) {
  const std::string rasterize = "此操作需要像素图层；请先明确选择栅格化。";
  struct Case {
    const char* name;
    std::function<Layer()> make;
    std::string error;
  };
  const auto pixels = [] { return Layer(1, "p", PixelBuffer(2, 2, PixelFormat::rgba8())); };
  // Some rows have two reasons to be refused, to fix the order. The locked layer also carries a
  // text key, yet must report the lock; the kept adjustment has a 0 x 0 buffer, yet must not
  // report missing pixels.
  const Case cases[] = {
      {"plain pixels", pixels, ""},
      {"image pixels locked", [&] { Layer l = pixels(); set_layer_locks_image_pixels(l, true); l.metadata()["kestro.text"] = ""; return l; },
       "图层像素已锁定。"},
      {"adjustment kept without drawing",
       [] { Layer l(1, "exposure", PixelBuffer(0, 0, PixelFormat::rgba8())); l.unknown_psd_blocks().push_back({"expA", {0}, false, 0}); return l; },
       kKeptAdjustmentMessage},
      {"group", [] { return Layer(1, "g", LayerKind::group); }, "请选择像素图层。"},
      {"adjustment", [] { Layer l(1, "a", LayerKind::adjustment); configure_adjustment_layer(l, AdjustmentSettings{}); return l; },
       "请选择像素图层。"},
      {"text", [&] { Layer l = pixels(); l.metadata()["kestro.text"] = "t"; return l; }, rasterize},
      {"smart object", [&] { Layer l = pixels(); l.metadata()["kestro.smart_object"] = ""; return l; }, rasterize},
      {"vector shape", [&] { Layer l = pixels(); l.set_vector_shape(VectorShapeContent{}); return l; }, rasterize},
      {"no pixels", [] { return Layer(1, "e", PixelBuffer(0, 0, PixelFormat::rgba8())); }, "图层没有可编辑像素。"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    State state;
    // The layer is built afresh for its row and checked where it lies in the state's document.
    state.document.layers().push_back(c.make());
    EXPECT_EQ(access_error_of([&] { editable_pixels(state, state.document.layers()[0]); }), c.error);
  }
}

TEST(PixelAccess, RgbaPixelsSharesFourChannelsAndAddsOpaqueAlphaToThree) {
  Layer rgba(1, "a", PixelBuffer(2, 1, PixelFormat::rgba8()));
  const PixelBuffer shared = rgba_pixels(rgba);
  // Equal addresses show that four-channel pixels are handed on without a copy.
  EXPECT_EQ(shared.data().data(), std::as_const(rgba).pixels().data().data());

  const PixelBuffer rgb(2, 1, PixelFormat::rgb8(), {1, 2, 3, 4, 5, 6});
  const PixelBuffer converted = rgba_pixels(Layer(2, "b", rgb));
  EXPECT_EQ(converted.format(), PixelFormat::rgba8());
  // Two RGB pixels of six bytes become eight, with a 255 after each third byte.
  EXPECT_EQ(kestro::test::stored_bytes(converted), (std::vector<std::uint8_t>{1, 2, 3, 255, 4, 5, 6, 255}));

  // Each format breaks one condition: the colour model, the bit depth, and a channel count of 2,
  // which is neither 3 nor 4.
  for (const PixelFormat format : {PixelFormat::gray8(), PixelFormat::rgb16(), PixelFormat{ColorModel::rgb, BitDepth::u8, 2}}) {
    EXPECT_EQ(access_error_of([&] { rgba_pixels(Layer(3, "c", PixelBuffer(1, 1, format))); }), "仅支持 RGB 8 位像素。");
  }
}

}  // namespace
}  // namespace kestro
