// Decoding the channel data of one layer record into its pixels and masks.
#include <algorithm>
#include <stdexcept>

#include "psd/channel_data.h"
#include "psd/detail/layer_info.h"
#include "psd/header.h"

namespace kestro::psd {

namespace {

// Tells only whether the record lists the id; a channel listed with length 0 counts too, unlike in
// has_stored_channel.
bool has_channel(const LayerRecord& record, std::int16_t id) {
  return std::any_of(record.channels.begin(), record.channels.end(),
                     [id](const LayerChannelInfo& channel) { return channel.id == id; });
}

bool has_color_channel(const LayerRecord& record, std::uint16_t color_mode) {
  return std::any_of(record.channels.begin(), record.channels.end(),
                     [color_mode](const LayerChannelInfo& channel) {
                       // The sign test must come first: cast to unsigned, the transparency id -1
                       // would turn into 65535 and be looked up as a colour channel.
                       return channel.id >= 0 &&
                              is_source_color_channel(static_cast<std::uint16_t>(channel.id),
                                                      color_mode);
                     });
}

// A negative side counts as 0, so an inverted rectangle is empty. Both sides are widened before
// the product: 70000 x 70000 is 4,900,000,000, which 32 bits cannot hold.
std::uint64_t area(const Rect& rect) {
  return std::uint64_t(std::max(rect.width, 0)) * std::uint64_t(std::max(rect.height, 0));
}

// Builds a mask that takes over the decoded bytes without copying them. The caller passes only
// rectangles with a non-zero area.
LayerMask mask_from_plane(std::vector<std::uint8_t>&& plane, const Rect& rect,
                          std::uint8_t default_color, bool disabled) {
  LayerMask mask;
  mask.bounds = rect;
  mask.pixels = PixelBuffer(rect.width, rect.height, PixelFormat::gray8());
  // The buffer's bytes must match its bounds: a short plane is filled up with zeros and a long one
  // is cut before the swap.
  plane.resize(area(rect));
  mask.pixels.mutable_bytes().swap(plane);
  mask.default_color = default_color;
  mask.disabled = disabled;
  return mask;
}

// Where a decoded channel goes.
enum class Target { none, user_mask, real_mask, color, alpha };

// Three channels are used only when the record lists colour but no transparency. Decoding and
// declared_record_bytes both ask here, so that the size declared and the size allocated agree.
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

}  // namespace

// Adds up the bytes the decoded record will hold, without reading any channel data. A 100 x 50
// layer with transparency and a 20 x 10 user mask gives 100 * 50 * 4 + 200 = 20200. The terms
// mirror the charges in decode_record_channels, so the two must be changed together.
std::uint64_t declared_record_bytes(const LayerRecord& record, const LayerInfoContext& context) {
  std::uint64_t bytes = area(record.bounds) * record_format(record, context.color_mode).channels;
  if (record.mask && has_stored_channel(record, -2)) {
    bytes += area(record.mask->rect);
  }
  if (record.mask && record.mask->real_mask && has_stored_channel(record, -3)) {
    bytes += area(record.mask->real_mask->rect);
  }
  return bytes;
}

// Reads the channels in the record's order, each from its own slice of the reader. RGB and alpha
// samples go straight into the interleaved pixels, while CMYK and gray planes are held back and
// converted after the loop. Invalid lengths throw; a channel whose data fails to decode is given
// up alone.
DecodedRecordPixels decode_record_channels(BigEndianReader& reader, const LayerRecord& record,
                                           const LayerInfoContext& context) {
  // The context must carry a budget, since the pointer is followed unchecked. Below, charge is
  // called for bytes that stay in the result and require for working planes, both before the
  // memory is allocated.
  ReadBudget& budget = *context.budget;
  const int width = record.bounds.width;
  const int height = record.bounds.height;
  const std::uint64_t pixel_count = area(record.bounds);
  const bool cmyk = is_cmyk_color_mode(context.color_mode);
  const bool gray = is_grayscale_color_mode(context.color_mode);

  // When this holds, record_format has chosen four channels, which the fixed stride of 4 in the
  // alpha writes relies on.
  const bool has_alpha = has_channel(record, -1);
  const PixelFormat format = record_format(record, context.color_mode);
  budget.charge(pixel_count * format.channels);
  DecodedRecordPixels result;
  result.pixels = PixelBuffer(width, height, format);
  std::uint8_t* pixels = result.pixels.mutable_bytes().data();
  if (has_alpha) {
    // A transparency channel that then fails to decode leaves the layer opaque.
    for (std::uint64_t i = 0; i < pixel_count; ++i) {
      pixels[i * 4 + 3] = 255;
    }
  }

  std::vector<std::vector<std::uint8_t>> cmyk_planes;
  if (cmyk && pixel_count > 0) {
    // The four ink planes exist only until the conversion at the end. An ink that is missing or
    // not decoded leaves its plane at 0.
    budget.require(pixel_count * 4);
    cmyk_planes.assign(4, std::vector<std::uint8_t>(pixel_count, 0));
  }
  std::vector<std::uint8_t> gray_plane;

  const std::uint64_t sample_bytes = context.depth / 8;
  for (const LayerChannelInfo& channel : record.channels) {
    if (channel.length == 0) {
      continue;
    }
    // A channel that has data starts with a two-byte compression code, so a length of 1 cannot be
    // valid. Refusing it also keeps the later length - 2 from wrapping around.
    if (channel.length == 1) {
      throw std::runtime_error("Invalid PSD layer channel length");
    }
    if (channel.length > reader.remaining()) {
      throw std::runtime_error("PSD layer channel data is truncated");
    }
    // Taking the whole slice moves the outer reader to the next channel at once. Skipping this
    // channel or failing to decode it therefore cannot shift the ones that follow.
    BigEndianReader data(reader.read_span(static_cast<std::size_t>(channel.length)));
    const std::uint16_t compression = data.read_u16();

    Target target = Target::none;
    Rect plane = record.bounds;
    // The real mask is tested before the general compression test because without a decodable one
    // there is no rectangle to measure by; such a channel also escapes the size check below.
    if (channel.id == -3) {
      if (record.mask && record.mask->real_mask && compression < 4) {
        target = Target::real_mask;
        plane = record.mask->real_mask->rect;
      }
    } else if (compression >= 4) {
      target = Target::none;
    } else if (channel.id == -2) {
      if (record.mask) {
        target = Target::user_mask;
        plane = record.mask->rect;
      }
    } else if (channel.id == -1) {
      target = Target::alpha;
    } else if (channel.id >= 0 &&
               is_source_color_channel(static_cast<std::uint16_t>(channel.id), context.color_mode)) {
      target = Target::color;
    }

    const std::uint64_t plane_pixels = area(plane);
    // Every channel given a size above is checked, also those that are not kept.
    const bool sized = channel.id != -3 || target == Target::real_mask;
    // Only raw data has a size known beforehand. A 10 x 4 plane at 16 bits needs 80 bytes, so its
    // channel length must be at least 82 with the compression code.
    if (compression == 0 && sized && channel.length - 2 < plane_pixels * sample_bytes) {
      throw std::runtime_error("PSD layer channel data is truncated");
    }
    // Spot and extra channels, masks the record does not describe and unknown
    // compressions are not decoded: nothing would keep their bytes.
    if (target == Target::none || plane_pixels == 0) {
      continue;
    }

    if (target == Target::user_mask || target == Target::real_mask) {
      budget.charge(plane_pixels);
    }
    // The budget calls stay outside the try block, so that what they throw ends the decoding
    // instead of passing for a damaged channel.
    budget.require(plane_pixels * sample_bytes);
    ChannelDecodeInfo info;
    info.depth = context.depth;
    info.color_channel = target == Target::color;
    info.data_length = channel.length - 2;
    std::vector<std::uint8_t> bytes;
    try {
      bytes = read_channel_data(data, compression, plane.width, plane.height, context.psb, info,
                                context.damaged_rows);
    } catch (const std::runtime_error&) {
      // The failed channel counts with its full height, when the caller wants a count at all. Its
      // target keeps what it had before: opaque alpha, a zero ink plane or no mask.
      if (context.damaged_rows != nullptr) {
        *context.damaged_rows += static_cast<std::size_t>(plane.height);
      }
      continue;
    }

    switch (target) {
      case Target::user_mask:
        result.user_mask = mask_from_plane(std::move(bytes), plane, record.mask->default_color,
                                           record.mask->disabled);
        break;
      case Target::real_mask:
        // A real mask with too few bytes is dropped, whereas a short user mask is kept and filled
        // up with zeros.
        if (bytes.size() >= plane_pixels) {
          const LayerRecordRealMask& real = *record.mask->real_mask;
          result.real_mask = mask_from_plane(std::move(bytes), plane, real.background, real.disabled);
        }
        break;
      case Target::color: {
        const auto id = static_cast<std::size_t>(channel.id);
        if (cmyk) {
          // Only a complete plane is accepted, because the conversion reads pixel_count samples
          // from each of the four pointers.
          if (bytes.size() == pixel_count) {
            cmyk_planes[id] = std::move(bytes);
          }
        } else if (gray) {
          if (bytes.size() == pixel_count) {
            gray_plane = std::move(bytes);
          }
        } else {
          // The channel id is the offset within the pixel: with a stride of 4, green (id 1) of
          // pixel 2 lands at byte 9. A short plane fills only the leading pixels.
          const std::size_t stride = format.channels;
          const std::size_t count = std::min<std::size_t>(bytes.size(), pixel_count);
          for (std::size_t i = 0; i < count; ++i) {
            pixels[i * stride + id] = bytes[i];
          }
        }
        break;
      }
      case Target::alpha: {
        const std::size_t count = std::min<std::size_t>(bytes.size(), pixel_count);
        for (std::size_t i = 0; i < count; ++i) {
          pixels[i * 4 + 3] = bytes[i];
        }
        break;
      }
      case Target::none:
        break;
    }
  }

  // Conversion waits until here because each RGB pixel needs all four inks, and the channels may
  // come in any order.
  if (cmyk && pixel_count > 0) {
    convert_cmyk_planes_to_rgb(result.pixels, cmyk_planes[0].data(), cmyk_planes[1].data(),
                               cmyk_planes[2].data(), cmyk_planes[3].data(), pixel_count,
                               context.converter.cmyk);
  } else if (gray && pixel_count > 0 && gray_plane.size() == pixel_count) {
    convert_gray_plane_to_rgb(result.pixels, gray_plane.data(), pixel_count,
                              context.converter.gray);
  }
  return result;
}

}  // namespace kestro::psd
