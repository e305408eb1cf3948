// Smart-object conversion and replacement.
#include "editor/smart_object_commands.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "editor/command_limits.h"
#include "editor/editor_failure.h"
#include "editor/pixel_access.h"
#include "editor/smart_object_predicates.h"
#include "model/document.h"
#include "model/layer_locks.h"
#include "model/random_uuid.h"
#include "model/smart_object_layer.h"
#include "model/smart_object_placement.h"
#include "model/smart_object_warp.h"
#include "psd/document/document_io.h"
#include "psd/smart_objects/placed_layer_authoring.h"
#include "tools/resample.h"

namespace kestro {
namespace {

// Marks sources made by this engine; resizing from the source is offered only for them.
constexpr const char* kEngineCreator = "DaZo";

// A PSD file of exactly the image's size holding it as its one pixel layer.
std::shared_ptr<const std::vector<std::uint8_t>> source_file(const std::string& layer_name,
                                                             const PixelBuffer& rgba) {
  // The document has the image's exact size, so source pixels and layer pixels match one to one.
  Document source(rgba.width(), rgba.height(), PixelFormat::rgba8());
  source.add_pixel_layer(layer_name, rgba);
  return std::make_shared<const std::vector<std::uint8_t>>(
      psd::DocumentIo::write_layered_rgb8(source, psd::WriteOptions{false}));
}

// Walks the layer tree depth first, entering the children of every layer, and gathers the id of
// each one drawn from the source `uuid`. The first instance that cannot be redrawn fails the whole
// walk.
void collect_instances(const std::vector<Layer>& layers, const std::string& uuid,
                       std::vector<std::uint64_t>& ids) {
  for (const Layer& layer : layers) {
    if (layer_is_smart_object(layer) && smart_object_source_uuid(layer) == uuid) {
      if (!simple_smart_object(layer)) {
        fail("同源智能对象含当前无法重绘的实例，已保留原内容。");
      }
      ids.push_back(layer.id());
    }
    collect_instances(layer.children(), uuid, ids);
  }
}

}  // namespace

void convert_smart(State& state, Layer& layer) {
  // Comes before the first change to the store or the layer.
  editable_pixels(state, layer);
  const PixelBuffer rgba = rgba_pixels(layer);
  const std::shared_ptr<const std::vector<std::uint8_t>> bytes = source_file(layer.name(), rgba);

  // This id ties the layer to its embedded file: it is the key in the store and is repeated in the
  // placement, and replace_smart later finds the source and its instances by it.
  const std::string source_uuid = generate_smart_object_uuid();
  SmartObjectSource& source = state.document.metadata().smart_objects.add_embedded(
      source_uuid, layer.name() + ".psd", "8BPS", bytes);
  source.file_creator = kEngineCreator;

  const Rect bounds = layer.bounds();
  const double x = bounds.x, y = bounds.y, w = bounds.width, h = bounds.height;
  SmartObjectPlacement placement;
  placement.source_uuid = source_uuid;
  // Corners run from top left to top right, bottom right and bottom left. A 100 x 50 layer at
  // 10,20 gives 10,20, 110,20, 110,70, 10,70.
  placement.transform = {x, y, x + w, y, x + w, y + h, x, y + h};
  // Width and height are the source's size, not the placed one. They equal the layer's pixels
  // here, so the new object starts unscaled.
  placement.width = layer.pixels().width();
  placement.height = layer.pixels().height();

  // A second id, for this placement and not for its source. The layer metadata and the block
  // payload must carry the same one.
  const std::string placed_uuid = generate_smart_object_uuid();
  set_layer_smart_object_metadata(layer, placement, placed_uuid, "SoLd", "", "kestro_raster");
  UnknownPsdBlock block;
  block.key = "SoLd";
  block.payload = psd::author_placed_layer_sold_payload(placement, placed_uuid, nullptr);
  block.long_length = false;
  block.ordinal = -1;
  layer.unknown_psd_blocks().push_back(std::move(block));
  mark_layer_smart_object_block_dirty(layer);
}

// Swaps the embedded source and redraws every layer that uses it. The target's checks, the search
// for instances and the lock checks all finish before the source record is first written.
void replace_smart(State& state, std::uint64_t layer_id, const PixelBuffer& image) {
  Document& document = state.document;
  const Layer* target = document.find_layer(layer_id);
  if (target == nullptr) fail("图层不存在。");
  if (!layer_is_smart_object(*target)) fail("所选图层不是智能对象，不能替换内容。");
  const std::string uuid = smart_object_source_uuid(*target);
  // The pointer leads into the document's own store, so the writes through it below change this
  // document.
  SmartObjectSource* source = document.metadata().smart_objects.find(uuid);
  if (source == nullptr || source->kind != 0) fail("链接智能对象暂只保留，不支持替换。");
  if (smart_object_warp_from_layer(*target)) fail("变形智能对象暂不支持替换内容。");
  if (target->smart_filter_stack()) fail("带智能滤镜的智能对象暂不支持替换内容。");
  // The general test comes after those for warps and smart filters, so these two are refused with
  // their own messages.
  if (!simple_smart_object(*target)) {
    fail("暂只支持无透视、无扭曲、无智能滤镜的嵌入智能对象替换。");
  }

  // Layers sharing a source must change together, or some would go on showing pixels that the
  // embedded file no longer holds.
  std::vector<std::uint64_t> instances;
  collect_instances(document.layers(), uuid, instances);
  for (const std::uint64_t id : instances) {
    // One locked instance refuses the replacement for all of them.
    if (layer_effectively_locks_image_pixels(document.layers(), id)) {
      fail("同源智能对象实例已锁定。");
    }
  }

  // The record belongs to this state's copy of the store (earlier states share only its
  // old bytes); without its record as read, the writer writes it as a new item.
  source->data = source_file("替换内容", image);
  source->file_type = "8BPS";
  source->file_creator = kEngineCreator;
  source->file_name = "Replacement.psd";
  source->created_in_memory = true;
  source->raw_record.reset();

  for (const std::uint64_t id : instances) {
    // The ids were collected from this same document and no layer has been removed since, so the
    // lookup finds each one.
    Layer& layer = *document.find_layer(id);
    SmartObjectPlacement placement = *smart_object_placement_from_layer(layer);
    // Only the source size changes. The placement keeps its transform, so the new image fills the
    // same place on the canvas.
    placement.width = image.width();
    placement.height = image.height();
    // A copy, taken before the pixels are replaced, so that the same bounds can be set again
    // afterwards.
    const Rect bounds = layer.bounds();
    if (bounds.width < 1 || bounds.height < 1 || bounds.width > kMaxSide ||
        bounds.height > kMaxSide ||
        std::uint64_t(bounds.width) * std::uint64_t(bounds.height) > kMaxPixels) {
      fail("画布或图层超出当前内存限制（单边 30000 像素、总计 6400 万像素）。");
    }
    // The image is stretched to the old bounds without keeping its proportions: 400 x 200 placed
    // in 100 x 100 shrinks to a quarter across and to half down.
    layer.set_pixels(scale_pixels_resampled(image, bounds.width, bounds.height));
    layer.set_bounds(bounds);
    store_smart_object_placement(layer, placement);
    layer.metadata()["kestro.smart_object.raster_status"] = "kestro_raster";
    mark_layer_smart_object_block_dirty(layer);
  }
}

void convert_smart_object_command(State& state, Layer& layer, const json&) {
  convert_smart(state, layer);
}

}  // namespace kestro
