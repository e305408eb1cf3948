// Reading and writing 'FEid'/'FXid' blocks and their records.
#include "psd/smart_objects/filter_effects_block.h"

#include <algorithm>
#include <limits>
#include <map>
#include <stdexcept>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/packbits.h"
#include "psd/smart_objects/detail/filter_effects_records.h"

namespace kestro::psd {

namespace {

// Turns a block payload into records and back. The payload walk checks the version, steps over
// length-prefixed bodies and hands each one to the record parser, which passes a mask section on
// to the mask decoder. Records do not copy their bytes: each keeps a shared pointer to the payload
// with an offset and a length. A failed walk gives an opaque block without records, while a record
// that fails inside its own body leaves its neighbours usable. Writing returns the kept payload as
// long as there is one, so an edit must drop that payload before changed records can reach the
// output.
constexpr std::uint64_t kToEndOfRaw = std::numeric_limits<std::uint64_t>::max();
// Bounds the channel count a record may declare. It is tested before 2 is added to the count,
// because that 32-bit sum would wrap for counts near the maximum.
constexpr std::uint32_t kMaxChannels = 64;

bool is_filter_effects_key(std::string_view key) { return key == "FEid" || key == "FXid"; }

// Rectangle (top, left, bottom, right) to {x, y, width, height}, differences in 64 bits.
struct RectRead {
  Rect rect;
  // Stays false for an empty, inverted or oversized rectangle; `rect` is then left at its default
  // and must not be used.
  bool valid = false;
};

RectRead read_rect(BigEndianReader& reader) {
  const std::int64_t top = read_i32(reader);
  const std::int64_t left = read_i32(reader);
  const std::int64_t bottom = read_i32(reader);
  const std::int64_t right = read_i32(reader);
  // Edges of -2000000000 and 2000000000 differ by 4000000000, which a 32-bit subtraction could not
  // hold. In the normal case top 10, left 20, bottom 110, right 220 gives {20, 10, 200, 100}.
  const std::int64_t width = right - left;
  const std::int64_t height = bottom - top;
  RectRead result;
  result.valid = width >= 1 && width <= kMaxFilterEffectsSide && height >= 1 &&
                 height <= kMaxFilterEffectsSide;
  if (result.valid) {
    result.rect = {static_cast<std::int32_t>(left), static_cast<std::int32_t>(top),
                   static_cast<std::int32_t>(width), static_cast<std::int32_t>(height)};
  }
  return result;
}

// True when a u64 at `offset` of the payload is non-zero and fits in the bytes after it.
bool plausible_length_at(std::span<const std::uint8_t> payload, std::uint64_t offset) {
  // The offset is compared first so that the subtraction cannot wrap below zero; callers may pass
  // a position beyond the end.
  if (offset > payload.size() || payload.size() - offset < 8) {
    return false;
  }
  BigEndianReader reader(payload.subspan(static_cast<std::size_t>(offset)));
  const std::uint64_t length = reader.read_u64();
  // Zero is refused because padding bytes would otherwise pass for the length of an empty record.
  return length != 0 && length <= reader.remaining();
}

// Drops records gathered before the fault but keeps `raw`, from which the block is written back.
SmartFilterEffectsBlock opaque(SmartFilterEffectsBlock block) {
  block.opaque = true;
  block.records.clear();
  return block;
}

}  // namespace

// Record body:
//   u8 n, n bytes id; u32 record version 1; u64 D; D bytes channel data block; then an
//   optional mask section.
// Channel data block:
//   i32 top, left, bottom, right; u32 depth; u32 channel count N; N + 2 entries of u32 flag
//   (1: u64 length and that many bytes follow).
// Mask section:
//   u8 flag; with 1: i32 top, left, bottom, right, u64 M, M bytes of mask data.
SmartFilterEffectsRecord parse_filter_effects_record(const SmartFilterEffectsBlock& block,
                                                     std::shared_ptr<const std::vector<std::uint8_t>> source,
                                                     std::uint64_t offset, std::uint64_t length) {
  // The block's key, version and length form are copied first, so even a record that fails at once
  // knows where it came from. Fields are then filled as the parse advances, and an early return
  // keeps what was read so far.
  SmartFilterEffectsRecord record;
  record.block_key = block.key;
  record.block_version = block.version;
  record.block_long_length = block.long_length;
  record.raw = source;
  record.body_offset = offset;
  record.body_length = length;
  // Written as a subtraction after the offset check, since offset + length could overflow.
  if (!source || offset > source->size() || length > source->size() - offset) {
    return record;
  }
  const std::span<const std::uint8_t> body(source->data() + offset, static_cast<std::size_t>(length));
  try {
    BigEndianReader reader(body);
    const std::span<const std::uint8_t> id = reader.read_span(reader.read_u8());
    record.uuid.assign(id.begin(), id.end());
    // Remembers the id as stored in the bytes. A later change of `uuid` alone is recognised by
    // comparing the two when the record is serialized.
    record.raw_uuid = record.uuid;
    if (reader.remaining() < 4) {
      return record;
    }
    record.version = reader.read_u32();
    if (record.version != 1 || reader.remaining() < 8) {
      return record;
    }
    const std::uint64_t data_length = reader.read_u64();
    if (data_length > reader.remaining()) {
      return record;
    }
    // A separate reader confines the channel entries to their declared D bytes, so a wrong channel
    // length cannot run into the mask section.
    BigEndianReader data(reader.read_span(static_cast<std::size_t>(data_length)));
    // 24 bytes cover the rectangle (16), the depth (4) and the channel count (4).
    if (data.remaining() < 24) {
      return record;
    }
    const RectRead rect = read_rect(data);
    record.depth = data.read_u32();
    record.channel_count = data.read_u32();
    // The limit on the count stands before the size test, which relies on it for count + 2. Four
    // bytes per entry is the least the table can take, when every flag is 0.
    if (!rect.valid || record.channel_count > kMaxChannels ||
        data.remaining() < 4ULL * (record.channel_count + 2)) {
      return record;
    }
    for (std::uint32_t i = 0; i < record.channel_count + 2; ++i) {
      const std::uint32_t flag = data.read_u32();
      if (flag == 0) {
        continue;
      }
      if (flag != 1 || data.remaining() < 8) {
        return record;
      }
      const std::uint64_t channel_length = data.read_u64();
      if (channel_length > data.remaining()) {
        return record;
      }
      data.skip(static_cast<std::size_t>(channel_length));
    }
    // Leftover bytes mean the table was not understood, so the image is not reported as present.
    if (data.remaining() != 0) {
      return record;
    }
    record.bounds = rect.rect;
    record.has_image = true;
    // Other depths keep their bounds and image flag but do not count as fully parsed, which also
    // keeps the mask replacement code away from them.
    if (record.depth != 8) {
      return record;
    }
    // A body that ends right after the channel data is complete; the mask section is optional.
    if (reader.remaining() == 0) {
      record.fully_parsed = true;
      return record;
    }
    const std::uint8_t mask_flag = reader.read_u8();
    if (mask_flag == 0) {
      // With flag 0 the flag must be the last byte of the body.
      record.fully_parsed = reader.remaining() == 0;
      return record;
    }
    record.has_mask_section = true;
    if (mask_flag != 1 || reader.remaining() < 24) {
      return record;
    }
    const RectRead mask_rect = read_rect(reader);
    const std::uint64_t mask_length = reader.read_u64();
    // The mask data must fill the rest of the body exactly; both missing and trailing bytes leave
    // the record not fully parsed.
    if (!mask_rect.valid || mask_length != reader.remaining()) {
      return record;
    }
    record.fully_parsed = decode_filter_mask(reader.read_span(static_cast<std::size_t>(mask_length)),
                                             mask_rect.rect, record);
  } catch (const std::runtime_error&) {
    record.fully_parsed = false;
  }
  return record;
}

bool decode_filter_mask(std::span<const std::uint8_t> data, const Rect& bounds,
                        SmartFilterEffectsRecord& record) {
  // Negative sides become 0 and fail the pixel test below. That test comes before any allocation
  // and allows at most 67108864 pixels, for example 8192 x 8192.
  const std::uint64_t width = static_cast<std::uint64_t>(std::max(bounds.width, 0));
  const std::uint64_t height = static_cast<std::uint64_t>(std::max(bounds.height, 0));
  const std::uint64_t pixels = width * height;
  if (pixels < 1 || pixels > kMaxFilterMaskPixels || data.size() <= 1) {
    return false;
  }
  try {
    BigEndianReader reader(data);
    const std::uint16_t compression = reader.read_u16();
    auto plane = std::make_shared<std::vector<std::uint8_t>>();
    if (compression == 1) {
      if (reader.remaining() < 4 * height) {
        return false;
      }
      std::vector<std::uint32_t> counts(static_cast<std::size_t>(height));
      for (std::uint32_t& count : counts) {
        count = reader.read_u32();
      }
      // The first reservation is capped because the pixel count comes from the declared rectangle
      // and not from data already seen; larger planes grow as rows decode.
      plane->reserve(static_cast<std::size_t>(std::min<std::uint64_t>(pixels, 65536)));
      for (const std::uint32_t count : counts) {
        if (count > reader.remaining()) {
          return false;
        }
        std::size_t consumed = 0;
        const std::span<const std::uint8_t> packed = reader.read_span(count);
        const std::vector<std::uint8_t> row = decode_packbits(packed, static_cast<std::size_t>(width), &consumed);
        // Each row must use up exactly its counted bytes, otherwise the row counts and the packed
        // data disagree.
        if (consumed != packed.size()) {
          return false;
        }
        plane->insert(plane->end(), row.begin(), row.end());
      }
      // Both the input and the output must come out even: no bytes after the last row, and width x
      // height pixels in total.
      if (reader.remaining() != 0 || plane->size() != pixels) {
        return false;
      }
    } else if (compression == 0) {
      if (reader.remaining() != pixels) {
        return false;
      }
      const std::span<const std::uint8_t> raw = reader.read_span(static_cast<std::size_t>(pixels));
      plane->assign(raw.begin(), raw.end());
    } else {
      return false;
    }
    record.mask = SmartFilterEffectsMask{bounds, std::move(plane)};
    record.mask_decoded = true;
    return true;
  } catch (const std::runtime_error&) {
    return false;
  }
}

SmartFilterEffectsBlock parse_filter_effects_block(std::string key,
                                                   std::shared_ptr<const std::vector<std::uint8_t>> payload,
                                                   bool long_length, std::size_t ordinal) {
  SmartFilterEffectsBlock block;
  block.key = std::move(key);
  block.long_length = long_length;
  block.ordinal = static_cast<std::int64_t>(ordinal);
  // Value for blocks that turn opaque before their version could be read.
  block.version = 3;
  block.raw = payload;
  if (!payload || !is_filter_effects_key(block.key)) {
    return opaque(std::move(block));
  }
  const std::span<const std::uint8_t> bytes(*payload);
  try {
    BigEndianReader reader(bytes);
    block.version = reader.read_u32();
    if (block.version < 1 || block.version > 3) {
      return opaque(std::move(block));
    }
    while (reader.remaining() > 0) {
      if (reader.remaining() < 8) {
        // Up to 3 zero bytes of final padding.
        const auto rest = bytes.subspan(static_cast<std::size_t>(reader.position()));
        // Reached after a record that ended on a 4-byte boundary, or directly after the version.
        if (rest.size() < 4 && std::all_of(rest.begin(), rest.end(), [](std::uint8_t b) { return b == 0; })) {
          break;
        }
        return opaque(std::move(block));
      }
      const std::uint64_t length = reader.read_u64();
      if (length > reader.remaining()) {
        return opaque(std::move(block));
      }
      // The version has to be read by now, because the record copies it from the block. The walk
      // advances by the declared length whatever the record parser made of the body.
      block.records.push_back(parse_filter_effects_record(block, payload, reader.position(), length));
      reader.skip(static_cast<std::size_t>(length));
      const std::uint64_t position = reader.position();
      // Distance to the next multiple of 4 from the payload start: position 33 gives 3, position
      // 36 gives 0.
      const std::uint64_t pad = (4 - position % 4) % 4;
      if (pad == 0 || reader.remaining() == 0) {
        continue;
      }
      // Writers differ on whether records are padded to 4 bytes; the bytes that follow
      // decide, and an ambiguous layout is not guessed at.
      const auto rest = bytes.subspan(static_cast<std::size_t>(position));
      const bool zeros = rest.size() >= pad &&
                         std::all_of(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(pad),
                                     [](std::uint8_t b) { return b == 0; });
      // `a` is the unpadded reading, `b` the padded one and `c` padding that ends the payload.
      // Take position 33, pad 3 and a next length of 40. If padded, the u64 at 33 covers the zeros
      // and the top of the length, giving 0, so only `b` holds. If unpadded, `a` reads 40, while
      // the u64 at 36 is at least 40 x 2^24 and fails in any smaller payload.
      const bool a = plausible_length_at(bytes, position);
      const bool b = zeros && plausible_length_at(bytes, position + pad);
      const bool c = zeros && rest.size() == pad;
      if ((a && b) || (!a && !b && !c)) {
        return opaque(std::move(block));
      }
      if (b || c) {
        reader.skip(static_cast<std::size_t>(pad));
      }
    }
  } catch (const std::runtime_error&) {
    return opaque(std::move(block));
  }
  std::map<std::string, std::size_t> counts;
  for (const SmartFilterEffectsRecord& record : block.records) {
    ++counts[record.uuid];
  }
  for (SmartFilterEffectsRecord& record : block.records) {
    // Uniqueness is judged within this block alone, and a record without an id is never unique.
    // Callers that work on a whole store have to compare across blocks themselves.
    record.uuid_unique = !record.uuid.empty() && counts[record.uuid] == 1;
  }
  return block;
}

SmartFilterEffectsBlock parse_filter_effects_block(std::string_view key,
                                                   std::span<const std::uint8_t> payload,
                                                   bool long_length, std::size_t ordinal) {
  // Copies the bytes, since the records need a buffer that outlives the caller's span.
  return parse_filter_effects_block(std::string(key),
                                    std::make_shared<const std::vector<std::uint8_t>>(payload.begin(), payload.end()),
                                    long_length, ordinal);
}

std::span<const std::uint8_t> raw_filter_effects_record_body(const SmartFilterEffectsRecord& record) {
  if (!record.raw || record.body_offset > record.raw->size()) {
    return {};
  }
  const std::uint64_t available = record.raw->size() - record.body_offset;
  // The maximum u64 value stands for everything from the offset to the end: 10 raw bytes with
  // offset 4 give 6.
  const std::uint64_t length = record.body_length == kToEndOfRaw ? available : record.body_length;
  if (length > available) {
    return {};
  }
  return {record.raw->data() + record.body_offset, static_cast<std::size_t>(length)};
}

std::vector<std::uint8_t> serialize_filter_effects_record_body(const SmartFilterEffectsRecord& record) {
  const std::span<const std::uint8_t> body = raw_filter_effects_record_body(record);
  // An empty span is acceptable only for a record whose length really is 0; otherwise it signals a
  // range that does not fit.
  if (!record.raw || (body.empty() && record.body_length != 0)) {
    throw std::runtime_error("PSD filter-effects record has no raw body");
  }
  if (record.uuid == record.raw_uuid) {
    return {body.begin(), body.end()};
  }
  const std::size_t old_length = record.raw_uuid.size();
  // The id length is stored in one byte, hence the limit of 255. The remaining tests make sure the
  // old id lies where the copy below will cut it out.
  if (record.uuid.size() > 255 || old_length > 255 || body.empty() || body[0] != old_length ||
      body.size() <= old_length) {
    throw std::runtime_error("PSD filter-effects record cannot be rekeyed safely");
  }
  if (!std::equal(record.raw_uuid.begin(), record.raw_uuid.end(), body.begin() + 1)) {
    throw std::runtime_error("PSD filter-effects record id does not match its raw body");
  }
  std::vector<std::uint8_t> out;
  out.reserve(body.size() - old_length + record.uuid.size());
  out.push_back(static_cast<std::uint8_t>(record.uuid.size()));
  out.insert(out.end(), record.uuid.begin(), record.uuid.end());
  // Everything after the old id is carried over unchanged. Replacing a 2-byte id by a 4-byte one
  // turns a 30-byte body into 1 + 4 + 27 = 32 bytes.
  out.insert(out.end(), body.begin() + static_cast<std::ptrdiff_t>(old_length + 1), body.end());
  return out;
}

// Payload: u32 version 1..3; per record u64 length, the body, zero padding to a multiple of
// 4 from the payload start.
std::vector<std::uint8_t> serialize_filter_effects_block(const SmartFilterEffectsBlock& block) {
  // Takes precedence over the records, so changes to them have no effect on the output until `raw`
  // is reset.
  if (block.raw) {
    return *block.raw;
  }
  if (block.opaque || !is_filter_effects_key(block.key) || block.version < 1 || block.version > 3) {
    throw std::runtime_error("PSD filter-effects block cannot be regenerated");
  }
  BigEndianWriter writer;
  writer.write_u32(block.version);
  for (const SmartFilterEffectsRecord& record : block.records) {
    const std::vector<std::uint8_t> body = serialize_filter_effects_record_body(record);
    writer.write_u64(body.size());
    writer.write_bytes(body);
    // The version and length fields take 12 bytes, so counting from the start of the output aligns
    // each following record as the reader expects.
    while (writer.bytes().size() % 4 != 0) {
      writer.write_u8(0);
    }
  }
  return std::move(writer.bytes());
}

}  // namespace kestro::psd
