// Reading the items of a linked-layer block into smart-object sources.
#include <exception>
#include <memory>
#include <new>
#include <stdexcept>

#include "psd/codec/descriptor_reader.h"
#include "psd/codec/psd_strings.h"
#include "psd/smart_objects/detail/linked_layer_items.h"
#include "psd/smart_objects/linked_layer_block.h"

namespace kestro::psd {

namespace {

// Both callers of the item readers catch std::exception and answer with nothing, so this text does
// not reach the user of the block functions.
[[noreturn]] void fail(const char* what) {
  throw std::runtime_error(std::string("Invalid PSD linked-layer item: ") + what);
}

// Bytes from the position to the end of the body; 0 once the fields read ran past it.
std::uint64_t left_in_body(const BigEndianReader& reader, const LinkedItemHead& head) {
  // The comparison comes first because the positions are unsigned: at 120 with the body ending at
  // 100, a plain subtraction would wrap to a huge count and let further reads through.
  return reader.position() < head.body_end() ? head.body_end() - reader.position() : 0;
}

// A missing key or a value of another kind gives an empty string, so a link without one of its
// paths is still read.
std::string text_item(const DescriptorObject& object, std::string_view key) {
  const DescriptorValue* value = descriptor_value(object, key);
  return value != nullptr && value->kind == kDescriptorText ? value->text : std::string();
}

std::int32_t descriptor_version_of(const DescriptorObject& link) {
  // NaN fails both comparisons and so gives 2 as well; converting it, or a number out of range,
  // would be undefined behaviour.
  const double value = descriptor_number(link, "descVersion", 2.0);
  // A value outside the 32-bit range keeps the default instead of converting.
  return value > -2147483649.0 && value < 2147483648.0 ? static_cast<std::int32_t>(value) : 2;
}

// The link descriptor of an external item and, from version 4, its date and file size.
// The paths are kept as text; nothing follows them.
void read_external_fields(BigEndianReader& reader, const LinkedItemHead& head,
                          std::uint32_t version, SmartObjectSource& source) {
  if (left_in_body(reader, head) < 4) return;
  // Read only to reach the descriptor behind it; new_external_item writes 16 here.
  reader.read_u32();
  const DescriptorObject link = read_descriptor(reader);
  source.descriptor_version = descriptor_version_of(link);
  source.full_path = text_item(link, "fullPath");
  source.original_path = text_item(link, "originalPath");
  source.relative_path = text_item(link, "relPath");
  if (version < 4) return;
  // The date takes 16 bytes: 4 for the year, one each for month, day, hour and minute, and 8 for
  // the seconds. With fewer left, the date fields keep their defaults.
  if (left_in_body(reader, head) >= 16) {
    source.year = static_cast<std::int32_t>(reader.read_u32());
    source.month = reader.read_u8();
    source.day = reader.read_u8();
    source.hour = reader.read_u8();
    source.minute = reader.read_u8();
    source.seconds = read_f64(reader);
  }
  if (left_in_body(reader, head) >= 8) source.file_size = reader.read_u64();
}

SmartObjectSource read_item(BigEndianReader& reader, std::span<const std::uint8_t> payload) {
  SmartObjectSource source;
  source.created_in_memory = false;
  std::uint32_t version = 0;
  const LinkedItemHead head = read_linked_item_head(reader, source, version);

  if (source.kind == 0) {
    // Two comparisons instead of a sum, since data_at + data_length could overflow. With the data
    // at 40 and the body ending at 100, a length of 60 passes and 61 fails.
    if (head.data_at > head.body_end() || head.data_length > head.body_end() - head.data_at) {
      fail("embedded data runs past the item");
    }
    source.data = std::make_shared<const std::vector<std::uint8_t>>(
        reader.read_bytes(static_cast<std::size_t>(head.data_length)));
  } else if (source.kind == 1) {
    read_external_fields(reader, head, version, source);
  }
  // Each trailing field needs both its version and enough bytes left in the body, so an item cut
  // short keeps the defaults instead of reading into the next one.
  if (version >= 5 && left_in_body(reader, head) >= 4) {
    source.child_document_id = read_descriptor_unicode_string(reader);
  }
  if (version >= 6 && left_in_body(reader, head) >= 8) source.modification_time = read_f64(reader);
  if (version >= 7 && left_in_body(reader, head) >= 1) source.locked = reader.read_u8() != 0;

  // Fields this reader does not know, such as those of versions above 7, are passed over here but
  // stay in raw_record.
  reader.skip(static_cast<std::size_t>(left_in_body(reader, head)));
  // A body of 13 bytes has 3 bytes of padding, one of 16 has none. The padding of the last item
  // may be missing, hence the limit to what remains.
  const std::uint64_t padding = (4 - head.body_length % 4) % 4;
  reader.skip(static_cast<std::size_t>(std::min<std::uint64_t>(padding, reader.remaining())));
  // The record runs from the length field through the padding, so that the writer can copy it out
  // unchanged.
  const std::span<const std::uint8_t> record = payload.subspan(
      static_cast<std::size_t>(head.start), static_cast<std::size_t>(reader.position() - head.start));
  source.raw_record = std::make_shared<const std::vector<std::uint8_t>>(record.begin(), record.end());
  return source;
}

}  // namespace

// The reader must stand on the item's length field. The writer runs this on a stored record too,
// and relies on the noted positions to replace the data in place.
LinkedItemHead read_linked_item_head(BigEndianReader& reader, SmartObjectSource& source,
                                     std::uint32_t& version) {
  LinkedItemHead head;
  head.start = reader.position();
  head.body_length = reader.read_u64();
  // Checked before anything else is read, so that a damaged length cannot lead to positions
  // outside the payload.
  if (head.body_length > reader.remaining()) fail("its length runs past the block");
  const std::string type = key_string(read_signature(reader));
  if (type == "liFD") {
    source.kind = 0;
  } else if (type == "liFE") {
    source.kind = 1;
  } else if (type == "liFA") {
    source.kind = 2;
  } else {
    fail("unknown item type");
  }
  version = reader.read_u32();
  if (version < 1 || version > 32) fail("unsupported item version");
  source.uuid = read_pascal_string(reader, 1);
  source.file_name = read_descriptor_unicode_string(reader);
  source.file_type = key_string(read_signature(reader));
  source.file_creator = key_string(read_signature(reader));
  head.data_length_at = reader.position();
  head.data_length = reader.read_u64();
  // A nonzero flag puts a number and a descriptor before the data. Their values are dropped; they
  // are read just to find where the data starts.
  if (reader.read_u8() != 0) {
    reader.read_u32();
    read_descriptor(reader);
  }
  head.data_at = reader.position();
  return head;
}

// Payload: items one after the other to its end, each an 8-byte body length, the body and
// zero bytes to a multiple of 4 of that length.
std::optional<std::vector<SmartObjectSource>> parse_linked_layer_block(
    std::span<const std::uint8_t> payload) {
  try {
    BigEndianReader reader(payload);
    std::vector<SmartObjectSource> sources;
    // An item needs at least its 8-byte length. One to seven bytes left over make the whole
    // payload malformed, while an empty payload gives an empty list.
    while (reader.remaining() >= 8) {
      sources.push_back(read_item(reader, payload));
    }
    if (reader.remaining() != 0) return std::nullopt;
    return sources;
  } catch (const std::bad_alloc&) {
    // Running out of memory says nothing about the payload, so it must not be reported as bad
    // data.
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kestro::psd
