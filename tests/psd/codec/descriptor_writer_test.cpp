// Tests of descriptor writing: strings, identifiers, values, item order, typed items, the
// refusals, and byte-for-byte round trips of the corpus's descriptors.
#include "psd/codec/descriptor_writer.h"

#include <gtest/gtest.h>

#include "psd/codec/descriptor_reader.h"
#include "psd/corpus_files.h"
#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::bytes_of;
using test::concat;
using test::error_of;
using test::u32be;

// Captures what the writer emits and compares it with hand-built bytes, with the reader's view of
// it, or with descriptors taken from real files. Each call runs the given callback on a fresh
// BigEndianWriter and returns its bytes, so no output carries over between checks. Refusals are
// checked through the error text instead. The last test goes from file bytes to a DescriptorObject
// and back, which relies on the reader keeping item order and identifier form.
template <typename Write>
Bytes descriptor_bytes_written(Write&& write) {
  BigEndianWriter writer;
  write(writer);
  return writer.bytes();
}

TEST(DescriptorWriter, UnicodeStringsCarryOneTerminatingNul) {
  struct Case {
    std::string text;
    Bytes bytes;
  };
  // The count includes the terminating NUL, so "AB" is 3 and the empty string 1. U+1F600 takes two
  // units, giving 3. Malformed UTF-8 becomes "?" (003F): a stray FF, a lead byte whose
  // continuation is missing, which leaves the following A intact, and a cut three-byte sequence,
  // which gives one "?" rather than two. The split literals keep B and A from being read as
  // further hex digits of the escape.
  const Case cases[] = {{"AB", {0, 0, 0, 3, 0, 0x41, 0, 0x42, 0, 0}},
                        {"", {0, 0, 0, 1, 0, 0}},
                        {"\xC3\xA9", {0, 0, 0, 2, 0, 0xE9, 0, 0}},
                        {"\xF0\x9F\x98\x80", {0, 0, 0, 3, 0xD8, 0x3D, 0xDE, 0, 0, 0}},
                        {"A\xFF" "B", {0, 0, 0, 4, 0, 0x41, 0, 0x3F, 0, 0x42, 0, 0}},
                        {"\xC3" "A", {0, 0, 0, 3, 0, 0x3F, 0, 0x41, 0, 0}},
                        {"\xE2\x82", {0, 0, 0, 2, 0, 0x3F, 0, 0}}};
  for (const Case& c : cases) {
    EXPECT_EQ(descriptor_bytes_written([&](BigEndianWriter& w) { write_descriptor_unicode_string(w, c.text); }), c.bytes);
  }
}

TEST(DescriptorWriter, IdentifiersAndTheirRefusal) {
  EXPECT_EQ(descriptor_bytes_written([](BigEndianWriter& w) { write_descriptor_id(w, "Md  "); }),
            concat({u32be(0), bytes_of("Md  ")}));
  EXPECT_EQ(descriptor_bytes_written([](BigEndianWriter& w) { write_descriptor_id(w, "masterFXSwitch"); }),
            concat({u32be(14), bytes_of("masterFXSwitch")}));
  // The flag forces a real length on a four-character identifier. Without it "null" would be
  // written with length zero, and a source that used the long form would not come back unchanged.
  EXPECT_EQ(descriptor_bytes_written([](BigEndianWriter& w) { write_descriptor_id(w, "null", true); }),
            concat({u32be(4), bytes_of("null")}));
  // An empty identifier cannot be encoded, because a length of zero already means that a four-byte
  // code follows. The enum item shows that the same check reaches identifiers written as part of
  // an item.
  BigEndianWriter writer;
  EXPECT_EQ(error_of([&] { write_descriptor_id(writer, ""); }),
            "PSD descriptor identifier cannot be empty");
  EXPECT_EQ(error_of([&] { write_descriptor_enum_item(writer, "BlnM", "BlnM", ""); }),
            "PSD descriptor identifier cannot be empty");
}

