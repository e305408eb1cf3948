/*
 * Builds a PSD file in memory from the inside out: each length-prefixed part is finished in a
 * writer of its own, so its size is known when the enclosing part takes it in. Channels arrive
 * already encoded, for instance by store_deflated, which compresses the plane as given and applies
 * no prediction itself.
 */
#include "psd_bench_files.h"

#include <zlib.h>

#include <utility>

#include "psd/codec/composite_image.h"
#include "psd/codec/header.h"
#include "psd/codec/sections.h"

namespace kestro::psd::bench {

void store_deflated(EncodedChannel& channel, const std::vector<std::uint8_t>& plane,
                    std::uint16_t compression) {
  // The buffer starts at zlib's worst-case size; compress2 then sets the length to the bytes
  // really used.
  uLongf length = compressBound(static_cast<uLong>(plane.size()));
  channel.data.assign(length, 0);
  compress2(channel.data.data(), &length, plane.data(), static_cast<uLong>(plane.size()), 6);
  channel.data.resize(length);
  channel.compression = compression;
}

std::vector<std::uint8_t> layered_file_of(const std::vector<EncodedLayer>& records, int width,
                                          int height, const PixelBuffer* composite) {
  const Rect canvas = Rect::from_size(width, height);
  BigEndianWriter info;
  info.write_u16(static_cast<std::uint16_t>(records.size()));
  for (const EncodedLayer& record : records) write_layer_record(info, record, true, false, 0, canvas);
  // Channel data follows all the records, in the same layer and channel order, because it is
  // matched to them by position.
  for (const EncodedLayer& record : records) {
    for (const EncodedChannel& channel : record.channels) {
      info.write_u16(channel.compression);
      info.write_bytes(channel.data);
    }
  }
  // The layer info must have an even length, so the padding byte goes in before the length is
  // taken.
  if (info.bytes().size() % 2 != 0) info.write_u8(0);
  BigEndianWriter section;
  write_length_prefixed_block(section, info.bytes());
  // An empty global layer mask block.
  section.write_u32(0);
  BigEndianWriter file;
  write_header(file, Header{false, 3, static_cast<std::uint32_t>(height),
                            static_cast<std::uint32_t>(width), 8, 3});
  // Empty colour mode data and image resources.
  file.write_u32(0);
  file.write_u32(0);
  write_length_prefixed_block(file, section.bytes());
  write_rgb8_image_data(file, composite != nullptr ? *composite : PixelBuffer(width, height, PixelFormat::rgb8()),
                        false);
  return std::move(file.bytes());
}

}  // namespace kestro::psd::bench
