// Reading and writing the document's linked-file blocks.
#include <gtest/gtest.h>

#include "psd/codec/big_endian_writer.h"
#include "psd/codec/descriptor_writer.h"
#include "psd/codec/psd_strings.h"
#include "psd/smart_objects/linked_layer_block.h"
#include "psd/smart_objects/sold_payloads.h"

namespace kestro::psd::test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the characters alone, with no length and no terminator, so a caller that needs a length
// writes it first, as the id does below.
void write_text(BigEndianWriter& out, const std::string& text) {
  for (char c : text) out.write_u8(std::uint8_t(c));
}

// One item: u64 body length, the body, zero bytes to a multiple of 4.
Bytes framed(const Bytes& body) {
  // The stored length counts the body alone, not the padding. The length field takes 8 bytes, so
  // the padding depends on the body: a 45-byte body makes 53 bytes and gets 3 zeros.
  BigEndianWriter out;
  out.write_u64(body.size());
  out.write_bytes(body);
  while (out.bytes().size() % 4 != 0) out.write_u8(0);
  return out.bytes();
}

// The id's length is a single byte, so an id passed here must not exceed 255 characters. The data
// bytes count up from 0, which makes a shifted read show.
Bytes embedded_body(std::uint32_t version, const std::string& id, std::size_t data_size) {
  BigEndianWriter body;
  write_text(body, "liFD");
  body.write_u32(version);
  body.write_u8(std::uint8_t(id.size()));
  write_text(body, id);
  write_descriptor_unicode_string(body, "a.png");
  write_text(body, "png 8BIM");
  body.write_u64(data_size);
  body.write_u8(0);
  for (std::size_t i = 0; i < data_size; ++i) body.write_u8(std::uint8_t(i));
  return body.bytes();
}

// The date and file size go in whatever the version is. A version 3 body therefore still has these
// trailing bytes, and the parser has to accept the item without taking a year from them.
Bytes external_body(std::uint32_t version, const std::string& path) {
  BigEndianWriter body;
  write_text(body, "liFE");
  body.write_u32(version);
  body.write_u8(1);
  write_text(body, "e");
  write_descriptor_unicode_string(body, "b.psd");
  write_text(body, "8BPS8BIM");
  body.write_u64(0);
  body.write_u8(0);
  body.write_u32(16);
  DescriptorObject link = descriptor_object_of_class("ExternalFileLink", true);
  add_smart_filter_value(link, "descVersion", true, descriptor_long_value(2));
  add_smart_filter_value(link, "fullPath", true, descriptor_text_value(path));
  add_smart_filter_value(link, "relPath", true, descriptor_text_value("../x"));
  write_descriptor(body, link);
  body.write_u32(2024);
  for (std::uint8_t b : {1, 2, 3, 4}) body.write_u8(b);
  write_f64(body, 5.5);
  body.write_u64(12345);
  return body.bytes();
}

TEST(LinkedLayerBlock, ItemsReadAndAnUnchangedBlockWritesBackByteForByte) {
  const Bytes first = framed(embedded_body(2, "id-1", 10));
  const Bytes second = framed(external_body(4, "/etc/passwd"));
  // Items follow one another with no count in front, so the parser finds the second one only
  // through the first one's length and padding.
  Bytes payload = first;
  payload.insert(payload.end(), second.begin(), second.end());

  const auto sources = parse_linked_layer_block(payload);
  ASSERT_TRUE(sources);
  ASSERT_EQ(sources->size(), 2u);
  const SmartObjectSource& embedded = (*sources)[0];
  EXPECT_EQ(embedded.kind, 0);
  EXPECT_EQ(embedded.uuid, "id-1");
  EXPECT_EQ(embedded.file_name, "a.png");
  EXPECT_EQ(embedded.file_type, "png ");
  EXPECT_EQ(embedded.data->size(), 10u);
  // The raw record is the whole frame, with its length field and padding, so records can be joined
  // again without any reframing.
  EXPECT_EQ(*embedded.raw_record, first);
  EXPECT_FALSE(embedded.created_in_memory);
  // A path from the file is text: kept as read, never looked at.
  const SmartObjectSource& external = (*sources)[1];
  EXPECT_EQ(external.kind, 1);
  EXPECT_EQ(external.full_path, "/etc/passwd");
  EXPECT_EQ(external.relative_path, "../x");
  EXPECT_EQ(external.year, 2024);
  EXPECT_EQ(external.seconds, 5.5);
  EXPECT_EQ(external.file_size, 12345u);

  SmartObjectLinkBlock block;
  block.sources = *sources;
  block.raw_payload = std::make_shared<const Bytes>(payload);
  EXPECT_EQ(serialize_linked_layer_block(block), payload);
  // With the stored payload gone, the same bytes have to come from the sources themselves.
  block.raw_payload.reset();
  EXPECT_EQ(serialize_linked_layer_block(block), payload);

  // Version 3 external items carry no date.
  const auto old = parse_linked_layer_block(framed(external_body(3, "p")));
  ASSERT_TRUE(old);
  EXPECT_EQ((*old)[0].full_path, "p");
  EXPECT_EQ((*old)[0].year, 0);
}

