// Filter-mask replacement and record authoring for the filter-effects blocks.
#include "psd/smart_objects/filter_effects_edit.h"

#include <exception>
#include <limits>
#include <memory>
#include <stdexcept>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/big_endian_writer.h"
#include "psd/codec/packbits.h"
#include "psd/smart_objects/detail/filter_effects_records.h"
#include "psd/smart_objects/filter_effects_block.h"

namespace kestro::psd {

namespace {

// Replaces the mask section of an existing record, or builds a complete new record from pixels and
// a mask. Replacement finds the one record with the id, keeps its bytes up to the end of the
// channel data, appends a newly encoded section and parses the result again before storing it.
// Dropping the block's kept payload comes last and makes the serializer use the records. Authoring
// writes the same body layout from scratch and returns the record without touching a store. Both
// share the rectangle and PackBits encoders, whose output must satisfy the record parser.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
// The entry table holds two more entries than this count, so an authored record has 26.
constexpr std::uint32_t kAuthoredChannelCount = 24;

// The format stores right and bottom edges as i32. With x 2147483600 and width 100 the right edge
// would exceed 2147483647 and is refused.
bool fits_int32_edges(const Rect& rect) {
  return std::int64_t{rect.x} + rect.width <= kInt32Max && std::int64_t{rect.y} + rect.height <= kInt32Max;
}

// Applies the reader's own limits, so that what is written can be parsed again. 300000 x 300
// passes the side limit but is refused for its 90000000 pixels.
bool usable_rect(const Rect& rect) {
  return !rect.empty() && rect.width <= kMaxFilterEffectsSide && rect.height <= kMaxFilterEffectsSide &&
         fits_int32_edges(rect) &&
         std::uint64_t(rect.width) * std::uint64_t(rect.height) <= kMaxFilterMaskPixels;
}

// Presence depends on the pixels alone; bounds or an outside value without pixels do not count as
// a mask.
bool has_mask(const SmartFilterStack& mask) { return !mask.mask.empty(); }

// The mask value at document position (x, y).
std::uint8_t mask_at(const SmartFilterStack& mask, std::int64_t x, std::int64_t y) {
  const Rect& b = mask.mask_bounds;
  const std::int64_t mx = x - b.x;
  const std::int64_t my = y - b.y;
  // The bounds give the position and the pixel buffer the extent. With bounds at (10, 5), document
  // position (12, 6) reads column 2 of row 1.
  if (has_mask(mask) && mx >= 0 && my >= 0 && mx < mask.mask.width() && my < mask.mask.height()) {
    return mask.mask.data()[std::size_t(my) * std::size_t(mask.mask.width()) + std::size_t(mx)];
  }
  // The white extension wins over the stored outside value.
  return mask.mask_extend_with_white ? 255 : mask.mask_outside_value;
}

// Inverse of the rectangle reader: {20, 10, 200, 100} is written as 10, 20, 110, 220. The sums are
// 32-bit, so callers must have checked the edges first.
void write_rect(BigEndianWriter& writer, const Rect& rect) {
  write_i32(writer, rect.y);
  write_i32(writer, rect.x);
  write_i32(writer, rect.y + rect.height);
  write_i32(writer, rect.x + rect.width);
}

// u16 1, one u32 byte count per row, the PackBits rows of a width x height plane.
std::vector<std::uint8_t> packbits_plane(const std::vector<std::uint8_t>& plane, std::size_t width,
                                         std::size_t height) {
  std::vector<std::vector<std::uint8_t>> rows;
  rows.reserve(height);
  for (std::size_t y = 0; y < height; ++y) {
    // Rows are packed separately and held back, because all byte counts precede the first row in
    // the output.
    rows.push_back(encode_packbits_row(std::span<const std::uint8_t>(plane).subspan(y * width, width)));
  }
  BigEndianWriter writer;
  writer.write_u16(1);
  for (const auto& row : rows) {
    writer.write_u32(static_cast<std::uint32_t>(row.size()));
  }
  for (const auto& row : rows) {
    writer.write_bytes(row);
  }
  return std::move(writer.bytes());
}

// The mask section of a record body for the stack's mask: nothing without mask pixels.
std::vector<std::uint8_t> encode_filter_mask_tail(const SmartFilterStack& mask) {
  // An empty tail makes the body end after the channel data, which the parser accepts as a record
  // without a mask section.
  if (!has_mask(mask)) {
    return {};
  }
  const Rect& bounds = mask.mask_bounds;
  if (!fits_int32_edges(bounds)) {
    throw std::runtime_error("PSD filter mask bounds overflow");
  }
  const std::span<const std::uint8_t> pixels = mask.mask.data();
  // The bounds supply the row width, so they must match the pixel buffer; valid_mask has to pass
  // before this runs.
  const std::vector<std::uint8_t> data = packbits_plane({pixels.begin(), pixels.end()},
                                                        std::size_t(bounds.width), std::size_t(bounds.height));
  BigEndianWriter writer;
  writer.write_u8(1);
  write_rect(writer, bounds);
  writer.write_u64(data.size());
  writer.write_bytes(data);
  return std::move(writer.bytes());
}

bool valid_mask(const SmartFilterStack& mask) {
  // No pixels is a valid request: it removes the mask section.
  if (!has_mask(mask)) {
    return true;
  }
  const Rect& b = mask.mask_bounds;
  return mask.mask.format() == PixelFormat::gray8() && usable_rect(b) && b.width == mask.mask.width() &&
         b.height == mask.mask.height() &&
         mask.mask.data().size() == std::size_t(b.width) * std::size_t(b.height);
}

bool same_mask(const SmartFilterEffectsRecord& record, const SmartFilterStack& mask) {
  // A mask that was not decoded never compares equal, so it is replaced instead of being taken as
  // up to date.
  if (!record.mask_decoded || !record.mask || !record.mask->pixels) {
    return false;
  }
  const std::span<const std::uint8_t> pixels = mask.mask.data();
  return record.mask->bounds == mask.mask_bounds &&
         std::equal(record.mask->pixels->begin(), record.mask->pixels->end(), pixels.begin(), pixels.end());
}

}  // namespace

bool replace_filter_effects_mask(SmartFilterEffectsStore& store, std::string_view uuid,
                                 const SmartFilterStack& mask) {
  // All checks up to the try block leave the store untouched.
  if (uuid.empty() || !valid_mask(mask)) {
    return false;
  }
  for (const SmartFilterEffectsBlock& block : store.blocks) {
    // One unreadable block is enough to refuse. Opaque blocks carry no records, so the id might
    // also occur in one of them without being counted below.
    if (block.opaque || (block.key != "FEid" && block.key != "FXid") || block.version < 1 ||
        block.version > 3) {
      return false;
    }
  }
  SmartFilterEffectsBlock* owner = nullptr;
  std::size_t index = 0;
  std::size_t matches = 0;
  for (SmartFilterEffectsBlock& block : store.blocks) {
    for (std::size_t i = 0; i < block.records.size(); ++i) {
      if (block.records[i].uuid == uuid) {
        owner = &block;
        index = i;
        ++matches;
      }
    }
  }
  // The count spans all blocks, unlike the `uuid_unique` flag, which covers a single block.
  if (matches != 1) {
    return false;
  }
  const SmartFilterEffectsRecord& record = owner->records[index];
  // The record must agree with its owner, because the new bytes are parsed with the owner's key,
  // version and length form.
  if (!record.fully_parsed || !record.uuid_unique || raw_filter_effects_record_body(record).empty() ||
      record.block_key != owner->key || record.block_version != owner->version ||
      record.block_long_length != owner->long_length) {
    return false;
  }
  // Nothing would change, so the kept payload survives and the block is still written byte for
  // byte.
  if ((!has_mask(mask) && !record.has_mask_section) || (has_mask(mask) && same_mask(record, mask))) {
    return true;
  }
  try {
    // A rehearsal: once the payload is dropped, every record of the block must serialize. One that
    // cannot raises here, before anything is changed.
    for (const SmartFilterEffectsRecord& other : owner->records) {
      serialize_filter_effects_record_body(other);
    }
    // Serializing puts a changed id into the bytes, so the checks that follow see the current id
    // and offsets start at 0.
    auto body = std::make_shared<const std::vector<std::uint8_t>>(serialize_filter_effects_record_body(record));
    const SmartFilterEffectsRecord current = parse_filter_effects_record(*owner, body, 0, body->size());
    if (!current.fully_parsed || current.uuid != uuid || current.version != 1) {
      return false;
    }
    // Everything up to the end of the channel data block stays; the mask section is new.
    BigEndianReader reader(*body);
    const std::span<const std::uint8_t> id = reader.read_span(reader.read_u8());
    if (std::string_view(reinterpret_cast<const char*>(id.data()), id.size()) != uuid ||
        reader.read_u32() != 1) {
      return false;
    }
    // The position now marks the end of the channel data. With a 36-byte id and 1000 bytes of
    // channel data, 1 + 36 + 4 + 8 + 1000 = 1049 bytes are kept.
    reader.skip(static_cast<std::size_t>(reader.read_u64()));
    auto replaced = std::make_shared<std::vector<std::uint8_t>>(
        body->begin(), body->begin() + static_cast<std::ptrdiff_t>(reader.position()));
    const std::vector<std::uint8_t> tail = encode_filter_mask_tail(mask);
    replaced->insert(replaced->end(), tail.begin(), tail.end());
    std::shared_ptr<const std::vector<std::uint8_t>> source = replaced;
    // Parsing the finished bytes proves that they decode to the requested mask and also fills the
    // fields of the new record.
    SmartFilterEffectsRecord updated = parse_filter_effects_record(*owner, source, 0, source->size());
    if (!updated.fully_parsed || updated.uuid != uuid || updated.has_mask_section != has_mask(mask) ||
        (has_mask(mask) && !same_mask(updated, mask))) {
      return false;
    }
    // The record parser does not determine this; the count of one match above does.
    updated.uuid_unique = true;
    owner->records[index] = std::move(updated);
    // Without this the serializer would return the old payload and the new mask would be lost.
    owner->raw.reset();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

std::optional<SmartFilterEffectsRecord> author_filter_effects_record(std::string_view uuid,
                                                                     Rect bounds,
                                                                     const PixelBuffer& pixels,
                                                                     Rect pixels_rect,
                                                                     const SmartFilterStack& mask) {
  const PixelFormat format = pixels.format();
  // The id must fit its one-byte length. The mask's bounds may lie anywhere, since the mask is
  // resampled over `bounds` below.
  if (uuid.empty() || uuid.size() > 255 || !usable_rect(bounds) || pixels.empty() ||
      format.depth != BitDepth::u8 || (format.channels != 3 && format.channels != 4) ||
      pixels_rect.width != pixels.width() || pixels_rect.height != pixels.height() ||
      (has_mask(mask) && (mask.mask.format() != PixelFormat::gray8() ||
                          mask.mask.width() != mask.mask_bounds.width ||
                          mask.mask.height() != mask.mask_bounds.height))) {
    return std::nullopt;
  }
  const std::size_t width = std::size_t(bounds.width);
  const std::size_t height = std::size_t(bounds.height);
  const std::size_t channels = format.channels;
  const std::span<const std::uint8_t> source = pixels.data();
  // Zero is what remains where `bounds` reaches beyond the supplied pixels, in the fourth plane as
  // well.
  std::vector<std::vector<std::uint8_t>> planes(4, std::vector<std::uint8_t>(width * height, 0));
  std::vector<std::uint8_t> mask_plane(width * height);
  for (std::size_t y = 0; y < height; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      const std::int64_t dx = std::int64_t(bounds.x) + std::int64_t(x);
      const std::int64_t dy = std::int64_t(bounds.y) + std::int64_t(y);
      const std::int64_t px = dx - pixels_rect.x;
      const std::int64_t py = dy - pixels_rect.y;
      const std::size_t at = y * width + x;
      if (px >= 0 && py >= 0 && px < pixels.width() && py < pixels.height()) {
        const std::uint8_t* pixel = source.data() + (std::size_t(py) * std::size_t(pixels.width()) + std::size_t(px)) * channels;
        planes[0][at] = pixel[0];
        planes[1][at] = pixel[1];
        planes[2][at] = pixel[2];
        // Three-channel input has no fourth value, so covered pixels get 255.
        planes[3][at] = channels == 4 ? pixel[3] : 255;
      }
      // Filled for every position, even without mask pixels, so an authored record always carries
      // a mask section over the full `bounds`.
      mask_plane[at] = mask_at(mask, dx, dy);
    }
  }

  BigEndianWriter data;
  write_rect(data, bounds);
  // The parser treats only depth 8 as fully parsed.
  data.write_u32(8);
  data.write_u32(kAuthoredChannelCount);
  for (std::uint32_t entry = 0; entry < kAuthoredChannelCount + 2; ++entry) {
    // Entries 0, 1 and 2 take the first three planes and entry 25, the last, takes the fourth.
    // Entries 3 to 24 are written as flag 0 with no data.
    const int plane = entry < 3 ? int(entry) : (entry == kAuthoredChannelCount + 1 ? 3 : -1);
    if (plane < 0) {
      data.write_u32(0);
      continue;
    }
    const std::vector<std::uint8_t> encoded = packbits_plane(planes[std::size_t(plane)], width, height);
    data.write_u32(1);
    data.write_u64(encoded.size());
    data.write_bytes(encoded);
  }
  const std::vector<std::uint8_t> mask_data = packbits_plane(mask_plane, width, height);

  BigEndianWriter body;
  body.write_u8(static_cast<std::uint8_t>(uuid.size()));
  body.write_bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(uuid.data()), uuid.size()));
  body.write_u32(1);
  // The length precedes the channel data, which is why that data was completed in its own writer
  // first.
  body.write_u64(data.bytes().size());
  body.write_bytes(data.bytes());
  body.write_u8(1);
  write_rect(body, bounds);
  body.write_u64(mask_data.size());
  body.write_bytes(mask_data);

  // The fields are set by hand to match the bytes just written; a change to the layout above must
  // be repeated here.
  SmartFilterEffectsRecord record;
  record.block_key = "FEid";
  record.block_version = 3;
  record.block_long_length = false;
  record.uuid = std::string(uuid);
  // Equal ids let the serializer return the body unchanged.
  record.raw_uuid = record.uuid;
  record.version = 1;
  record.raw = std::make_shared<const std::vector<std::uint8_t>>(std::move(body.bytes()));
  record.body_offset = 0;
  record.body_length = record.raw->size();
  record.bounds = bounds;
  record.depth = 8;
  record.channel_count = kAuthoredChannelCount;
  record.has_image = true;
  record.has_mask_section = true;
  record.mask_decoded = true;
  // The plane is moved only now, after it has been encoded.
  record.mask = SmartFilterEffectsMask{bounds, std::make_shared<const std::vector<std::uint8_t>>(std::move(mask_plane))};
  record.fully_parsed = true;
  // No store is consulted here, so the caller has to make sure that the id is not already in use.
  record.uuid_unique = true;
  return record;
}

}  // namespace kestro::psd
