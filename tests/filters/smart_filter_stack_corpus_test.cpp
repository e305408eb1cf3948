// The smart-filter stack of a real file: read by the PSD reader, handed to the renderer.
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "filters/filter_test_support.h"
#include "filters/smart_filter_stack_renderer.h"
#include "model/smart_object_layer.h"
#include "model/smart_object_placement.h"
#include "model/smart_object_store.h"
#include "psd/document/document_io.h"
#include "psd/smart_objects/detail/smart_filter_descriptors.h"
#include "psd/smart_objects/filter_effects_edit.h"

namespace kestro {
namespace {

const std::filesystem::path kSmartFilterFile = std::filesystem::path(DAZO_CORPUS_DIR) / "ag-psd/read/smart-filter/src.psd";

Layer* find_layer(std::vector<Layer>& layers, const std::string& name) {
  for (Layer& layer : layers) {
    if (layer.name() == name) return &layer;
    if (Layer* found = find_layer(layer.children(), name)) return found;
  }
  return nullptr;
}

SmartFilterEntry entry(int kind, SmartFilterSettings settings, double opacity, BlendMode mode) {
  SmartFilterEntry e;
  e.kind = kind;
  e.settings = std::move(settings);
  e.opacity = opacity;
  e.blend_mode = mode;
  return e;
}

// The file's placed layer carries one "Average" filter over an embedded PNG. Average is not
// among the kinds the renderer covers (its item has no filter object, and its foreground colour
// is CMYK), so the stack reads as unsupported and the renderer refuses it before any work: the
// layer keeps the filtered pixels the file stores.
TEST(SmartFilterStackCorpus, AnAverageFilterIsRefusedAndTheStoredPixelsStay) {
  ASSERT_TRUE(std::filesystem::exists(kSmartFilterFile)) << kSmartFilterFile;
  Document document = psd::DocumentIo::read_file(kSmartFilterFile, {});
  const Layer* layer = find_layer(document.layers(), "temmie");
  ASSERT_NE(layer, nullptr);

  const std::optional<SmartObjectPlacement> placement = smart_object_placement_from_layer(*layer);
  ASSERT_TRUE(placement.has_value());
  const SmartObjectSource* source = document.metadata().smart_objects.find(placement->source_uuid);
  ASSERT_NE(source, nullptr);
  ASSERT_NE(source->data, nullptr);
  EXPECT_EQ(source->file_name, "temmie.png");
  EXPECT_EQ(source->data->size(), 111631u);

  ASSERT_NE(layer->smart_filter_stack(), nullptr);
  const SmartFilterStack& stack = *layer->smart_filter_stack();
  ASSERT_EQ(stack.entries.size(), 1u);
  EXPECT_EQ(stack.entries[0].kind, 0);
  EXPECT_EQ(stack.entries[0].filter_id, 0x41767267u);  // "Avrg"
  EXPECT_TRUE(stack.unsupported);

  test::ProgressRecorder recorder;
  try {
    render_smart_filter_stack(layer->pixels(), layer->bounds(), Rect::from_size(document.width(), document.height()), stack,
                              &recorder.progress);
    FAIL() << "an unsupported stack was rendered";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "Unsupported Smart Filter stack");
  }
  EXPECT_TRUE(recorder.reports.empty());

