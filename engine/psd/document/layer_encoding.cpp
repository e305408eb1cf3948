// Flattening the layer tree into layer records with encoded channel planes.
#include "psd/document/layer_encoding.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <utility>

#include "color/adjustment_layer_metadata.h"
#include "model/effect_padding.h"
#include "model/layer_flags.h"
#include "model/vector_shape_content.h"
#include "psd/document/detail/layer_mask_parameters.h"
#include "psd/document/detail/layer_records.h"
#include "psd/text/placeholder_text.h"
#include "psd/text/text_layer_metadata.h"
#include "psd/text/text_place.h"
#include "psd/text/text_stand_in.h"
#include "psd/vector_blocks/vector_mask_block.h"

namespace kestro::psd {

namespace {

constexpr std::uint16_t channel_id(int id) { return static_cast<std::uint16_t>(id); }

void check_mask(const LayerMask& mask) {
  if (mask.pixels.format() != PixelFormat::gray8()) {
    throw std::runtime_error("Layered PSD export requires 8-bit grayscale layer masks");
  }
  if (mask.bounds.width != mask.pixels.width() || mask.bounds.height != mask.pixels.height()) {
    throw std::runtime_error("Layer mask bounds do not match mask pixels");
  }
}

bool has_mask_plane(const Layer& layer) {
  return layer.mask() && !layer.mask()->pixels.empty();
}

// Mask data written with a real user mask section (see the record writer) names the mask
// plane twice: as the rendered mask (-2) and as the user mask (-3).
bool mask_plane_is_also_real(const Layer& layer) {
  return mask_data_needs_real_section(mask_parameters_for_write(layer));
}

EncodedChannel planned_channel(int id, int width, int height) {
  EncodedChannel channel;
  channel.id = channel_id(id);
  channel.width = width;
  channel.height = height;
  return channel;
}

PlaneSource mask_source(const LayerMask& mask) {
  PlaneSource source;
  source.buffer = &mask.pixels;
  source.width = mask.pixels.width();
  source.height = mask.pixels.height();
  return source;
}

void append_mask_planes(const LayerMask& mask, bool real, EncodedLayer& record,
                        std::vector<PlaneSource>& sources) {
  for (const int id : {-2, -3}) {
    if (id == -3 && !real) break;
    record.channels.push_back(planned_channel(id, mask.pixels.width(), mask.pixels.height()));
    sources.push_back(mask_source(mask));
  }
}

// A vector mask's plane, made for the write: its source keeps it alive.
void append_derived_plane(PixelBuffer plane, EncodedLayer& record,
                          std::vector<PlaneSource>& sources) {
  auto kept = std::make_shared<const PixelBuffer>(std::move(plane));
  record.channels.push_back(planned_channel(-2, kept->width(), kept->height()));
  PlaneSource source;
  source.first = kept->data().data();
  source.row_stride = std::size_t(kept->width());
  source.width = kept->width();
  source.height = kept->height();
  source.keep = std::move(kept);
  sources.push_back(std::move(source));
}

// The plane that stands for a vector mask whose density or feather travels in the mask
// data (the outline's coverage, which readers feather and weigh themselves); nothing when
// the layer has no such mask or the plane is empty.
std::optional<CoverageBuffer> derived_mask_plane(const Layer& layer, Rect canvas) {
  const std::optional<LayerVectorMask> vector = parameterized_vector_mask(layer);
  if (!vector) return std::nullopt;
  CoverageBuffer plane = vector_mask_derived_plane(*vector, canvas);
  if (plane.bounds.empty() || plane.coverage.empty()) return std::nullopt;
  return plane;
}

// Records without pixels still list the transparency and colour channels, each stored
// empty, the way Photoshop writes them: other readers refuse a layer record with fewer
// channels than the colour mode has.
void append_empty_channels(EncodedLayer& record, std::vector<PlaneSource>& sources) {
  for (const int id : {-1, 0, 1, 2}) {
    EncodedChannel channel;
    channel.id = channel_id(id);
    record.channels.push_back(std::move(channel));
    sources.push_back(PlaneSource{});
  }
}

// Channel -2 of adjustment and group records.
void append_mask_channel(const Layer& layer, EncodedLayer& record,
                         std::vector<PlaneSource>& sources, Rect canvas) {
  if (has_mask_plane(layer)) {
    const LayerMask& mask = *layer.mask();
    check_mask(mask);
    append_mask_planes(mask, mask_plane_is_also_real(layer), record, sources);
  } else if (!layer.mask()) {
    if (std::optional<CoverageBuffer> plane = derived_mask_plane(layer, canvas)) {
      append_derived_plane(std::move(plane->coverage), record, sources);
    }
  }
}

// Record corners stay within the origins readers place layers at.
constexpr std::int64_t kMaxRecordOrigin = 8388608;

// A text layer without pixels (a crop cut its raster away) is written as an empty record,
// and where that record stands matters:
// readers that cannot lay text out stand a placeholder raster in for a text record without
// visible pixels, drawn from the record's corner (this engine's reader does wherever that
// placeholder would reach the canvas), and a record at 0, 0 would bring text onto the
// canvas that the document does not show. So the empty record goes to the text's origin
// when a placeholder drawn there misses the canvas, else across the canvas edge that origin
// lies beyond (the nearest edge when it lies on the canvas), far enough that the largest
// placeholder misses the canvas too, with the reach of the layer's effects (a shadow or glow
// drawn around a placeholder beyond the edge would still fall on the canvas).
Rect empty_text_record_rect(const Layer& layer, Rect canvas) {
  const std::array<std::int32_t, 2> place = layer_place(layer);
  const auto within = [](std::int64_t v) { return std::clamp(v, -kMaxRecordOrigin, kMaxRecordOrigin); };
  std::int64_t x = within(place[0]);
  std::int64_t y = within(place[1]);
  const std::int64_t reach = layer_effect_padding(layer);
  const std::int64_t left = std::int64_t(canvas.x) - reach;
  const std::int64_t top = std::int64_t(canvas.y) - reach;
  const std::int64_t right = std::int64_t(canvas.x) + canvas.width + reach;
  const std::int64_t bottom = std::int64_t(canvas.y) + canvas.height + reach;
  const std::int64_t w = kPlaceholderTextMaxWidth;
  const std::int64_t h = kPlaceholderTextHeight;
  if (x + w <= left || y + h <= top || x >= right || y >= bottom) {
    // Already clear of the canvas.
  } else if (x < left) {
    x = left - w;
  } else if (y < top) {
    y = top - h;
  } else {
    const std::int64_t to_left = x + w - left;
    const std::int64_t to_right = right - x;
    const std::int64_t to_top = y + h - top;
    const std::int64_t to_bottom = bottom - y;
    const std::int64_t nearest = std::min({to_left, to_right, to_top, to_bottom});
    if (nearest == to_left) {
      x = left - w;
    } else if (nearest == to_right) {
      x = right;
    } else if (nearest == to_top) {
      y = top - h;
    } else {
      y = bottom;
    }
  }
  return Rect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(y), 0, 0};
}

EncodedLayer pixel_record(const Layer& layer, const std::vector<EncodedLayer>& out,
                          std::vector<PlaneSource>& sources, Rect canvas) {
  const PixelBuffer& pixels = layer.pixels();
  const PixelFormat format = pixels.format();
  if (format.depth != BitDepth::u8 || format.model != ColorModel::rgb ||
      (format.channels != 3 && format.channels != 4)) {
    throw std::runtime_error("Layered PSD export currently supports RGB/RGBA 8-bit layers only");
  }
  EncodedLayer record;
  record.layer = &layer;
  record.kind = EncodedLayerKind::pixel;
  record.blending_ranges = &layer.raw_psd_blending_ranges();
  // The record's rectangle must describe the planes written below, so its size is the
  // pixels' size even where the layer's bounds say otherwise.
  const Rect bounds = layer.bounds();
  record.rect = bounds.empty() ? Rect{0, 0, pixels.width(), pixels.height()}
                               : Rect{bounds.x, bounds.y, pixels.width(), pixels.height()};
  // A text layer without pixels stands where its text is, which its type-tool block keeps;
  // its record holds nothing and stands clear of the canvas. Transparent pixels are written
  // as they are: they keep the layer's box.
  if (layer_is_text(layer) && pixels.empty()) record.rect = empty_text_record_rect(layer, canvas);
  // A text shown with a stand-in of its text is written with its file's own pixels, which
  // show nothing: the stand-in is only shown.
  const std::optional<Rect> stood_in = stand_in_text_written_rect(layer);
  if (stood_in) record.rect = *stood_in;

  std::vector<int> ids{0, 1, 2};
  const bool background = out.empty() && record.rect == canvas && format.channels <= 3;
  if (!background) {
    ids.push_back(-1);
  }
  const bool mask_plane = has_mask_plane(layer);
  std::optional<CoverageBuffer> derived;
  if (mask_plane) {
    check_mask(*layer.mask());
    ids.push_back(-2);
  } else if (!layer.mask()) {
    derived = derived_mask_plane(layer, canvas);
    if (derived) ids.push_back(-2);
  }

  record.channels.reserve(ids.size());
  for (std::size_t index = 0; index < ids.size(); ++index) {
    const int id = ids[index];
    if (id == -2) {
      if (derived) {
        append_derived_plane(std::move(derived->coverage), record, sources);
      } else {
        append_mask_planes(*layer.mask(), mask_plane_is_also_real(layer), record, sources);
      }
      continue;
    }
    const std::size_t channel = id == -1 ? 3 : index;
    PlaneSource source;
    source.width = record.rect.width;
    source.height = record.rect.height;
    if (stood_in) source.fill = 0;
    // An empty layer has no storage to point into: its planes are empty and read nothing.
    if (channel < format.channels && !record.rect.empty() && !stood_in) {
      source.buffer = &pixels;
      source.offset = channel;
      source.step = format.channels;
    }
    record.channels.push_back(planned_channel(id, record.rect.width, record.rect.height));
    sources.push_back(source);
  }
  return record;
}

}  // namespace