TEST(DescriptorWriter, ItemOrderDefaultsAndRefusals) {
  // A default descriptor has an empty name, written as one NUL unit, the class "null" and no
  // items.
  const Bytes empty_descriptor = concat({u32be(1), Bytes{0, 0}, u32be(0), bytes_of("null"), u32be(0)});
  EXPECT_EQ(descriptor_bytes_written([](BigEndianWriter& w) { write_descriptor(w, DescriptorObject{}); }),
            empty_descriptor);
  // The object pointer is left null on purpose: the value is still written, as an empty descriptor
  // after its type code.
  DescriptorValue object;
  object.kind = kDescriptorObject;
  EXPECT_EQ(descriptor_bytes_written([&](BigEndianWriter& w) { write_descriptor_value(w, object); }),
            concat({bytes_of("Objc"), empty_descriptor}));

  DescriptorValue one;
  one.kind = kDescriptorInteger;
  one.integer = 1;
  DescriptorObject ordered;
  ordered.values = {{"b", one}, {"a", one}};
  // "gone" has no value and is skipped, the second "b" is not written again, and "a", which the
  // order list lacks, follows at the end. The count in the head must therefore be 2, the items
  // actually written, and not the three entries here.
  ordered.key_order = {{"b", false}, {"gone", false}, {"b", false}};
  const Bytes item_b = concat({u32be(1), bytes_of("b"), bytes_of("long"), u32be(1)});
  const Bytes item_a = concat({u32be(1), bytes_of("a"), bytes_of("long"), u32be(1)});
  const Bytes head = concat({u32be(1), Bytes{0, 0}, u32be(0), bytes_of("null"), u32be(2)});
  EXPECT_EQ(descriptor_bytes_written([&](BigEndianWriter& w) { write_descriptor(w, ordered); }),
            concat({head, item_b, item_a}));
  // With no recorded order the items come out sorted by key, so a precedes b although b was
  // inserted first.
  ordered.key_order.clear();
  EXPECT_EQ(descriptor_bytes_written([&](BigEndianWriter& w) { write_descriptor(w, ordered); }),
            concat({head, item_a, item_b}));

  // An unset unit is written as #Nne, followed by the eight zero bytes of 0.0.
  DescriptorValue unit;
  unit.kind = kDescriptorUnitFloat;
  EXPECT_EQ(descriptor_bytes_written([&](BigEndianWriter& w) { write_descriptor_value(w, unit); }),
            concat({bytes_of("UntF#Nne"), Bytes(8, 0)}));

  struct Case {
    const char* name;
    DescriptorValue value;
    const char* error;
  };
  DescriptorValue empty_in_list;
  empty_in_list.kind = kDescriptorList;
  // Resizing adds one default-constructed value, whose kind is still the empty one.
  empty_in_list.list.resize(1);
  DescriptorValue bad_form;
  bad_form.kind = kDescriptorReference;
  bad_form.references.emplace_back().form = "abc";
  DescriptorValue bad_unit;
  bad_unit.kind = kDescriptorUnitFloats;
  bad_unit.unit = "#Px";
  DescriptorValue bad_kind;
  // A number outside the kinds the writer handles, so it must end in the fallback error.
  bad_kind.kind = 15;
  const Case cases[] = {
      {"empty in list", empty_in_list, "Cannot serialize an empty PSD descriptor value"},
      {"form", bad_form, "PSD reference form must be a 4-character key"},
      {"unit", bad_unit, "PSD descriptor unit must be a 4-character code"},
      {"kind", bad_kind, "Unsupported PSD descriptor value type for writing"}};
  for (const Case& c : cases) {
    BigEndianWriter w;
    EXPECT_EQ(error_of([&] { write_descriptor_value(w, c.value); }), c.error) << c.name;
  }
  // The Clss form ends after the name and class identifier, with no key, enum or string behind
  // them.
  DescriptorValue clss;
  clss.kind = kDescriptorReference;
  DescriptorReferenceItem& item = clss.references.emplace_back();
  item.form = "Clss";
  item.class_id = "Lyr ";
  EXPECT_EQ(descriptor_bytes_written([&](BigEndianWriter& w) { write_descriptor_value(w, clss); }),
            concat({bytes_of("obj "), u32be(1), bytes_of("Clss"), u32be(1), Bytes{0, 0}, u32be(0),
                    bytes_of("Lyr ")}));
}