  // What the document shows is the file's filtered layer: the average colour wherever the
  // source is visible.
  EXPECT_EQ(layer->bounds(), (Rect{27, 14, 196, 238}));
  const PixelBuffer& pixels = layer->pixels();
  std::size_t visible = 0;
  for (int y = 0; y < pixels.height(); ++y) {
    for (int x = 0; x < pixels.width(); ++x) {
      const std::uint8_t* p = pixels.pixel(x, y);
      if (p[3] == 0) continue;
      ++visible;
      ASSERT_EQ((std::array<int, 3>{p[0], p[1], p[2]}), (std::array<int, 3>{138, 129, 133})) << x << ", " << y;
    }
  }
  EXPECT_GT(visible, 28000u);
}

// A stack the renderer covers, saved into the same file's placed layer and read back, renders
// exactly as the stack it was saved from: two active entries (a Gaussian at full opacity, a
// mosaic at half opacity in multiply), a disabled median and a filter mask that fades from
// left to right. The file's own filter-effects record stores its mask zip-compressed, which the
// reader keeps unparsed (so any stack of this layer reads as unsupported); the saved record,
// holding the rendered result and the new mask, replaces it.
TEST(SmartFilterStackCorpus, ASavedStackReadsBackAndRendersAsTheOneSaved) {
  Document document = psd::DocumentIo::read_file(kSmartFilterFile, {});
  Layer* layer = find_layer(document.layers(), "temmie");
  ASSERT_NE(layer, nullptr);
  ASSERT_NE(layer->smart_filter_stack(), nullptr);
  SmartFilterStack stack = *layer->smart_filter_stack();
  SmartFilterEntry median = entry(3, SmartFilterMedian{4.0}, 1.0, BlendMode::normal);
  median.enabled = false;
  stack.entries = {entry(1, SmartFilterGaussianBlur{3.5}, 1.0, BlendMode::normal),
                   entry(9, SmartFilterMosaic{8}, 0.5, BlendMode::multiply), median};
  stack.unsupported = false;
  stack.mask_bounds = layer->bounds();
  stack.mask = PixelBuffer(stack.mask_bounds.width, stack.mask_bounds.height, PixelFormat::gray8());
  for (int y = 0; y < stack.mask.height(); ++y) {
    for (int x = 0; x < stack.mask.width(); ++x) *stack.mask.pixel(x, y) = static_cast<std::uint8_t>(255 - x);
  }
  const Rect canvas = Rect::from_size(document.width(), document.height());
  const FilterRenderResult expected = render_smart_filter_stack(layer->pixels(), layer->bounds(), canvas, stack, nullptr);
  std::optional<SmartFilterEffectsRecord> record = psd::author_filter_effects_record(
      smart_object_placed_uuid(*layer), canvas, expected.pixels, expected.bounds, stack);
  ASSERT_TRUE(record.has_value());
  ASSERT_TRUE(document.metadata().smart_filter_effects.upsert_authored(std::move(*record)));
  layer->set_smart_filter_stack(stack);
  mark_layer_smart_object_block_dirty(*layer);

  const std::vector<std::uint8_t> saved = psd::DocumentIo::write_layered_rgb8(document, {});
  Document reopened = psd::DocumentIo::read(saved, {});
  const Layer* read_back = find_layer(reopened.layers(), "temmie");
  ASSERT_NE(read_back, nullptr);
  ASSERT_NE(read_back->smart_filter_stack(), nullptr);
  const SmartFilterStack& read_stack = *read_back->smart_filter_stack();
  EXPECT_FALSE(read_stack.unsupported);
  // The record holds the mask over its whole area: the saved values inside the layer, white
  // around it.
  ASSERT_EQ(read_stack.mask_bounds, canvas);
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      const Rect& b = stack.mask_bounds;
      const bool inside = x >= b.x && y >= b.y && x < b.x + b.width && y < b.y + b.height;
      ASSERT_EQ(*read_stack.mask.pixel(x, y), inside ? *stack.mask.pixel(x - b.x, y - b.y) : 255) << x << ", " << y;
    }
  }
  ASSERT_EQ(read_stack.entries.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read_stack.entries[i].kind, stack.entries[i].kind);
    EXPECT_EQ(read_stack.entries[i].enabled, stack.entries[i].enabled);
    EXPECT_EQ(read_stack.entries[i].opacity, stack.entries[i].opacity);
    EXPECT_EQ(read_stack.entries[i].blend_mode, stack.entries[i].blend_mode);
    EXPECT_EQ(read_stack.entries[i].settings, stack.entries[i].settings);
  }

  test::ProgressRecorder recorder;
  const FilterRenderResult rendered =
      render_smart_filter_stack(read_back->pixels(), read_back->bounds(), canvas, read_stack, &recorder.progress);
  EXPECT_EQ(rendered.bounds, expected.bounds);
  EXPECT_EQ(test::bytes(rendered.pixels), test::bytes(expected.pixels));
  // The blur spreads past the layer into the canvas, and the last report completes the call.
  EXPECT_GT(rendered.bounds.width, read_back->bounds().width);
  ASSERT_FALSE(recorder.reports.empty());
  EXPECT_EQ(std::get<0>(recorder.reports.back()), std::get<1>(recorder.reports.back()));
}

// The same layer under a stack of supported filters in the form Photoshop writes it, with
// four-character blend-mode codes ("Nrml", "Mltp"): the stack reads as one the renderer
// covers and renders as the stack it describes.
TEST(SmartFilterStackCorpus, AStackInPhotoshopsFormRendersFromItsFilters) {
  Document document = psd::DocumentIo::read_file(kSmartFilterFile, {});
  const Layer* layer = find_layer(document.layers(), "temmie");
  ASSERT_NE(layer, nullptr);
  SmartFilterStack described = *layer->smart_filter_stack();
  described.entries = {entry(1, SmartFilterGaussianBlur{3.5}, 1.0, BlendMode::normal),
                       entry(9, SmartFilterMosaic{8}, 0.5, BlendMode::multiply)};
  described.unsupported = false;
  described.mask_linked = false;
  std::optional<psd::DescriptorValue> file_form = psd::make_smart_filter_descriptor(described);
  ASSERT_TRUE(file_form.has_value());
  const std::array<const char*, 2> codes = {"Nrml", "Mltp"};
  for (std::size_t i = 0; i < codes.size(); ++i) {
    psd::DescriptorObject& item = *file_form->object->values["filterFXList"].list[i].object;
    item.values["blendOptions"].object->values["Md  "].value_id = codes[i];
  }
  const SmartFilterStack read = psd::read_smart_filter_stack(*file_form);
  ASSERT_FALSE(read.unsupported);
  ASSERT_EQ(read.entries.size(), 2u);
  EXPECT_EQ(read.entries[1].blend_mode, BlendMode::multiply);

  const Rect canvas = Rect::from_size(document.width(), document.height());
  const FilterRenderResult expected = render_smart_filter_stack(layer->pixels(), layer->bounds(), canvas, described, nullptr);
  const FilterRenderResult rendered = render_smart_filter_stack(layer->pixels(), layer->bounds(), canvas, read, nullptr);
  EXPECT_EQ(rendered.bounds, expected.bounds);
  EXPECT_EQ(test::bytes(rendered.pixels), test::bytes(expected.pixels));
  EXPECT_NE(test::bytes(rendered.pixels), test::bytes(layer->pixels()));
}

}  // namespace
}  // namespace kestro
