// The cost of opening a document's file, counted from the document: kind by kind what the
// opened document holds, and the largest transient work of one step of the read.
#include "psd/document/open_cost.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "model/smart_filter_stack.h"
#include "model/smart_object_layer.h"
#include "model/vector_layer.h"
#include "model/vector_path.h"
#include "psd/document/detail/layer_mask_parameters.h"
#include "psd/document/engine_drawing_mark.h"
#include "psd/document/layer_encoding.h"
#include "psd/vector_blocks/vector_mask_block.h"
#include "vector/vector_mask_raster.h"

namespace kestro::psd {
namespace {

std::uint64_t rect_pixels(Rect r) { return r.empty() ? 0 : std::uint64_t(r.width) * std::uint64_t(r.height); }

std::uint64_t buffer_pixels(const PixelBuffer& pixels) {
  return pixels.empty() ? 0 : std::uint64_t(pixels.width()) * std::uint64_t(pixels.height());
}

struct Counting {
  const Document* document = nullptr;
  Rect canvas;
  bool first = true;  // no layer record counted yet
  std::vector<std::string> sources;  // the ids of the sources counted
  OpenCost cost;

  void work(std::uint64_t bytes) { cost.work = std::max(cost.work, bytes); }
};

// The layer's pixels as its record holds them and a read keeps them; what decoding them
// takes beside that.
std::uint64_t count_pixels(const Layer& layer, Counting& c) {
  if (layer_written_with_mark(layer, c.canvas)) {
    const MarkedDrawingRects rects = marked_drawing_rects(layer, c.canvas);
    c.cost.shape_drawings += 4 * rect_pixels(rects.kept);
    return 4 * rect_pixels(rects.written);
  }
  const PixelBuffer& pixels = layer.pixels();
  if (layer.kind() != LayerKind::pixel || pixels.empty()) return 0;
  // The record stands where the layer does with the pixels' size (at the origin for a layer
  // without bounds); the first record covering the canvas without transparency is written
  // without a transparency channel, and read back with three bytes a pixel.
  const Rect bounds = layer.bounds();
  const Rect record = bounds.empty() ? Rect{0, 0, pixels.width(), pixels.height()}
                                     : Rect{bounds.x, bounds.y, pixels.width(), pixels.height()};
  const bool background = c.first && record == c.canvas && pixels.format().channels <= 3;
  c.cost.layer_pixels += (background ? 3 : 4) * buffer_pixels(pixels);
  // A shape's stored pixels may be compared with, or replaced by, the engine's drawing.
  if (layer.vector_shape()) c.work(shape_drawing_work(c.canvas));
  return 0;
}

// The layer's raster mask as a read keeps it; what decoding it takes beside that.
std::uint64_t count_mask(const Layer& layer, Counting& c) {
  if (layer.mask() && !layer.mask()->pixels.empty()) {
    const std::uint64_t mask = buffer_pixels(layer.mask()->pixels);
    c.cost.masks += mask;
    // Mask data this long names the plane twice; the reader decodes the first to drop it.
    return mask_data_needs_real_section(mask_parameters_for_write(layer)) ? mask : 0;
  }
  // A vector mask with a density or feather is written with its outline's coverage as the
  // mask plane, which the reader decodes to drop.
  if (layer.mask()) return 0;
  const std::optional<LayerVectorMask> vector = parameterized_vector_mask(layer);
  return vector ? rect_pixels(vector_mask_derived_window(vector->path, c.canvas)) : 0;
}

// A vector mask is drawn afresh by the reader (a shape's outline is the shape's).
void count_vector_mask(const Layer& layer, Counting& c) {
  if (!layer.vector_mask() || layer.vector_shape() || !vector_lock_reason(layer).empty()) return;
  // Its path and feather as the file holds them.
  LayerVectorMask mask = *layer.vector_mask();
  store_path_coordinates(mask.path, c.canvas.width, c.canvas.height);
  mask.feather = stored_feather(mask.feather);
  c.cost.vector_masks += rect_pixels(vector_mask_raster_reach(mask, c.canvas));
  c.work(vector_mask_drawing_work(c.canvas));
}

void count_source(const Layer& layer, Counting& c) {
  const std::string uuid = smart_object_source_uuid(layer);
  if (uuid.empty() || std::find(c.sources.begin(), c.sources.end(), uuid) != c.sources.end()) return;
  c.sources.push_back(uuid);
  const SmartObjectSource* source = c.document->metadata().smart_objects.find(uuid);
  if (source != nullptr && source->data) c.cost.sources += source->data->size();
}

// Layers in the order of the file's records as the count meets them: each layer, then its
// children (a group's own record follows its children's, but it holds no pixels).
void count_layers(const std::vector<Layer>& layers, Counting& c) {
  for (const Layer& layer : layers) {
    // One record's planes are decoded together.
    const std::uint64_t record_work = count_pixels(layer, c) + count_mask(layer, c);
    c.work(record_work);
    c.first = false;
    count_vector_mask(layer, c);
    if (layer.smart_filter_stack()) c.cost.filter_masks += buffer_pixels(layer.smart_filter_stack()->mask);
    count_source(layer, c);
    count_layers(layer.children(), c);
  }
}

}  // namespace

std::uint64_t vector_mask_drawing_work(Rect canvas) { return rect_pixels(canvas); }

std::uint64_t shape_drawing_work(Rect canvas) { return 4 * rect_pixels(canvas); }

OpenCost open_cost(const Document& document) {
  Counting c;
  c.document = &document;
  c.canvas = Rect::from_size(document.width(), document.height());
  count_layers(document.layers(), c);
  // A document without layers is written with one transparent pixel.
  if (document.layers().empty()) c.cost.layer_pixels = 4;
  for (const DocumentChannel& channel : document.channels()) c.cost.channels += buffer_pixels(channel.pixels());
  // The saved channels are read from the composite, a plane at a time.
  if (!document.channels().empty()) c.work(rect_pixels(c.canvas));
  for (const PatternResource& pattern : document.metadata().patterns.resources) {
    c.cost.patterns += pattern.tile.byte_size();
  }
  return c.cost;
}

}  // namespace kestro::psd
