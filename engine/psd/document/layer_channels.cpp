// The channel data of one layer record: walking it and charging the read's budget, then
// decoding it into the layer's pixels and masks.
#include <algorithm>
#include <cstring>
#include <optional>
#include <stdexcept>

#include "psd/codec/channel_data.h"
#include "psd/codec/channel_rows.h"
#include "psd/codec/header.h"
#include "psd/codec/stored_plane_bounds.h"
#include "psd/document/detail/layer_info.h"
#include "psd/document/engine_drawing_mark.h"

namespace kestro::psd {

namespace {

bool has_channel(const LayerRecord& record, std::int16_t id) {
  return std::any_of(record.channels.begin(), record.channels.end(),
                     [id](const LayerChannelInfo& channel) { return channel.id == id; });
}

bool has_color_channel(const LayerRecord& record, std::uint16_t color_mode) {
  return std::any_of(record.channels.begin(), record.channels.end(),
                     [color_mode](const LayerChannelInfo& channel) {
                       return channel.id >= 0 &&
                              is_source_color_channel(static_cast<std::uint16_t>(channel.id),
                                                      color_mode);
                     });
}

std::uint64_t area(const Rect& rect) {
  return std::uint64_t(std::max(rect.width, 0)) * std::uint64_t(std::max(rect.height, 0));
}

// Transparency, the two masks and the colour channels of the file's mode.
bool layer_channel_id(std::int16_t id, std::uint16_t color_mode) {
  if (id < 0) return id >= -3;
  return is_source_color_channel(static_cast<std::uint16_t>(id), color_mode);
}

// The rows of the plane a channel that cannot be used would have filled: those of the mask
// it names when the record describes that mask, else the layer's.
std::size_t lost_plane_rows(const LayerRecord& record, std::int16_t id) {
  Rect plane = record.bounds;
  if (id == -2 && record.mask) plane = record.mask->rect;
  if (id == -3 && record.mask && record.mask->real_mask) plane = record.mask->real_mask->rect;
  return area(plane) == 0 ? 0 : static_cast<std::size_t>(plane.height);
}

PixelFormat record_format(const LayerRecord& record, std::uint16_t color_mode) {
  return (has_channel(record, -1) || !has_color_channel(record, color_mode)) ? PixelFormat::rgba8()
                                                                             : PixelFormat::rgb8();
}

bool has_stored_channel(const LayerRecord& record, std::int16_t id) {
  return std::any_of(record.channels.begin(), record.channels.end(),
                     [id](const LayerChannelInfo& channel) {
                       return channel.id == id && channel.length > 0;
                     });
}

LayerMask mask_from_pixels(PixelBuffer&& pixels, const Rect& rect, std::uint8_t default_color,
                           bool disabled) {
  LayerMask mask;
  mask.bounds = rect;
  mask.pixels = std::move(pixels);
  mask.default_color = default_color;
  mask.disabled = disabled;
  return mask;
}

// A whole decoded plane (rect.width x rect.height bytes) as the user or real mask.
void set_mask(DecodedRecordPixels& result, const LayerRecord& record, const PlannedChannel& channel,
              PixelBuffer&& plane) {
  if (channel.target == ChannelTarget::user_mask) {
    result.user_mask = mask_from_pixels(std::move(plane), channel.plane, record.mask->default_color,
                                        record.mask->disabled);
  } else {
    const LayerRecordRealMask& real = *record.mask->real_mask;
    result.real_mask = mask_from_pixels(std::move(plane), channel.plane, real.background, real.disabled);
  }
}

// A plane that may have decoded short: a user mask is padded with zero bytes, a real mask
// is dropped.
void set_mask(DecodedRecordPixels& result, const LayerRecord& record, const PlannedChannel& channel,
              std::vector<std::uint8_t>&& bytes) {
  if (channel.target != ChannelTarget::user_mask && bytes.size() < area(channel.plane)) return;
  bytes.resize(area(channel.plane));
  set_mask(result, record, channel,
           PixelBuffer(channel.plane.width, channel.plane.height, PixelFormat::gray8(), std::move(bytes)));
}

// 8-bit RGB records
// =================
//
// Rows of every kept plane are decoded together, each straight from the file's bytes, and
// scattered into the rows of a layer buffer that nothing cleared before, so every byte is
// written once.

// The plane that fills pixel channel c, or null; a record listing one channel twice is
// left to the general decoder, which keeps the last plane that decodes.
struct PixelSources {
  const PlannedChannel* planes[4] = {};
  bool repeated = false;
};

PixelSources pixel_sources(const RecordChannelPlan& plan) {
  PixelSources sources;
  bool user_mask = false;
  bool real_mask = false;
  for (const PlannedChannel& channel : plan.channels) {
    const PlannedChannel** slot = nullptr;
    bool* seen = nullptr;
    switch (channel.target) {
      case ChannelTarget::color:
        slot = &sources.planes[channel.id];
        break;
      case ChannelTarget::alpha:
        slot = &sources.planes[3];
        break;
      case ChannelTarget::user_mask:
        seen = &user_mask;
        break;
      case ChannelTarget::real_mask:
        seen = &real_mask;
        break;
    }
    if ((slot != nullptr && *slot != nullptr) || (seen != nullptr && *seen)) {
      sources.repeated = true;
    }
    if (slot != nullptr) *slot = &channel;
    if (seen != nullptr) *seen = true;
  }
  return sources;
}

// Interleaves one plane row into pixel rows of `step` bytes.
void scatter(const std::uint8_t* row, std::uint8_t* pixels, std::size_t width, std::size_t step) {
  for (std::size_t x = 0; x < width; ++x) pixels[x * step] = row[x];
}

void fill_channel(std::uint8_t* pixels, std::size_t count, std::size_t step, std::uint8_t value) {
  for (std::size_t i = 0; i < count; ++i) pixels[i * step] = value;
}

PixelBuffer decode_rgb8_pixels(const LayerRecord& record, const RecordChannelPlan& plan,
                               const PixelSources& sources, bool has_alpha, bool context_psb,
                               std::size_t& damaged_rows) {
  const int width = record.bounds.width;
  const int height = record.bounds.height;
  const std::size_t step = plan.format.channels;
  const std::size_t w = std::size_t(width);
  const std::size_t h = std::size_t(height);
  if (w == 0 || h == 0) {
    return PixelBuffer(width, height, plan.format);
  }
  // A transparency channel that fails to decode leaves the layer opaque; a colour channel
  // that fails, or is missing, leaves 0.
  const std::uint8_t fallback[4] = {0, 0, 0, static_cast<std::uint8_t>(has_alpha ? 255 : 0)};
  std::unique_ptr<ChannelRowDecoder> decoders[4];
  for (std::size_t c = 0; c < step; ++c) {
    if (const PlannedChannel* plane = sources.planes[c]) {
      decoders[c] = std::make_unique<ChannelRowDecoder>(plane->compression, plane->stored, width,
                                                        height, context_psb);
      if (decoders[c]->failed()) {
        damaged_rows += h;
        decoders[c].reset();
      }
    }
  }
  PixelBuffer pixels = PixelBuffer::uninitialized(width, height, plan.format);
  bool broken[4] = {};
  const auto decode_row = [&](std::size_t c, std::size_t y) {
    std::uint8_t* out = pixels.row(int(y)).data();
    const std::uint8_t* plane_row = decoders[c] ? decoders[c]->next_row() : nullptr;
    if (plane_row != nullptr) {
      scatter(plane_row, out + c, w, step);
    } else {
      if (decoders[c] && !broken[c]) {
        broken[c] = true;
        damaged_rows += h;
      }
      fill_channel(out + c, w, step, fallback[c]);
    }
  };
  const auto finish_plane = [&](std::size_t c) {
    if (!decoders[c]) return;
    if (!broken[c] && !decoders[c]->finish()) {
      broken[c] = true;
      damaged_rows += h;
    }
    if (broken[c]) {
      // The rows before the break are dropped with the rest of the plane.
      for (std::size_t y = 0; y < h; ++y) fill_channel(pixels.row(int(y)).data() + c, w, step, fallback[c]);
    } else {
      damaged_rows += decoders[c]->damaged_rows();
    }
    decoders[c].reset();
  };
  // A ZIP plane is inflated whole into memory of its own, so the planes are taken one after
  // the other and each is let go before the next; raw and PackBits planes row by row together.
  const bool inflated_whole =
      std::any_of(sources.planes, sources.planes + step,
                  [](const PlannedChannel* plane) { return plane != nullptr && plane->compression >= 2; });
  if (inflated_whole) {
    for (std::size_t c = 0; c < step; ++c) {
      for (std::size_t y = 0; y < h; ++y) decode_row(c, y);
      finish_plane(c);
    }
  } else {
    for (std::size_t y = 0; y < h; ++y) {
      for (std::size_t c = 0; c < step; ++c) decode_row(c, y);
    }
    for (std::size_t c = 0; c < step; ++c) finish_plane(c);
  }
  return pixels;
}

// A mask plane decoded into its buffer; nothing when its data does not decode.
std::optional<PixelBuffer> decode_mask_plane(const PlannedChannel& channel, bool psb,
                                             std::size_t& damaged_rows) {
  const std::size_t h = std::size_t(channel.plane.height);
  ChannelRowDecoder decoder(channel.compression, channel.stored, channel.plane.width,
                            channel.plane.height, psb);
  std::optional<PixelBuffer> plane;
  if (!decoder.failed()) {
    plane = PixelBuffer::uninitialized(channel.plane.width, channel.plane.height, PixelFormat::gray8());
    decoder.read_rows(plane->data().data());
  }
  if (!decoder.finish()) {
    damaged_rows += h;
    return std::nullopt;
  }
  damaged_rows += decoder.damaged_rows();
  return plane;
}

DecodedRecordPixels decode_rgb8_record(const LayerRecord& record, const RecordChannelPlan& plan,
                                       const PixelSources& sources, const LayerInfoContext& context,
                                       std::size_t& damaged_rows) {
  DecodedRecordPixels result;
  result.pixels = decode_rgb8_pixels(record, plan, sources, has_channel(record, -1), context.psb,
                                     damaged_rows);
  for (const PlannedChannel& channel : plan.channels) {
    if (channel.target != ChannelTarget::user_mask && channel.target != ChannelTarget::real_mask) {
      continue;
    }
    if (std::optional<PixelBuffer> plane = decode_mask_plane(channel, context.psb, damaged_rows)) {
      set_mask(result, record, channel, std::move(*plane));
    }
  }
  return result;
}

// Other depths and colour modes
// =============================
//
// Each plane is decoded whole, reduced to 8 bits and then placed, converted from CMYK or
// Grayscale where the file is in those modes.

DecodedRecordPixels decode_planes(const LayerRecord& record, const RecordChannelPlan& plan,
                                  const LayerInfoContext& context, std::size_t& damaged_rows,
                                  int conversion_workers) {
  const std::uint64_t pixel_count = area(record.bounds);
  const bool cmyk = is_cmyk_color_mode(context.color_mode);
  const bool gray = is_grayscale_color_mode(context.color_mode);
  const bool has_alpha = has_channel(record, -1);
  const PixelFormat format = plan.format;
  DecodedRecordPixels result;
  result.pixels = PixelBuffer(record.bounds.width, record.bounds.height, format);
  std::uint8_t* pixels = result.pixels.mutable_bytes().data();
  if (has_alpha) {
    for (std::uint64_t i = 0; i < pixel_count; ++i) {
      pixels[i * 4 + 3] = 255;
    }
  }
  std::vector<std::vector<std::uint8_t>> cmyk_planes;
  if (cmyk && pixel_count > 0) {
    cmyk_planes.assign(4, std::vector<std::uint8_t>(pixel_count, 0));
  }
  std::vector<std::uint8_t> gray_plane;

  for (const PlannedChannel& channel : plan.channels) {
    ChannelDecodeInfo info;
    info.depth = context.depth;
    info.color_channel = channel.target == ChannelTarget::color;
    info.data_length = channel.stored.size();
    BigEndianReader data(channel.stored);
    std::vector<std::uint8_t> bytes;
    try {
      bytes = read_channel_data(data, channel.compression, channel.plane.width,
                                channel.plane.height, context.psb, info, &damaged_rows);
    } catch (const std::runtime_error&) {
      damaged_rows += static_cast<std::size_t>(channel.plane.height);
      continue;
    }
    switch (channel.target) {
      case ChannelTarget::user_mask:
      case ChannelTarget::real_mask:
        set_mask(result, record, channel, std::move(bytes));
        break;
      case ChannelTarget::color: {
        const auto id = static_cast<std::size_t>(channel.id);
        if (cmyk) {
          if (bytes.size() == pixel_count) cmyk_planes[id] = std::move(bytes);
        } else if (gray) {
          if (bytes.size() == pixel_count) gray_plane = std::move(bytes);
        } else {
          const std::size_t stride = format.channels;
          const std::size_t count = std::min<std::size_t>(bytes.size(), pixel_count);
          for (std::size_t i = 0; i < count; ++i) pixels[i * stride + id] = bytes[i];
        }
        break;
      }
      case ChannelTarget::alpha: {
        const std::size_t count = std::min<std::size_t>(bytes.size(), pixel_count);
        for (std::size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = bytes[i];
        break;
      }
    }
  }

  if (cmyk && pixel_count > 0) {
    convert_cmyk_planes_to_rgb_with_workers(result.pixels, cmyk_planes[0].data(),
                                            cmyk_planes[1].data(), cmyk_planes[2].data(),
                                            cmyk_planes[3].data(), pixel_count,
                                            context.converter.cmyk, conversion_workers);
  } else if (gray && pixel_count > 0 && gray_plane.size() == pixel_count) {
    convert_gray_plane_to_rgb(result.pixels, gray_plane.data(), pixel_count,
                              context.converter.gray);
  }
  return result;
}

// The rectangle of pixels the record's mark keeps, when the record carries a mark that can
// hold for its pixels: rgba8 pixels, the rectangle within the record's.
std::optional<Rect> marked_pixels(const LayerRecord& record, PixelFormat format) {
  if (record.pixels_drawn_from_vector_data || format != PixelFormat::rgba8()) return std::nullopt;
  const std::optional<Rect> kept = marked_drawing_kept(record.blocks);
  if (!kept || (!kept->empty() && intersect_rect(*kept, record.bounds) != *kept)) return std::nullopt;
  return kept;
}

// The kept bytes of a record's pixels, and whether they are those its mark keeps.
DeclaredRecordBytes declared_pixel_bytes(const LayerRecord& record, PixelFormat format) {
  DeclaredRecordBytes bytes;
  if (record.pixels_drawn_from_vector_data) return bytes;
  const std::uint64_t plane = area(record.bounds) * format.channels;
  if (const std::optional<Rect> kept = marked_pixels(record, format)) {
    // The record's pixels live until the mark is taken; the layer keeps what it names.
    bytes.marked = true;
    bytes.kept = area(*kept) * format.channels;
    bytes.work = plane;
  } else {
    bytes.kept = plane;
  }
  return bytes;
}

}  // namespace

bool mask_plane_is_dropped(const LayerRecord& record) {
  return record.mask &&
         (record.mask->from_rendering || (record.mask->real_mask && has_stored_channel(record, -3)));
}

DeclaredRecordBytes declared_record_bytes(const LayerRecord& record, const LayerInfoContext& context) {
  DeclaredRecordBytes bytes = declared_pixel_bytes(record, record_format(record, context.color_mode));
  if (record.mask && has_stored_channel(record, -2)) {
    (mask_plane_is_dropped(record) ? bytes.work : bytes.kept) += area(record.mask->rect);
  }
  if (record.mask && record.mask->real_mask && has_stored_channel(record, -3)) {
    bytes.kept += area(record.mask->real_mask->rect);
  }
  return bytes;
}

std::uint64_t least_stored_record_bytes(const LayerRecord& record,
                                        const LayerInfoContext& context) {
  const std::uint64_t sample_bytes = context.depth / 8;
  // The colour planes of the file's mode (one for Grayscale, four for CMYK) and the
  // transparency plane when the record lists one; each mask plane the record stores.
  const std::uint64_t planes =
      composite_color_channel_count(context.color_mode) + (has_channel(record, -1) ? 1 : 0);
  std::uint64_t bytes = planes * least_stored_plane_bytes(area(record.bounds) * sample_bytes);
  if (record.mask && has_stored_channel(record, -2)) {
    bytes += least_stored_plane_bytes(area(record.mask->rect) * sample_bytes);
  }
  if (record.mask && record.mask->real_mask && has_stored_channel(record, -3)) {
    bytes += least_stored_plane_bytes(area(record.mask->real_mask->rect) * sample_bytes);
  }
  return bytes;
}

RecordChannelPlan plan_record_channels(BigEndianReader& reader, const LayerRecord& record,
                                       const LayerInfoContext& context) {
  ReadBudget& budget = *context.budget;
  const std::uint64_t pixel_count = area(record.bounds);
  const bool cmyk = is_cmyk_color_mode(context.color_mode);

  RecordChannelPlan plan;
  plan.format = record_format(record, context.color_mode);
  const DeclaredRecordBytes pixels = declared_pixel_bytes(record, plan.format);
  budget.charge(pixels.kept);
  plan.kept = pixels.kept;
  plan.work = pixels.work;
  plan.marked = pixels.marked;
  // Planes decoded whole before they are placed: every plane of a file of another depth or
  // mode (the CMYK planes together), a zlib plane of any.
  const bool planes_whole = context.depth != 8 || context.color_mode != 3;
  std::uint64_t largest_plane = 0;
  if (cmyk && pixel_count > 0) plan.work += pixel_count * 4;

  const std::uint64_t sample_bytes = context.depth / 8;
  for (const LayerChannelInfo& channel : record.channels) {
    if (channel.length == 0) {
      continue;
    }
    if (channel.length == 1) {
      throw std::runtime_error("Invalid PSD layer channel length");
    }
    if (channel.length > reader.remaining()) {
      throw std::runtime_error("PSD layer channel data is truncated");
    }
    BigEndianReader data(reader.read_span(static_cast<std::size_t>(channel.length)));
    const std::uint16_t compression = data.read_u16();

    std::optional<ChannelTarget> target;
    Rect plane = record.bounds;
    if (channel.id == -3) {
      if (record.mask && record.mask->real_mask && compression < 4) {
        target = ChannelTarget::real_mask;
        plane = record.mask->real_mask->rect;
      }
    } else if (compression >= 4) {
      target.reset();
    } else if (channel.id == -2) {
      if (record.mask) {
        target = ChannelTarget::user_mask;
        plane = record.mask->rect;
      }
    } else if (channel.id == -1) {
      target = ChannelTarget::alpha;
    } else if (channel.id >= 0 &&
               is_source_color_channel(static_cast<std::uint16_t>(channel.id), context.color_mode)) {
      target = ChannelTarget::color;
    }

    const std::uint64_t plane_pixels = area(plane);
    // Every channel given a size above is checked, also those that are not kept.
    const bool sized = channel.id != -3 || target == ChannelTarget::real_mask;
    if (compression == 0 && sized && channel.length - 2 < plane_pixels * sample_bytes) {
      throw std::runtime_error("PSD layer channel data is truncated");
    }
    // A plane in an unknown compression, or under an id that names no plane of a layer in
    // the file's colour mode (a colour channel of another mode, a kind of channel that does
    // not exist), is damage: the layer lacks what it stood for, so its rows count as damaged
    // and the read says so instead of opening as if whole.
    if (compression >= 4 || !layer_channel_id(channel.id, context.color_mode)) {
      plan.damaged_rows += lost_plane_rows(record, channel.id);
    }
    // Those planes, and masks the record does not describe, are not decoded: nothing would
    // keep their bytes.
    if (!target || plane_pixels == 0) {
      continue;
    }
    if (record.pixels_drawn_from_vector_data &&
        (*target == ChannelTarget::color || *target == ChannelTarget::alpha)) {
      continue;
    }
    if (*target == ChannelTarget::user_mask && mask_plane_is_dropped(record)) {
      plan.work += plane_pixels;
    } else if (*target == ChannelTarget::user_mask || *target == ChannelTarget::real_mask) {
      budget.charge(plane_pixels);
      plan.kept += plane_pixels;
    }
    if (planes_whole || compression >= 2) largest_plane = std::max(largest_plane, plane_pixels * sample_bytes);
    plan.channels.push_back(PlannedChannel{channel.id, compression,
                                           data.read_span(static_cast<std::size_t>(data.remaining())),
                                           *target, plane});
  }
  plan.work += largest_plane;
  budget.require_work(plan.work);
  return plan;
}

DecodedRecordPixels decode_planned_record(const LayerRecord& record, const RecordChannelPlan& plan,
                                          const LayerInfoContext& context,
                                          std::size_t& damaged_rows, int conversion_workers) {
  if (context.depth == 8 && context.color_mode == 3) {
    const PixelSources sources = pixel_sources(plan);
    if (!sources.repeated) {
      return decode_rgb8_record(record, plan, sources, context, damaged_rows);
    }
  }
  return decode_planes(record, plan, context, damaged_rows, conversion_workers);
}

// One record on several threads
// =============================

struct SplitRecordDecode::Plane {
  const PlannedChannel* channel = nullptr;
  int pixel_channel = -1;  // the byte of each pixel it fills; -1 for a mask
  PixelBuffer bytes;       // gray8: the plane's rows once it decoded
  const std::uint8_t* rows = nullptr;
  bool failed = false;     // rows mode: the plane's data cannot be decoded
  std::size_t damaged_rows = 0;
};

namespace {

// Pixel bytes a row range of a record split by rows holds.
constexpr std::size_t kSplitRangeBytes = std::size_t{1} << 20;

}  // namespace

std::unique_ptr<SplitRecordDecode> SplitRecordDecode::plan(const LayerRecord& record,
                                                           const RecordChannelPlan& plan,
                                                           const LayerInfoContext& context) {
  if (context.depth != 8 || context.color_mode != 3 || record.bounds.width <= 0 ||
      record.bounds.height <= 0) {
    return nullptr;
  }
  const PixelSources sources = pixel_sources(plan);
  if (sources.repeated) return nullptr;
  std::unique_ptr<SplitRecordDecode> split(new SplitRecordDecode());
  split->record_ = &record;
  split->plan_ = &plan;
  split->psb_ = context.psb;
  // Raw and PackBits rows can be found without decoding those before them, so the record
  // is split into row ranges decoded straight into its pixels; a zlib stream is decoded
  // from its start, so a record with one is split into planes.
  split->by_rows_ = true;
  for (std::size_t c = 0; c < plan.format.channels; ++c) {
    if (sources.planes[c] != nullptr) {
      Plane plane;
      plane.channel = sources.planes[c];
      plane.pixel_channel = int(c);
      split->by_rows_ = split->by_rows_ && plane.channel->compression <= 1;
      split->planes_.push_back(std::move(plane));
    }
  }
  split->colour_planes_ = split->planes_.size();
  for (const PlannedChannel& channel : plan.channels) {
    if (channel.target == ChannelTarget::user_mask || channel.target == ChannelTarget::real_mask) {
      Plane plane;
      plane.channel = &channel;
      split->planes_.push_back(std::move(plane));
    }
  }
  const std::size_t w = std::size_t(record.bounds.width);
  const std::size_t h = std::size_t(record.bounds.height);
  if (split->by_rows_) {
    split->range_rows_ = std::max<std::size_t>(1, kSplitRangeBytes / (w * plan.format.channels));
    split->ranges_ = (h + split->range_rows_ - 1) / split->range_rows_;
    for (std::size_t p = 0; p < split->colour_planes_; ++p) {
      Plane& plane = split->planes_[p];
      const ChannelRowDecoder decoder(plane.channel->compression, plane.channel->stored,
                                      record.bounds.width, record.bounds.height, context.psb);
      plane.failed = decoder.failed();
      if (plane.failed) plane.damaged_rows = h;
    }
  }
  split->pixels_ = PixelBuffer::uninitialized(record.bounds.width, record.bounds.height, plan.format);
  split->pixel_bytes_ = split->pixels_.data().data();
  return split;
}

SplitRecordDecode::SplitRecordDecode() = default;
SplitRecordDecode::~SplitRecordDecode() = default;

std::size_t SplitRecordDecode::part_count() const {
  return by_rows_ ? ranges_ + planes_.size() - colour_planes_ : planes_.size();
}

std::uint64_t SplitRecordDecode::part_bytes(std::size_t index) const {
  if (by_rows_) {
    if (index >= ranges_) return area(planes_[colour_planes_ + index - ranges_].channel->plane);
    const std::size_t rows =
        std::min(range_rows_, std::size_t(record_->bounds.height) - index * range_rows_);
    return std::uint64_t(rows) * std::size_t(record_->bounds.width) * plan_->format.channels;
  }
  return area(planes_[index].channel->plane);
}

void SplitRecordDecode::decode_part(std::size_t index) {
  if (by_rows_) {
    if (index < ranges_) {
      decode_row_range(index);
    } else {
      decode_plane(colour_planes_ + index - ranges_);
    }
    return;
  }
  decode_plane(index);
}

void SplitRecordDecode::decode_plane(std::size_t index) {
  Plane& plane = planes_[index];
  const PlannedChannel& channel = *plane.channel;
  const std::size_t w = std::size_t(channel.plane.width);
  const std::size_t h = std::size_t(channel.plane.height);
  ChannelRowDecoder decoder(channel.compression, channel.stored, channel.plane.width,
                            channel.plane.height, psb_);
  if (plane.pixel_channel >= 0) {
    // A colour or transparency plane goes straight into its byte of every pixel; one that
    // fails anywhere is dropped whole, as the decoders above drop it.
    const std::size_t c = std::size_t(plane.pixel_channel);
    const std::size_t step = plan_->format.channels;
    std::size_t y = 0;
    for (; !decoder.failed() && y < h; ++y) {
      const std::uint8_t* row = decoder.next_row();
      if (row == nullptr) break;
      scatter(row, pixel_bytes_ + y * w * step + c, w, step);
    }
    if (y < h || !decoder.finish()) {
      for (std::size_t r = 0; r < h; ++r) fill_channel(pixel_bytes_ + r * w * step + c, w, step, fallback(c));
      plane.damaged_rows = h;
    } else {
      plane.damaged_rows = decoder.damaged_rows();
    }
    return;
  }
  // A mask into its own buffer; nothing when it fails.
  const auto drop = [&] {
    plane.bytes = PixelBuffer();
    plane.rows = nullptr;
    plane.damaged_rows = h;
  };
  if (decoder.failed()) return drop();
  plane.bytes = PixelBuffer::uninitialized(channel.plane.width, channel.plane.height, PixelFormat::gray8());
  std::uint8_t* out = plane.bytes.data().data();
  if (!decoder.read_rows(out) || !decoder.finish()) return drop();
  plane.rows = out;
  plane.damaged_rows = decoder.damaged_rows();
}

// A transparency channel that fails to decode leaves the layer opaque; a colour channel
// that fails, or is missing, leaves 0.
std::uint8_t SplitRecordDecode::fallback(std::size_t pixel_channel) const {
  return pixel_channel == 3 && has_channel(*record_, -1) ? 255 : 0;
}

void SplitRecordDecode::decode_row_range(std::size_t range) {
  const std::size_t w = std::size_t(record_->bounds.width);
  const std::size_t h = std::size_t(record_->bounds.height);
  const std::size_t step = plan_->format.channels;
  const std::size_t first = range * range_rows_;
  const std::size_t last = std::min(h, first + range_rows_);
  std::unique_ptr<ChannelRowDecoder> decoders[4];
  std::size_t damaged = 0;
  for (std::size_t p = 0; p < colour_planes_; ++p) {
    const Plane& plane = planes_[p];
    if (plane.failed) continue;
    auto decoder = std::make_unique<ChannelRowDecoder>(plane.channel->compression,
                                                       plane.channel->stored, int(w), int(h), psb_);
    decoder->skip_rows(first);
    decoders[plane.pixel_channel] = std::move(decoder);
  }
  for (std::size_t y = first; y < last; ++y) {
    std::uint8_t* out = pixel_bytes_ + y * w * step;
    for (std::size_t c = 0; c < step; ++c) {
      if (decoders[c]) {
        scatter(decoders[c]->next_row(), out + c, w, step);
      } else {
        fill_channel(out + c, w, step, fallback(c));
      }
    }
  }
  for (const auto& decoder : decoders) {
    if (decoder) damaged += decoder->damaged_rows();
  }
  range_damaged_rows_ += damaged;
}

DecodedRecordPixels SplitRecordDecode::finish(std::size_t& damaged_rows) {
  if (!by_rows_) {
    // Channels no plane fills.
    const std::size_t w = std::size_t(record_->bounds.width);
    const std::size_t h = std::size_t(record_->bounds.height);
    const std::size_t step = plan_->format.channels;
    bool filled[4] = {};
    for (std::size_t p = 0; p < colour_planes_; ++p) filled[planes_[p].pixel_channel] = true;
    for (std::size_t c = 0; c < step; ++c) {
      if (filled[c]) continue;
      for (std::size_t y = 0; y < h; ++y) fill_channel(pixel_bytes_ + y * w * step + c, w, step, fallback(c));
    }
  }
  DecodedRecordPixels result;
  result.pixels = std::move(pixels_);
  damaged_rows += range_damaged_rows_;
  for (Plane& plane : planes_) {
    damaged_rows += plane.damaged_rows;
    if (plane.pixel_channel < 0 && plane.rows != nullptr) {
      set_mask(result, *record_, *plane.channel, std::move(plane.bytes));
    }
  }
  planes_.clear();
  return result;
}

}  // namespace kestro::psd