Rect text_record_rect(const EncodedLayer& record) {
  if (record.layer != nullptr && record.kind == EncodedLayerKind::pixel && layer_is_text(*record.layer) &&
      record.layer->pixels().empty()) {
    const std::array<std::int32_t, 2> place = layer_place(*record.layer);
    return Rect{place[0], place[1], 0, 0};
  }
  // A text shown with a stand-in is read back with the box of the stand-in drawn again over
  // the pixels written.
  if (record.layer != nullptr && record.kind == EncodedLayerKind::pixel && text_shows_stand_in(*record.layer)) {
    const std::string_view text = layer_metadata_value(*record.layer, "kestro.text").value_or("");
    const auto [width, height] = placeholder_text_size(text, record.rect.width, record.rect.height);
    return Rect{record.rect.x, record.rect.y, width, height};
  }
  return record.rect;
}

// A feather that is not finite draws nothing (the blur takes it for none), and is neither
// stored nor makes a mask parameterized.
std::optional<LayerVectorMask> parameterized_vector_mask(const Layer& layer) {
  if (const auto& mask = layer.vector_mask(); mask && (mask->density != 255 || feather_is_stored(mask->feather))) {
    LayerVectorMask out = *mask;
    out.feather = stored_feather(mask->feather);
    return out;
  }
  if (const auto& shape = layer.vector_shape();
      shape && !shape->path.empty() && (shape->density != 255 || feather_is_stored(shape->feather))) {
    LayerVectorMask mask;
    mask.path = shape->path;
    mask.disabled = shape->disabled;
    mask.invert = shape->invert;
    mask.density = shape->density;
    mask.feather = stored_feather(shape->feather);
    return mask;
  }
  return std::nullopt;
}