TEST(LinkedLayerBlock, MalformedPayloadsFailAsAWhole) {
  // An empty payload is a valid block with no items, unlike five bytes, which are too few for the
  // 8-byte length.
  EXPECT_EQ(parse_linked_layer_block({})->size(), 0u);
  EXPECT_FALSE(parse_linked_layer_block(Bytes(5, 0)));
  Bytes bad_version = framed(embedded_body(33, "x", 1));
  EXPECT_FALSE(parse_linked_layer_block(bad_version));
  Bytes bad_type = framed(embedded_body(2, "x", 1));
  // Index 8 is the first byte after the length field, so "liFD" becomes "XiFD" while the frame
  // stays intact.
  bad_type[8] = 'X';
  EXPECT_FALSE(parse_linked_layer_block(bad_type));
  // Data longer than the item.
  Bytes body = embedded_body(2, "x", 4);
  // The frame is built after the cut, so its own length is right. What fails is the data length
  // inside: it says 4 where 2 bytes are left.
  body.resize(body.size() - 2);
  EXPECT_FALSE(parse_linked_layer_block(framed(body)));
  Bytes stray = framed(embedded_body(2, "x", 4));
  // The item in front is good, but the leftover bytes cannot hold another length, and that fails
  // the whole block.
  stray.insert(stray.end(), 5, 0);
  EXPECT_FALSE(parse_linked_layer_block(stray));
  const Bytes good = framed(embedded_body(2, "x", 4));
  // Starts at 1 because an empty payload parses. Stops at four bytes short because padding is at
  // most 3 bytes, so each cut tried here loses part of the body.
  for (std::size_t size = 1; size + 3 < good.size(); ++size) {  // padding may run short
    EXPECT_FALSE(parse_linked_layer_block(Bytes(good.begin(), good.begin() + std::ptrdiff_t(size))))
        << size;
  }
}

TEST(LinkedLayerBlock, SourcesMadeInMemoryBecomeVersion7Items) {
  const Bytes stored = framed(embedded_body(2, "id-1", 3));
  SmartObjectLinkBlock block;
  block.sources = *parse_linked_layer_block(stored);
  // The stored payload covers the first source alone. Once another is added, the serializer must
  // not return it as it is.
  block.raw_payload = std::make_shared<const Bytes>(stored);
  SmartObjectSource added;
  // One length byte holds at most 255, so the id is cut from 300 characters to 255, and a
  // two-character type is filled up with spaces.
  added.uuid = std::string(300, 'u');
  added.file_name = "new.psd";
  added.file_type = "ab";
  added.data = std::make_shared<const Bytes>(Bytes{7, 7, 7, 7, 7});
  block.sources.push_back(added);

  const Bytes written = serialize_linked_layer_block(block);
  // The item that came from a file keeps its own bytes and version; the new one is appended after
  // it.
  ASSERT_EQ(Bytes(written.begin(), written.begin() + std::ptrdiff_t(stored.size())), stored);
  EXPECT_EQ(written.size() % 4, 0u);
  const auto reread = parse_linked_layer_block(written);
  ASSERT_TRUE(reread);
  ASSERT_EQ(reread->size(), 2u);
  const SmartObjectSource& item = (*reread)[1];
  EXPECT_EQ(item.uuid, std::string(255, 'u'));
  EXPECT_EQ(item.file_type, "ab  ");
  EXPECT_EQ(*item.data, *added.data);
  EXPECT_EQ(item.file_name, "new.psd");
}

}  // namespace
}  // namespace kestro::psd::test