TEST(DescriptorWriter, TypedItems) {
  // The whole item in order: zero length, "enab", "bool", then one byte for true.
  EXPECT_EQ(descriptor_bytes_written([](BigEndianWriter& w) { write_descriptor_bool_item(w, "enab", true); }),
            (Bytes{0, 0, 0, 0, 0x65, 0x6E, 0x61, 0x62, 0x62, 0x6F, 0x6F, 0x6C, 0x01}));
  // Read back instead of compared byte by byte. The key is read first and the four-byte type
  // skipped, because read_descriptor starts at the name. The third bound, 3, must appear under
  // Rght.
  const Bytes bounds = descriptor_bytes_written([](BigEndianWriter& w) {
    write_descriptor_object_item(w, "bounds", PsdTextBoundsD{1, 2, 3, 4});
  });
  BigEndianReader reader(bounds);
  EXPECT_EQ(read_descriptor_id(reader), "bounds");
  reader.skip(4);
  const DescriptorObject object = read_descriptor(reader);
  EXPECT_EQ(object.class_id, "bounds");
  // "bounds" has six characters, so its class identifier can only be in the long form.
  EXPECT_TRUE(object.class_id_long_form);
  EXPECT_EQ(descriptor_number(object, "Rght", 0.0), 3.0);
  EXPECT_EQ(descriptor_value(object, "Btom")->unit, "#Pnt");
  EXPECT_EQ(reader.remaining(), 0U);
}

// Where a block of this key holds its descriptor (after a u32 version 16).
std::optional<std::size_t> descriptor_offset(const std::string& key) {
  // The offsets include the version: 4 means the descriptor follows it directly, while 8 and 12
  // leave room for other fields in front. A key not listed gives no offset, and the caller skips
  // the block.
  if (key == "lfx2" || key == "vstk" || key == "vogk" || key == "vscg") {
    return key == "vstk" ? 4 : 8;
  }
  if (key == "CgEd" || key == "SoCo" || key == "GdFl" || key == "PtFl" || key == "artb" ||
      key == "artd" || key == "cinf" || key == "abdd") {
    return 4;
  }
  if (key == "SoLd" || key == "SoLE") {
    return 12;
  }
  return std::nullopt;
}

TEST(DescriptorWriter, CorpusDescriptorsWriteBackByteForByte) {
  std::size_t checked = 0;
  std::size_t gained_nuls = 0;
  for (const auto& path : test::corpus_files()) {
    const Bytes file = test::load_file(path);
    for (const test::CorpusBlock& block : test::tagged_blocks(file)) {
      const std::optional<std::size_t> offset = descriptor_offset(block.key);
      // Payloads shorter than the offset are skipped too, since subspan must not start beyond the
      // end.
      if (!offset || block.payload.size() < *offset) {
        continue;
      }
      const std::span<const std::uint8_t> bytes = std::span<const std::uint8_t>(block.payload).subspan(*offset);
      BigEndianReader reader(bytes);
      DescriptorObject object;
      ASSERT_EQ(error_of([&] { object = read_descriptor(reader); }), "")
          << path << " " << block.key;
      // Only the bytes the reader consumed are compared. Whatever follows the descriptor in the
      // block is not part of it and would make the sizes differ.
      const Bytes original(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(reader.position()));
      const Bytes out = descriptor_bytes_written([&](BigEndianWriter& w) { write_descriptor(w, object); });
      ++checked;
      if (out == original) {
        continue;
      }
      // The one difference real files show: strings stored without their terminating NUL
      // unit gain it (two bytes each); the result is then a fixed point.
      ++gained_nuls;
      // A missing NUL can only add bytes, and in pairs: a one-unit string grows from 6 to 8 bytes.
      // An odd or negative difference would mean some other change.
      EXPECT_GT(out.size(), original.size()) << path << " " << block.key;
      EXPECT_EQ((out.size() - original.size()) % 2, 0U) << path << " " << block.key;
      // The output now has its terminators, so reading and writing it once more must reproduce it
      // exactly.
      BigEndianReader again(out);
      const DescriptorObject reread = read_descriptor(again);
      EXPECT_EQ(descriptor_bytes_written([&](BigEndianWriter& w) { write_descriptor(w, reread); }), out)
          << path << " " << block.key;
    }
  }
  // Keeps the test from passing on a corpus with few or no descriptors, and the limit below keeps
  // the tolerated difference rare.
  EXPECT_GT(checked, 100U);
  EXPECT_LE(gained_nuls, 4U);
}

}  // namespace
}  // namespace kestro::psd
