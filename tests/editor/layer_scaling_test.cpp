// Tests of "scale_layer" and of the size change of "transform_layer": plain layers
// resampled, smart objects rendered again from their source.
#include "editor/layer_scaling.h"
#include "support/pixel_bytes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "editor/display_rendering.h"
#include "editor_test_support.h"
#include "model/layer_locks.h"
#include "model/smart_object_placement.h"
#include "psd/document/document_io.h"
#include "support/geometry_fixtures.h"
#include "tools/resample.h"

namespace kestro {
namespace {

using test::must;
using test::run;

// An editor whose layer 2 is a 6 x 4 smart object at (3, 2) made by this engine; its
// source holds `source` as PSD bytes.
std::unique_ptr<Editor> smart_object_editor(const PixelBuffer& source) {
  auto editor = new_canvas_editor(20, 20);
  Document& document = editor->current.document;
  Layer& layer = document.add_layer(test::patterned_layer(2, {3, 2, 6, 4}));
  SmartObjectSource& stored = test::make_smart_object(document, layer);
  Document image(source.width(), source.height(), PixelFormat::rgba8());
  image.add_layer(Layer(1, "image", source));
  stored.data = std::make_shared<const std::vector<std::uint8_t>>(
      psd::DocumentIo::write_layered_rgb8(image, {}));
  return editor;
}

PixelBuffer opaque_pattern(int width, int height) {
  PixelBuffer pixels = test::patterned_pixels(width, height, PixelFormat::rgba8());
  for (std::size_t i = 3; i < pixels.byte_size(); i += 4) pixels.data()[i] = 255;
  return pixels;
}

TEST(LayerScaling, PlainLayersAreResampledAtTheirCorner) {
  auto editor = new_canvas_editor(20, 20);
  editor->current.document.add_layer(test::patterned_layer(2, {3, 2, 6, 4}));
  const PixelBuffer before = editor->current.document.find_layer(2)->pixels();
  must(*editor, R"({"op":"scale_layer","width":12,"height":3})");
  const Layer& scaled = *editor->current.document.find_layer(2);
  EXPECT_EQ(scaled.bounds(), (Rect{3, 2, 12, 3}));
  EXPECT_EQ(kestro::test::stored_bytes(scaled.pixels()), kestro::test::stored_bytes(scale_pixels_resampled(before, 12, 3)));
}

// Everything a scale could change: the layers' bounds, pixels and masks (and the channels),
// their metadata (a smart object's placement and raster state among it), their locks, and
// the render.
void expect_same_documents(const Document& a, const Document& b) {
  test::expect_same_document(a, b);
  const auto same_layers = [](const auto& self, const std::vector<Layer>& x, const std::vector<Layer>& y) -> void {
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      EXPECT_EQ(x[i].metadata(), y[i].metadata()) << x[i].name();
      EXPECT_EQ(layer_lock_flags(x[i]), layer_lock_flags(y[i])) << x[i].name();
      self(self, x[i].children(), y[i].children());
    }
  };
  same_layers(same_layers, a.layers(), b.layers());
  EXPECT_EQ(test::stored_bytes(flatten_rgba8(a)), test::stored_bytes(flatten_rgba8(b)));
}

TEST(LayerScaling, TheSameSizeChangesNothingWhateverTheLayer) {
  // Layer 2 at {3, 2, 6, 4} of a 20 x 20 canvas, of each kind; a scale to its own size may
  // change nothing, and a transform to its own size only moves it.
  struct Kind {
    const char* name;
    std::function<void(Layer&)> shape;  // of the pixel layer; null: a smart object
  };
  const Kind kinds[] = {
      {"pixel layer", [](Layer&) {}},
      {"text layer with locked pixels",
       [](Layer& layer) {
         layer.metadata()["kestro.text"] = "t";
         set_layer_locks_image_pixels(layer, true);
       }},
      {"masked layer", [](Layer& layer) { layer.set_mask(test::patterned_mask({2, 1, 5, 5})); }},
      // Its source is another image than its pixels: drawn again, it would change.
      {"smart object", nullptr},
  };
  struct Command {
    const char* command;
    const char* same_as;  // the command that must leave the same document; empty: none
  };
  const Command commands[] = {
      {R"({"op":"scale_layer","layerId":2,"width":6,"height":4})", ""},
      {R"({"op":"scale_layer","layerId":2})", ""},
      {R"({"op":"scale_layer","layerId":2,"width":6.4,"height":3.6})", ""},
      {R"({"op":"transform_layer","layerId":2,"x":3,"y":2,"width":6,"height":4})", ""},
      {R"({"op":"transform_layer","layerId":2,"x":4,"y":1,"width":6,"height":4})",
       R"({"op":"move_layer","layerId":2,"x":4,"y":1})"},
  };
  const auto make = [](const Kind& kind) {
    if (!kind.shape) return smart_object_editor(test::patterned_pixels(6, 4, PixelFormat::rgba8(), 5));
    auto editor = new_canvas_editor(20, 20);
    Layer layer = test::patterned_layer(2, {3, 2, 6, 4});
    // Some of it translucent, some transparent.
    for (std::size_t i = 3; i < layer.pixels().byte_size(); i += 16) layer.pixels().data()[i] = std::uint8_t(i % 5 * 60);
    kind.shape(layer);
    editor->current.document.add_layer(std::move(layer));
    return editor;
  };
  for (const Kind& kind : kinds) {
    for (const Command& c : commands) {
      SCOPED_TRACE(testing::Message() << kind.name << ": " << c.command);
      auto editor = make(kind);
      auto reference = make(kind);
      must(*editor, c.command);
      if (*c.same_as != '\0') must(*reference, c.same_as);
      expect_same_documents(editor->current.document, reference->current.document);
    }
  }
}

TEST(LayerScaling, SmartObjectsAreRenderedAgainFromTheirSource) {
  // The source's own pixels, transparency and the colour under it included.
  for (const bool opaque : {true, false}) {
    SCOPED_TRACE(opaque ? "opaque source" : "source with transparency");
    const PixelBuffer source =
        opaque ? opaque_pattern(6, 4) : test::patterned_pixels(6, 4, PixelFormat::rgba8());
    auto editor = smart_object_editor(source);
    must(*editor, R"({"op":"scale_layer","layerId":2,"width":12,"height":8})");
    const Layer& layer = *editor->current.document.find_layer(2);
    EXPECT_EQ(layer.bounds(), (Rect{3, 2, 12, 8}));
    EXPECT_EQ(kestro::test::stored_bytes(layer.pixels()), kestro::test::stored_bytes(scale_pixels_resampled(source, 12, 8)));
    const SmartObjectPlacement placement = *smart_object_placement_from_layer(layer);
    EXPECT_EQ(placement.transform, (SmartObjectCorners{3, 2, 15, 2, 15, 10, 3, 10}));
    EXPECT_EQ(placement.width, 6.0);  // the source keeps its size
    EXPECT_EQ(layer.metadata().at("kestro.smart_object.raster_status"), "kestro_raster");
    EXPECT_TRUE(layer_smart_object_block_dirty(layer));
  }
}

bool same_scaled_bytes(const PixelBuffer& a, const PixelBuffer& b) { return std::ranges::equal(a.data(), b.data()); }

TEST(LayerScaling, ShrinkingPastHalfIsPrefilteredEnlargingIsNot) {
  // Sides shrunk by more than 2x are prefiltered, in a pixel layer, a smart object rendered
  // from its source and the whole document alike; the other sides stay bilinear.
  const PixelBuffer source = opaque_pattern(6, 4);
  struct Case {
    const char* command;
    bool whole_document;
    int width, height;  // of layer 2 after the command
    bool prefiltered;
  };
  const Case cases[] = {
      {R"({"op":"scale_layer","layerId":2,"width":2,"height":9})", false, 2, 9, true},
      {R"({"op":"transform_layer","layerId":2,"x":0,"y":1,"width":5,"height":1})", false, 5, 1, true},
      {R"({"op":"transform_layer","layerId":2,"width":12,"height":3})", false, 12, 3, false},
      // The 20 x 20 canvas to 6 x 9 puts the layer at {1, 1, 2, 2}.
      {R"({"op":"resize","width":6,"height":9})", true, 2, 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    for (const bool smart : {false, true}) {
      auto editor = smart_object_editor(source);
      if (!smart) {
        Layer& plain = *editor->current.document.find_layer(2);
        clear_layer_smart_object_metadata(plain);
        plain.set_pixels(source);
        plain.set_bounds({3, 2, 6, 4});
      }
      // A smart object's own commands draw it again from its source.
      const PixelBuffer before =
          smart && !c.whole_document ? source : editor->current.document.find_layer(2)->pixels();
      must(*editor, c.command);
      const PixelBuffer& after = editor->current.document.find_layer(2)->pixels();
      ASSERT_EQ(after.width(), c.width);
      ASSERT_EQ(after.height(), c.height);
      EXPECT_TRUE(same_scaled_bytes(after, scale_pixels_prefiltered(before, c.width, c.height)));
      EXPECT_EQ(!same_scaled_bytes(after, scale_pixels_resampled(before, c.width, c.height)), c.prefiltered);
    }
  }
}

TEST(LayerScaling, RefusalsLeaveTheEditorAsItWas) {
  const auto header = [](std::size_t at, std::vector<std::uint8_t> value) {
    return [at, value](Editor& editor) {
      SmartObjectSource& source = *const_cast<SmartObjectSource*>(
          editor.current.document.metadata().smart_objects.find("source-1"));
      std::vector<std::uint8_t> bytes = *source.data;
      std::copy(value.begin(), value.end(), bytes.begin() + std::ptrdiff_t(at));
      source.data = std::make_shared<const std::vector<std::uint8_t>>(bytes);
    };
  };
  // The source becomes the document that `shape` leaves of a 6 x 4 image layer.
  const auto source_document = [](std::function<void(Document&)> shape) {
    return [shape](Editor& editor) {
      Document image(6, 4, PixelFormat::rgba8());
      image.add_layer(Layer(1, "image", opaque_pattern(6, 4)));
      shape(image);
      const_cast<SmartObjectSource*>(editor.current.document.metadata().smart_objects.find("source-1"))->data =
          std::make_shared<const std::vector<std::uint8_t>>(psd::DocumentIo::write_layered_rgb8(image, {}));
    };
  };
  const char* const not_plain = "当前缩放只支持未经其他处理的图片来源智能对象。";
  struct Case {
    const char* name;
    std::function<void(Editor&)> setup;
    std::string command;
    std::string error;
  };
  const std::string scale = R"({"op":"scale_layer","layerId":2,"width":12,"height":8})";
  const Case cases[] = {
      {"masked smart object", [](Editor& e) { e.current.document.find_layer(2)->set_mask(test::patterned_mask({0, 0, 2, 2})); },
       scale, "此智能对象暂不支持无损缩放；置入普通图片或替换内容后可调整尺寸。"},
      {"image pixels locked", [](Editor& e) { set_layer_locks_image_pixels(*e.current.document.find_layer(2), true); },
       scale, "图层像素已锁定。"},
      {"source too short",
       [](Editor& e) {
         const_cast<SmartObjectSource*>(e.current.document.metadata().smart_objects.find("source-1"))->data =
             std::make_shared<const std::vector<std::uint8_t>>(25, 0);
       },
       scale, "智能对象源内容为空或超过读取限制。"},
      {"16-bit source", header(22, {0, 16}), scale, "智能对象源内容不是受支持的 RGB 8 位图片。"},
      {"greyscale source", header(24, {0, 1}), scale, "智能对象源内容不是受支持的 RGB 8 位图片。"},
      {"source wider than 30000", header(18, {0, 0, 0x75, 0x31}), scale, "智能对象源内容不是受支持的 RGB 8 位图片。"},
      {"source of no height", header(14, {0, 0, 0, 0}), scale, "画布或图层的宽度和高度必须至少为 1 像素。"},
      {"source of two layers",
       source_document([](Document& d) { d.add_layer(Layer(2, "over", opaque_pattern(6, 4))); }), scale,
       "当前缩放只支持图片来源的智能对象。"},
      {"source layer at half opacity", source_document([](Document& d) { d.layers().front().set_opacity(0.5f); }),
       scale, not_plain},
      {"source layer off the corner", source_document([](Document& d) { d.layers().front().set_bounds({1, 0, 6, 4}); }),
       scale, not_plain},
      {"masked source layer",
       source_document([](Document& d) { d.layers().front().set_mask(test::patterned_mask({0, 0, 6, 4})); }), scale,
       not_plain},
      {"masked pixel layer", [](Editor& e) { e.current.document.find_layer(1)->set_mask(test::patterned_mask({0, 0, 2, 2})); },
       R"({"op":"scale_layer","layerId":1,"width":4})", "带蒙版图层暂不支持独立缩放。"},
      {"text layer", [](Editor& e) { e.current.document.find_layer(1)->metadata()["kestro.text"] = "t"; },
       R"({"op":"transform_layer","layerId":1,"width":4})", "此操作需要像素图层；请先明确选择栅格化。"},
      {"no width", nullptr, R"({"op":"scale_layer","width":0})", "参数超出范围：width"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto editor = smart_object_editor(opaque_pattern(6, 4));
    if (c.setup) c.setup(*editor);
    const std::string before = snapshot_text(*editor);
    EXPECT_EQ(run(*editor, c.command), c.error);
    EXPECT_EQ(snapshot_text(*editor), before);
  }
}

}  // namespace
}  // namespace kestro
