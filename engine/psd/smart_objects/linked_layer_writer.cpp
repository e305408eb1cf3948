// Writing a linked-layer block: kept items byte for byte, embedded files normalised where
// their composite rows had to be made even, new items in the version-7 form.
#include <algorithm>
#include <exception>
#include <new>
#include <optional>

#include "psd/codec/big_endian_writer.h"
#include "psd/codec/descriptor_writer.h"
#include "psd/codec/even_composite_rows.h"
#include "psd/codec/psd_strings.h"
#include "psd/smart_objects/detail/linked_layer_items.h"
#include "psd/smart_objects/detail/smart_filter_descriptors.h"
#include "psd/smart_objects/linked_layer_block.h"

namespace kestro::psd {

namespace {

using Bytes = std::vector<std::uint8_t>;

// A view, not a copy: the text has to outlive the span.
std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The first four characters, padded with spaces.
void write_code(BigEndianWriter& out, const std::string& text) {
  // The field is always four bytes wide, as the reader expects: "abcde" becomes "abcd", "ab" gets
  // two spaces and an empty text gives four.
  std::string code = text.substr(0, std::min<std::size_t>(text.size(), 4));
  code.resize(4, ' ');
  out.write_bytes(bytes_of(code));
}

// An item: the body's length, the body, zero bytes to a multiple of 4.
void append_item(Bytes& out, const Bytes& body) {
  // The length counts the body without its padding. A body of 13 bytes states 13 and takes 8 + 13
  // = 21 bytes, filled up to 24.
  BigEndianWriter item;
  item.write_u64(body.size());
  item.write_bytes(body);
  while (item.bytes().size() % 4 != 0) item.write_u8(0);
  out.insert(out.end(), item.bytes().begin(), item.bytes().end());
}

// Stops before the creator, which the two kinds write differently. Stating version 7 obliges both
// callers to end the body with the child document id, the modification time and the lock flag.
void write_head(BigEndianWriter& body, const char* type, const SmartObjectSource& source) {
  body.write_bytes(bytes_of(type));
  body.write_u32(7);
  write_pascal_string(body, source.uuid, 1);
  write_descriptor_unicode_string(body, source.file_name);
  write_code(body, source.file_type);
}

// Null data gives an item with length 0 and no bytes. The three closing fields are written as
// empty or zero, not taken from the source.
Bytes new_embedded_item(const SmartObjectSource& source, const Bytes* data) {
  BigEndianWriter body;
  write_head(body, "liFD", source);
  write_code(body, source.file_creator);
  body.write_u64(data != nullptr ? data->size() : 0);
  // No descriptor precedes the data, so the reader takes the next byte as the first of the file.
  body.write_u8(0);
  if (data != nullptr) body.write_bytes(*data);
  body.write_u32(0);  // child document id: an empty string
  write_f64(body, 0.0);
  body.write_u8(0);
  return std::move(body.bytes());
}

DescriptorValue text(std::string_view value) { return descriptor_text_value(value); }

Bytes new_external_item(const SmartObjectSource& source) {
  BigEndianWriter body;
  write_head(body, "liFE", source);
  body.write_u32(0);  // creator
  // No embedded bytes, then the flag that announces a descriptor. The reader consumes the number
  // and the open_file descriptor as part of the head.
  body.write_u64(0);
  body.write_u8(1);

  DescriptorObject comp = descriptor_object_of_class("null");
  add_smart_filter_value(comp, "compID", true, descriptor_long_value(-1));
  add_smart_filter_value(comp, "originalCompID", true, descriptor_long_value(-1));
  DescriptorObject open_file = descriptor_object_of_class("null");
  add_smart_filter_value(open_file, "compInfo", true, descriptor_object_value(std::move(comp)));
  body.write_u32(16);
  write_descriptor(body, open_file);

  DescriptorObject link = descriptor_object_of_class("ExternalFileLink", true);
  // These keys must match the ones read_external_fields looks up. The third argument marks a long
  // key, which is why the four-character "Nm  " passes false.
  add_smart_filter_value(link, "descVersion", true, descriptor_long_value(source.descriptor_version));
  add_smart_filter_value(link, "Nm  ", false, text(source.file_name));
  add_smart_filter_value(link, "fullPath", true, text(source.full_path));
  add_smart_filter_value(link, "originalPath", true, text(source.original_path));
  add_smart_filter_value(link, "relPath", true, text(source.relative_path));
  body.write_u32(16);
  write_descriptor(body, link);

  // From here the order and widths mirror the reader: 16 bytes of date, 8 of file size, then the
  // fields of versions 5, 6 and 7. The cast keeps the bits of a negative year, and the reader
  // casts them back.
  body.write_u32(static_cast<std::uint32_t>(source.year));
  body.write_u8(source.month);
  body.write_u8(source.day);
  body.write_u8(source.hour);
  body.write_u8(source.minute);
  write_f64(body, source.seconds);
  body.write_u64(source.file_size);
  write_descriptor_unicode_string(body, source.child_document_id);
  write_f64(body, source.modification_time);
  body.write_u8(source.locked ? 1 : 0);
  return std::move(body.bytes());
}

// A stored embedded item with other file bytes: every byte of the record but the data and
// the two lengths stays as read. Nothing when the record is not such an item.
std::optional<Bytes> rebuilt_embedded_record(const Bytes& record, const Bytes& data) {
  try {
    // The record is read as a block of its own, so the positions in head count from its first byte
    // and can index it directly.
    BigEndianReader reader(record);
    SmartObjectSource scratch;
    std::uint32_t version = 0;
    const LinkedItemHead head = read_linked_item_head(reader, scratch, version);
    if (scratch.kind != 0 || head.data_at > head.body_end() ||
        head.data_length > head.body_end() - head.data_at) {
      return std::nullopt;
    }
    const auto at = [&](std::uint64_t position) {
      return record.begin() + static_cast<std::ptrdiff_t>(position);
    };
    BigEndianWriter item;
    // Only the data changes the length: a body of 100 bytes whose data goes from 40 to 46 becomes
    // 106. The check above keeps the subtraction from wrapping.
    item.write_u64(head.body_length - head.data_length + data.size());
    // Copying starts at 8, behind the old body length, and stops before the old data length; the
    // next copy resumes 8 bytes later with the flag and any descriptor.
    item.bytes().insert(item.bytes().end(), at(8), at(head.data_length_at));
    item.write_u64(data.size());
    item.bytes().insert(item.bytes().end(), at(head.data_length_at + 8), at(head.data_at));
    item.write_bytes(data);
    // The copy ends with the body and leaves the old padding behind, because the new length may
    // need another amount: 8 + 106 = 114 bytes are filled up to 116.
    item.bytes().insert(item.bytes().end(), at(head.data_at + head.data_length),
                        at(head.body_end()));
    while (item.bytes().size() % 4 != 0) item.write_u8(0);
    return std::move(item.bytes());
  } catch (const std::bad_alloc&) {
    throw;
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// An item counts as stored only with its read bytes present and the in-memory flag clear;
// otherwise it is written as new.
bool stored(const SmartObjectSource& source) {
  return source.raw_record && !source.created_in_memory;
}

// A new item of the source's kind; an alias has no new form and is left out.
void append_new_item(Bytes& out, const SmartObjectSource& source, const Bytes* normalized) {
  // Normalised bytes take precedence over the source's own data, so that the rows made even are
  // what gets written.
  if (source.kind == 0) {
    append_item(out, new_embedded_item(source, normalized != nullptr ? normalized
                                                                      : source.data.get()));
  } else if (source.kind == 1) {
    append_item(out, new_external_item(source));
  }
}

}  // namespace

std::vector<std::uint8_t> serialize_linked_layer_block(const SmartObjectLinkBlock& block) {
  // The first pass decides whether anything differs from the bytes read and keeps each normalised
  // file under its source's index, so the second pass need not compute it again.
  bool rebuild = false;
  std::vector<std::optional<Bytes>> normalized(block.sources.size());
  for (std::size_t i = 0; i < block.sources.size(); ++i) {
    const SmartObjectSource& source = block.sources[i];
    rebuild = rebuild || !stored(source);
    if (source.kind == 0 && source.data) {
      normalized[i] = even_composite_rows_normalized(*source.data);
      rebuild = rebuild || normalized[i].has_value();
    }
  }
  // One new source or one normalised file is enough to rule out the shortcut. Without a raw
  // payload the items are put together one by one, even if none changed.
  if (!rebuild && block.raw_payload) return *block.raw_payload;

  Bytes out;
  for (std::size_t i = 0; i < block.sources.size(); ++i) {
    const SmartObjectSource& source = block.sources[i];
    const Bytes* fixed = normalized[i] ? &*normalized[i] : nullptr;
    if (stored(source)) {
      if (fixed == nullptr) {
        out.insert(out.end(), source.raw_record->begin(), source.raw_record->end());
        continue;
      }
      // When the record cannot be rebuilt, control falls through to append_new_item, which writes
      // the fixed bytes as a new item.
      if (std::optional<Bytes> record = rebuilt_embedded_record(*source.raw_record, *fixed)) {
        out.insert(out.end(), record->begin(), record->end());
        continue;
      }
    }
    append_new_item(out, source, fixed);
  }
  return out;
}

}  // namespace kestro::psd