void append_layer_records(const Layer& layer, std::vector<EncodedLayer>& out,
                          std::vector<PlaneSource>& sources, Rect canvas) {
  switch (layer.kind()) {
    case LayerKind::adjustment: {
      if (!adjustment_settings_from_layer(layer)) {
        throw std::runtime_error("Adjustment layer is missing Kestro adjustment settings");
      }
      EncodedLayer record;
      record.layer = &layer;
      record.kind = EncodedLayerKind::adjustment;
      // The adjustment covers the canvas whatever the record says; its empty channels
      // need an empty rectangle.
      record.blending_ranges = &layer.raw_psd_blending_ranges();
      append_empty_channels(record, sources);
      append_mask_channel(layer, record, sources, canvas);
      out.push_back(std::move(record));
      return;
    }
    case LayerKind::group: {
      EncodedLayer end;
      end.kind = EncodedLayerKind::group_end;
      end.blending_ranges = &layer.raw_psd_group_boundary_blending_ranges();
      append_empty_channels(end, sources);
      out.push_back(std::move(end));
      for (const Layer& child : layer.children()) {
        append_layer_records(child, out, sources, canvas);
      }
      EncodedLayer record;
      record.layer = &layer;
      record.kind = EncodedLayerKind::group;
      record.blending_ranges = &layer.raw_psd_blending_ranges();
      append_empty_channels(record, sources);
      append_mask_channel(layer, record, sources, canvas);
      out.push_back(std::move(record));
      return;
    }
    case LayerKind::pixel:
      // Vector-shape layers carry their raster too, so that programs that do not draw the
      // shape from its path still show it.
      out.push_back(pixel_record(layer, out, sources, canvas));
      return;
  }
  throw std::runtime_error(
      "Layered PSD export currently supports pixel, adjustment, and group layers only");
}

void append_encoded_layers(const Layer& layer, std::vector<EncodedLayer>& out, bool psb,
                           Rect canvas) {
  const std::size_t first = out.size();
  std::vector<PlaneSource> sources;
  append_layer_records(layer, out, sources, canvas);
  std::size_t next = 0;
  for (std::size_t r = first; r < out.size(); ++r) {
    for (EncodedChannel& channel : out[r].channels) {
      channel = encode_channel_from(channel.id, sources[next++], psb);
    }
  }
}

}  // namespace kestro::psd
