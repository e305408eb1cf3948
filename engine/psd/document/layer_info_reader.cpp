// The layer-information section as layers: every record, then every record's channel data,
// each record turned into a pixel or adjustment layer, then the groups.
#include <algorithm>
#include <limits>
#include <memory>
#include <numeric>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>

#include "color/adjustment_layer_metadata.h"
#include "model/effect_padding.h"
#include "model/environment.h"
#include "model/layer_flags.h"
#include "model/layer_locks.h"
#include "model/vector_layer.h"
#include "psd/adjustments/layer_adjustment_blocks.h"
#include "model/parallel_jobs.h"
#include "psd/document/detail/layer_info.h"
#include "psd/document/detail/layer_mask_parameters.h"
#include "psd/document/engine_drawing_mark.h"
#include "psd/document/layer_opacity.h"
#include "psd/document/read_warnings.h"
#include "psd/document/smart_object_import.h"
#include "psd/document/text_layer_import.h"
#include "psd/layer_styles/layer_style_merge.h"

namespace kestro::psd {

namespace {

// The smallest record: rectangle, channel count, blend signature and key, four bytes of
// opacity, clipping, flags and filler, and the extra-data length.
constexpr std::uint64_t kMinLayerRecordSize = 34;
constexpr std::int32_t kMaxLayerOrigin = 8388608;
// Bit 3 alone: what the writer puts in the flags of a record it has nothing further on.
constexpr std::uint8_t kDefaultRecordFlags = 0x08;
constexpr int kMaxConversionWorkers = 16;
// Records smaller than this are never split over threads.
constexpr std::uint64_t kMinSplitBytes = std::uint64_t{4} << 20;
// The transient bytes (see RecordChannelPlan::work) of the records decoded together: a
// record needing more is decoded alone.
constexpr std::uint64_t kDecodeBatchWork = std::uint64_t{128} << 20;
std::uint64_t planned_pixels(const LayerRecord& record, const RecordChannelPlan& plan) {
  std::uint64_t total = plan.channels.empty()
                            ? 0
                            : std::uint64_t(std::max(record.bounds.width, 0)) *
                                  std::uint64_t(std::max(record.bounds.height, 0)) *
                                  plan.format.channels;
  for (const PlannedChannel& channel : plan.channels) {
    if (channel.target == ChannelTarget::user_mask || channel.target == ChannelTarget::real_mask) {
      total += std::uint64_t(channel.plane.width) * std::uint64_t(channel.plane.height);
    }
  }
  return total;
}

// Decodes every planned record, largest first, on the read's worker threads. A record that
// would take a worker longer than an even share of the work (a background under small
// layers, or the one layer of a flattened photograph) is split into parts (row ranges or
// planes, see SplitRecordDecode) decoded as jobs of their own, so that no worker is left
// with it alone. Each record's result and damaged-row count land in its own slot, so the document
// and the counts are the same for any number of workers.
std::vector<DecodedRecordPixels> decode_records(std::span<const LayerRecord> records,
                                                std::span<const RecordChannelPlan> plans,
                                                const LayerInfoContext& context) {
  const std::size_t count = records.size();
  std::vector<std::uint64_t> sizes(count);
  std::uint64_t total = 0;
  for (std::size_t i = 0; i < count; ++i) {
    sizes[i] = planned_pixels(records[i], plans[i]);
    total += sizes[i];
  }
  const std::size_t available =
      parallel_workers(context.workers, std::numeric_limits<std::size_t>::max(), total);
  std::vector<std::unique_ptr<SplitRecordDecode>> splits(count);
  for (std::size_t i = 0; i < count && available > 1; ++i) {
    if (sizes[i] < kMinSplitBytes || sizes[i] * available <= total) continue;
    splits[i] = SplitRecordDecode::plan(records[i], plans[i], context);
  }
  // A job is a whole record (part kNoPart) or one part of a split record.
  struct Job {
    std::uint64_t bytes;
    std::size_t record;
    std::size_t part;
  };
  constexpr std::size_t kNoPart = std::size_t(-1);
  std::vector<Job> jobs;
  for (std::size_t i = 0; i < count; ++i) {
    if (!splits[i]) {
      jobs.push_back({sizes[i], i, kNoPart});
      continue;
    }
    for (std::size_t p = 0; p < splits[i]->part_count(); ++p) {
      jobs.push_back({splits[i]->part_bytes(p), i, p});
    }
  }
  std::stable_sort(jobs.begin(), jobs.end(), [](const Job& a, const Job& b) { return a.bytes > b.bytes; });
  const std::size_t workers = parallel_workers(context.workers, jobs.size(), total);
  // A CMYK conversion inside a worker stays on that worker.
  const int conversion_workers =
      workers > 1 ? 1 : std::min(hardware_worker_threads(), kMaxConversionWorkers);

  std::vector<DecodedRecordPixels> decoded(count);
  std::vector<std::size_t> damaged(count, 0);
  for (std::size_t i = 0; i < count; ++i) damaged[i] = plans[i].damaged_rows;
  run_parallel_jobs(jobs.size(), workers, [&](std::size_t taken) {
    const Job& job = jobs[taken];
    if (job.part != kNoPart) {
      splits[job.record]->decode_part(job.part);
      return;
    }
    decoded[job.record] = decode_planned_record(records[job.record], plans[job.record], context,
                                                damaged[job.record], conversion_workers);
  });
  for (std::size_t i = 0; i < count; ++i) {
    if (splits[i]) decoded[i] = splits[i]->finish(damaged[i]);
  }
  if (context.damaged_rows != nullptr) {
    *context.damaged_rows += std::accumulate(damaged.begin(), damaged.end(), std::size_t{0});
  }
  return decoded;
}

// The record's effects with the flags kept beside them and the document's global light.
LayerStyle resolved_layer_style(const LayerRecord& record, const LayerInfoContext& context) {
  LayerStyle style = record.style;
  style.layer_mask_hides_effects = record.mask_as_global_mask;
  style.blend_interior_effects = record.blend_interior;
  style.blend_clipped_layers = record.blend_clipped;
  resolve_global_light(style, context.global_angle, context.global_altitude);
  return style;
}

void apply_common_properties(Layer& layer, const LayerRecord& record,
                             const LayerInfoContext& context) {
  layer.set_blend_mode(record.blend_mode);
  layer.set_opacity(opacity_from_byte(record.opacity));
  layer.set_fill_opacity(record.fill_opacity ? opacity_from_byte(*record.fill_opacity) : 1.0f);
  layer.set_visible(record.visible);
  // Flags other than the ones the writer sets for every record are kept to be written back.
  if ((record.flags & ~kPsdRecordHiddenFlag) != kDefaultRecordFlags) {
    set_layer_psd_record_flags(layer, record.flags);
  }
  layer.set_blend_if_payload(record.blending_ranges, context.color_mode == 3);

  if (record.channel_restrictions) {
    const std::vector<std::uint32_t>& list = *record.channel_restrictions;
    const bool beyond_rgb =
        std::any_of(list.begin(), list.end(), [](std::uint32_t channel) { return channel >= 3; });
    if (beyond_rgb || context.color_mode != 3 || record.channel_restrictions_invalid) {
      layer.set_channel_restriction_unsupported();
    } else {
      std::uint8_t bits = 0;
      for (std::uint32_t channel : list) {
        bits = static_cast<std::uint8_t>(bits | (1u << channel));
      }
      layer.set_restricted_channels(bits);
    }
  } else if (record.channel_restrictions_invalid) {
    layer.set_channel_restriction_unsupported();
  }

  // A group record's flag clips the whole group (Photoshop clips groups); only the bounding
  // divider's flag means nothing.
  if (record.section_divider != 3) {
    layer.set_clipped(record.clipping);
  }
  layer.layer_style() = resolved_layer_style(record, context);
  set_layer_lock_flags(layer, record.protection_flags & kLockAll);
}

// The real user mask wins over the user mask; the record's density and feather apply to
// whichever is used. A user mask of an empty rectangle has no plane: its default colour
// covers the whole canvas (Photoshop gives every fill and adjustment layer a white one),
// and it is kept so that the layer is written back with it. A vector mask held only as the
// record's blocks keeps the density and feather the record gives it.
void apply_raster_mask(Layer& layer, const LayerRecord& record, DecodedRecordPixels& decoded) {
  std::optional<LayerMask> mask;
  bool linked = true;
  if (decoded.real_mask) {
    mask = std::move(decoded.real_mask);
    linked = record.mask->real_mask->linked;
  } else if (decoded.user_mask) {
    mask = std::move(decoded.user_mask);
    linked = record.mask->linked;
  } else if (record.mask && record.mask->rect.empty() && !record.mask->from_rendering) {
    mask.emplace();
    mask->bounds = record.mask->rect;
    mask->pixels = PixelBuffer(mask->bounds.width, mask->bounds.height, PixelFormat::gray8());
    mask->default_color = record.mask->default_color;
    mask->disabled = record.mask->disabled;
    linked = record.mask->linked;
  } else if (record.mask && record.mask->from_rendering && record.mask->real_mask &&
             record.mask->real_mask->rect.empty()) {
    // The mask rendered from vector data is gone; the real user mask beside it has no
    // plane, only its colour, and is kept the same way.
    const LayerRecordRealMask& real = *record.mask->real_mask;
    mask.emplace();
    mask->bounds = real.rect;
    mask->pixels = PixelBuffer(real.rect.width, real.rect.height, PixelFormat::gray8());
    mask->default_color = real.background;
    mask->disabled = real.disabled;
    linked = real.linked;
  }
  if (record.mask && !layer.vector_mask() && !layer.vector_shape()) {
    keep_vector_mask_parameters(layer, *record.mask);
  }
  if (!mask) {
    return;
  }
  mask->density = record.mask->user_density.value_or(255);
  mask->feather = stored_feather(record.mask->user_feather);
  layer.set_mask(std::move(*mask));
  if (!linked) {
    set_layer_mask_linked(layer, false);
  }
}

// What the decoding of the records found that the read warns of.
struct DecodeCounts {
  std::size_t unrendered_color_balance = 0;
  std::size_t text_places_moved = 0;
};

DecodedLayer decode_layer(LayerRecord& record, DecodedRecordPixels decoded,
                          const LayerInfoContext& context, DecodeCounts& counts) {
  const std::optional<AdjustmentSettings> settings =
      adjustment_from_blocks(record.blocks, context.color_mode, counts.unrendered_color_balance);
  const TextRasterChoice text_raster =
      record.text ? choose_text_raster(record, decoded.pixels,
                                       Rect::from_size(context.width, context.height),
                                       layer_style_effect_padding(resolved_layer_style(record, context)))
                  : TextRasterChoice{};
  std::optional<Layer> built;
  if (settings) {
    built.emplace(0, record.name, LayerKind::adjustment);
    configure_adjustment_layer(*built, *settings);
    built->set_bounds(Rect::from_size(context.width, context.height));
  } else {
    const int pixel_width = decoded.pixels.width();
    const int pixel_height = decoded.pixels.height();
    built.emplace(0, record.name, std::move(decoded.pixels));
    // A text record without pixels that shows nothing stands where its writer put it clear
    // of the canvas, which says nothing of the layer: the layer has no bounds, and stands
    // where its text is, which its type-tool block's transform keeps.
    const bool parked_text = text_raster.shows_nothing && (pixel_width == 0 || pixel_height == 0);
    const Rect at = parked_text ? Rect{}
                                : Rect{record.bounds.x, record.bounds.y, std::max(record.bounds.width, pixel_width),
                                       std::max(record.bounds.height, pixel_height)};
    built->set_bounds(Rect{std::clamp(at.x, -kMaxLayerOrigin, kMaxLayerOrigin),
                           std::clamp(at.y, -kMaxLayerOrigin, kMaxLayerOrigin), at.width, at.height});
  }
  Layer& layer = *built;
  apply_common_properties(layer, record, context);
  import_vector_blocks(layer, record, decoded, context);
  apply_raster_mask(layer, record, decoded);
  layer.unknown_psd_blocks() = std::move(record.blocks);
  import_placed_layer(layer, record);
  store_text_metadata(layer, record, text_raster);
  switch (settle_text_place(layer, record)) {
    case TextPlaceRead::as_stored:
      break;
    case TextPlaceRead::held_within_range:
      ++counts.text_places_moved;
      break;
    case TextPlaceRead::damaged:
      warn_damaged_text_transform(context.warnings, layer.name());
      break;
  }
  return DecodedLayer{std::move(layer), static_cast<std::int32_t>(record.section_divider)};
}

// The bytes of a layer just built from its record that the document keeps: its pixels and
// its raster mask.
std::uint64_t built_layer_bytes(const Layer& layer) {
  return layer.pixels().byte_size() + (layer.mask() ? layer.mask()->pixels.byte_size() : 0);
}

// Decodes records [begin, end) and builds their layers into `decoded`. Each layer that carries
// the mark of the engine's drawing takes it (its record's pixels cut to what the mark keeps),
// and what each layer keeps is charged as it is: what the plan charged changes where a mark
// was not taken, a text's raster was replaced, or a plane did not decode.
void decode_batch(std::vector<LayerRecord>& records, const std::vector<RecordChannelPlan>& plans,
                  std::size_t begin, std::size_t end, const LayerInfoContext& context, DecodeCounts& counts,
                  std::vector<DecodedLayer>& decoded) {
  const std::size_t count = end - begin;
  // A shape drawn from its data is decoded without its stored pixels (its masks alone); its
  // bounds are the record's again for the layer.
  std::vector<Rect> stored_bounds(count);
  for (std::size_t i = 0; i < count; ++i) {
    LayerRecord& record = records[begin + i];
    stored_bounds[i] = record.bounds;
    if (record.pixels_drawn_from_vector_data) record.bounds = Rect{};
  }
  std::vector<DecodedRecordPixels> planes =
      decode_records(std::span<const LayerRecord>(records).subspan(begin, count),
                     std::span<const RecordChannelPlan>(plans).subspan(begin, count), context);
  for (std::size_t i = 0; i < count; ++i) records[begin + i].bounds = stored_bounds[i];

  const std::size_t first = decoded.size();
  std::vector<Layer*> marked;
  for (std::size_t i = 0; i < count; ++i) {
    decoded.push_back(decode_layer(records[begin + i], std::move(planes[i]), context, counts));
    records[begin + i] = LayerRecord{};
    Layer& layer = decoded.back().layer;
    if (layer.vector_shape() && vector_lock_reason(layer).empty() && carries_engine_drawing_mark(layer)) {
      marked.push_back(&layer);
    }
  }
  planes.clear();
  take_marked_engine_drawings(marked, Rect::from_size(context.width, context.height));
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint64_t charged = plans[begin + i].kept;
    const std::uint64_t kept = built_layer_bytes(decoded[first + i].layer);
    if (kept > charged) {
      context.budget->charge(kept - charged);
    } else {
      context.budget->release(charged - kept);
    }
  }
}

}  // namespace

