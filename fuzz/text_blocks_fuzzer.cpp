// Fuzz entry for the text-layer blocks: the first byte picks the reader of the rest, a
// "TySh" type-tool payload (imported into a layer record, then reused by the writer), a
// legacy "tySh" payload or a "Txt2" text-engine block (parsed, edited and written). None may
// crash, hang or claim unbounded memory; a block that parses writes back what it read.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "model/affine_transform_text.h"
#include "model/coordinate_range.h"
#include "psd/document/layer_record.h"
#include "psd/document/text_layer_import.h"
#include "psd/text/legacy_type_tool.h"
#include "psd/text/text_engine_block.h"
#include "psd/text/text_place.h"
#include "psd/text/type_tool_writer.h"

namespace {

using namespace kestro;
using namespace kestro::psd;

void type_tool(std::span<const std::uint8_t> payload) {
  LayerRecord record;
  record.bounds = Rect{0, 0, 16, 8};
  record.blocks.push_back(UnknownPsdBlock{"TySh", {payload.begin(), payload.end()}});
  import_type_tool_blocks(record, CmykColorConverter{});
  PixelBuffer pixels(16, 8, PixelFormat::rgba8());
  const TextRasterChoice raster = choose_text_raster(record, pixels, Rect{0, 0, 16, 8}, 0);
  Layer layer(1, "text", pixels);
  layer.unknown_psd_blocks() = record.blocks;
  store_text_metadata(layer, record, raster);
  // The same text without pixels stands where its transform puts it, within the range; a
  // transform that is damaged is replaced by one a text can stand by.
  Layer bare(2, "text", PixelBuffer(0, 0, PixelFormat::rgba8()));
  bare.metadata() = layer.metadata();
  settle_text_place(layer, record);
  settle_text_place(bare, record);
  for (const Layer* settled : {&layer, &bare}) {
    const auto stored = settled->metadata().find("kestro.text.transform");
    if (stored == settled->metadata().end()) continue;
    const std::optional<AffineTransform> transform = parse_layer_affine_transform(stored->second);
    if (!transform || !text_transform_usable(*transform)) std::abort();
  }
  if (place_of_text_without_pixels(bare)) {
    const std::array<std::int32_t, 2> place = layer_place(bare);
    if (!(std::abs(place[0]) <= kMaxCoordinate && std::abs(place[1]) <= kMaxCoordinate)) std::abort();
  }
  if (!record.text) return;
  // Reuse with a text of the same length, then generation from what was imported.
  layer.metadata().erase("kestro.text.raster_status");
  layer.metadata()["kestro.text"] = std::string(record.text->size(), 'x');
  photoshop_type_tool_payload_for_layer(layer, Rect{0, 0, 16, 8}, 3);
  layer.metadata()["kestro.text.raster_status"] = "kestro_raster";
  const auto generated = photoshop_type_tool_payload_for_layer(layer, Rect{0, 0, 16, 8}, 3);
  if (generated && generated->size() % 2 != 0) std::abort();
}

void text_engine(std::span<const std::uint8_t> payload) {
  std::optional<TextEngineBlock> block = TextEngineBlock::parse(payload);
  if (!block) return;
  if (block->serialize() != std::vector<std::uint8_t>(payload.begin(), payload.end())) std::abort();
  for (std::size_t i = 0; i < std::min<std::size_t>(block->object_count(), 8); ++i) {
    block->object_text(i);
    block->object_frame_index(i);
  }
  block->strip_layout_caches();
  TextEngineInputs inputs;
  inputs.engine_text = "ab\rc\r";
  inputs.style_runs.resize(2);
  inputs.style_runs[0].length = 2;
  inputs.style_runs[1].length = 9;
  inputs.paragraph_runs.resize(1);
  inputs.paragraph_runs[0].length = 1;
  inputs.font_names = {"Arial", "Courier"};
  block->set_object(1, inputs);
  block->append_object(inputs);
  if (!TextEngineBlock::parse(block->serialize())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::span<const std::uint8_t> payload(data + 1, size - 1);
  switch (data[0] % 3) {
    case 0:
      type_tool(payload);
      break;
    case 1:
      extract_legacy_type_tool(payload, CmykColorConverter{});
      break;
    default:
      text_engine(payload);
      break;
  }
  return 0;
}