std::vector<Layer> read_layer_info_records(BigEndianReader& reader,
                                           const LayerInfoContext& context, bool& merged_alpha) {
  merged_alpha = false;
  const auto declared = static_cast<std::int16_t>(reader.read_u16());
  merged_alpha = declared < 0;
  const std::size_t count =
      static_cast<std::size_t>(declared < 0 ? -std::int32_t{declared} : std::int32_t{declared});
  if (count == 0) {
    return {};
  }
  reader.require(count * kMinLayerRecordSize);

  std::vector<LayerRecord> records;
  records.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    records.push_back(read_layer_record(reader, context.psb, context.converter));
    records.back().pixels_drawn_from_vector_data =
        record_pixels_drawn_from_vector_data(records.back(), context);
  }

  // What the records declare must fit the budget before any of it is decoded: what their
  // layers keep together, and what decoding each needs beside it. Each sum is below 2^40 and
  // there are fewer than 2^16 records, so the total cannot wrap.
  std::uint64_t declared_kept = 0;
  for (const LayerRecord& record : records) {
    const DeclaredRecordBytes bytes = declared_record_bytes(record, context);
    declared_kept += bytes.kept;
    context.budget->require_work(bytes.work);
  }
  context.budget->require(declared_kept);

  // Nor may they declare planes that the channel data after them could never fill: a small
  // file that claims large layers is refused here rather than opened at their size.
  std::uint64_t least_stored = 0;
  for (const LayerRecord& record : records) {
    least_stored += least_stored_record_bytes(record, context);
  }
  if (least_stored > reader.remaining()) {
    throw std::runtime_error("PSD layer channel data cannot fill the layers: their sizes need at least " +
                             std::to_string(least_stored) + " bytes, " +
                             std::to_string(reader.remaining()) + " are left");
  }

  // Walking the channel data checks every length and charges the budget in file order, so
  // a read fails the same way whatever decodes first.
  std::vector<RecordChannelPlan> plans;
  plans.reserve(count);
  for (const LayerRecord& record : records) {
    plans.push_back(plan_record_channels(reader, record, context));
  }

  // The records are decoded a batch at a time, in file order: each batch's layers are built
  // and their marks taken before the next is decoded, so the planes that live only until then
  // (marked shapes' records, mask planes decoded to be dropped) take at most a batch's worth of
  // memory beside what the document keeps.
  const std::uint64_t batch_work = std::min(context.budget->work_allowance(), kDecodeBatchWork);
  DecodeCounts counts;
  std::vector<DecodedLayer> decoded;
  decoded.reserve(count);
  for (std::size_t begin = 0; begin < count;) {
    std::size_t end = begin + 1;
    std::uint64_t work = plans[begin].work;
    while (end < count && work + plans[end].work <= batch_work) work += plans[end++].work;
    decode_batch(records, plans, begin, end, context, counts, decoded);
    begin = end;
  }

  warn_unrendered_color_balance(context.warnings, counts.unrendered_color_balance);
  warn_text_places_moved(context.warnings, counts.text_places_moved);
  bool damaged_groups = false;
  std::vector<Layer> layers = build_group_hierarchy(std::move(decoded), &damaged_groups);
  if (damaged_groups) warn_damaged_groups(context.warnings);
  return layers;
}

}  // namespace kestro::psd
