// Tests of descriptor reading: strings, identifiers, every value kind, the count, nesting
// and value limits, and lookups.
#include "psd/codec/descriptor_reader.h"

#include <gtest/gtest.h>

#include "psd/test_bytes.h"

namespace kestro::psd {
namespace {

using test::Bytes;
using test::bytes_of;
using test::concat;
using test::error_of;
using test::u32be;
using test::u64be;

// Builds descriptor bytes by hand and checks what the reader makes of them, so the expected layout
// does not depend on the writer. id, item and descriptor nest: item joins a key, a bare type code
// and a payload, and descriptor puts a name, a class and the item count in front of the items. The
// resulting buffer goes to a BigEndianReader, and the tests compare the decoded fields, the bytes
// left over or the error text. An identifier of four characters gets a zero length, another one
// its real length; an item with the wrong payload shape would shift everything read after it.
Bytes id(std::string_view text) {
  return text.size() == 4 ? concat({u32be(0), bytes_of(text)})
                          : concat({u32be(std::uint32_t(text.size())), bytes_of(text)});
}

Bytes empty_name() { return u32be(0); }

// An "Objc" descriptor with the given items (key, type, payload).
Bytes descriptor(std::initializer_list<Bytes> items) {
  Bytes out = concat({empty_name(), id("null"), u32be(std::uint32_t(items.size()))});
  for (const Bytes& item : items) {
    out.insert(out.end(), item.begin(), item.end());
  }
  return out;
}

// The key goes through id and so carries a length, while the type is four plain bytes. List
// elements use a type and payload with no key, which is why the lists below are not built with
// this helper.
Bytes item(std::string_view key, std::string_view type, Bytes payload) {
  return concat({id(key), bytes_of(type), payload});
}

TEST(DescriptorReader, UnicodeStringsAndIdentifiers) {
  struct Case {
    Bytes bytes;
    std::string text;
  };
  // The count is in UTF-16 units. In the first case the three units are A, NUL and B, and the NUL
  // is dropped even in the middle. D83D DE00 is a surrogate pair for U+1F600. A high surrogate
  // followed by 0041 gives one "?" for both units, but a lone surrogate at the very end is kept as
  // its three-byte form.
  const Case cases[] = {{{0, 0, 0, 3, 0, 0x41, 0, 0, 0, 0x42}, "AB"},
                        {{0, 0, 0, 0}, ""},
                        {{0, 0, 0, 2, 0xD8, 0x3D, 0xDE, 0x00}, "\xF0\x9F\x98\x80"},
                        {{0, 0, 0, 2, 0xD8, 0x3D, 0, 0x41}, "?"},
                        {{0, 0, 0, 1, 0xD8, 0x3D}, "\xED\xA0\xBD"},
                        {{0, 0, 0, 1, 0xDE, 0x00}, "\xED\xB8\x80"}};
  for (const Case& c : cases) {
    BigEndianReader reader(c.bytes);
    EXPECT_EQ(read_descriptor_unicode_string(reader), c.text);
    EXPECT_EQ(reader.remaining(), 0U);
  }
  // Three units need six bytes and only three follow. The reader has consumed the count but none
  // of the units when it fails, hence 3 bytes remaining.
  const Bytes truncated_bytes = Bytes{0, 0, 0, 3, 0, 0x41, 0};
  BigEndianReader truncated(truncated_bytes);
  EXPECT_EQ(error_of([&] { read_descriptor_unicode_string(truncated); }),
            "PSD descriptor string is truncated");
  EXPECT_EQ(truncated.remaining(), 3U);

  // Starts as true so that the check after the short identifier shows the reader really clears it.
  bool long_form = true;
  const Bytes short_id_bytes = id("null");
  BigEndianReader short_id(short_id_bytes);
  EXPECT_EQ(read_descriptor_id(short_id, long_form), "null");
  EXPECT_FALSE(long_form);
  // Spelled out because id("null") would choose the zero-length form. Both encodings decode to the
  // same text, and only the flag tells them apart.
  const Bytes long_id_bytes = concat({u32be(4), bytes_of("null")});
  BigEndianReader long_id(long_id_bytes);
  EXPECT_EQ(read_descriptor_id(long_id, long_form), "null");
  EXPECT_TRUE(long_form);
  const Bytes bounds_bytes = id("bounds");
  BigEndianReader bounds(bounds_bytes);
  EXPECT_EQ(read_descriptor_id(bounds), "bounds");
}

TEST(DescriptorReader, ReadsEveryValueKind) {
  // The keys mostly repeat the type code, with two deliberate exceptions: "Objc" has type GlbO and
  // "tdta" has type alis, to reach the global and alias flags. The three reference entries each
  // have a different form, and so a different tail after the name and class.
  const Bytes bytes = descriptor({
      item("bool", "bool", {1}),
      item("long", "long", u32be(0xFFFFFFFF)),
      item("comp", "comp", u64be(0x100000002ULL)),
      item("doub", "doub", {0x3F, 0xF0, 0, 0, 0, 0, 0, 0}),
      item("UntF", "UntF", concat({bytes_of("#Pxl"), Bytes{0x40, 0, 0, 0, 0, 0, 0, 0}})),
      item("TEXT", "TEXT", {0, 0, 0, 2, 0, 'h', 0, 0}),
      item("enum", "enum", concat({id("BlnM"), id("Mltp")})),
      item("type", "type", concat({empty_name(), id("RGBC")})),
      item("GlbC", "GlbC", concat({empty_name(), id("Grsc")})),
      item("Objc", "GlbO", descriptor({})),
      item("VlLs", "VlLs", concat({u32be(2), bytes_of("long"), u32be(5), bytes_of("bool"), Bytes{0}})),
      item("tdta", "alis", concat({u32be(3), Bytes{7, 8, 9}})),
      item("UnFl", "UnFl", concat({bytes_of("#Prc"), u32be(1), Bytes{0x3F, 0xF0, 0, 0, 0, 0, 0, 0}})),
      item("ObAr", "ObAr", concat({u32be(16), descriptor({})})),
      item("obj ", "obj ",
           concat({u32be(3), bytes_of("prop"), empty_name(), id("Lyr "), id("Nm  "),
                   bytes_of("Enmr"), empty_name(), id("Lyr "), id("Ordn"), id("Trgt"),
                   bytes_of("name"), empty_name(), id("Lyr "), Bytes{0, 0, 0, 1, 0, 'x'}})),
  });
  // Each proper prefix, from 0 bytes to one short of the whole, must end in an error. This works
  // because the last field runs up to the final byte, so no shorter input is a complete
  // descriptor.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    BigEndianReader cut(std::span<const std::uint8_t>(bytes).first(length));
    EXPECT_NE(error_of([&] { read_descriptor(cut); }), "") << length;
  }
  BigEndianReader reader(bytes);
  const DescriptorObject object = read_descriptor(reader);
  EXPECT_EQ(reader.remaining(), 0U);
  EXPECT_EQ(object.class_id, "null");
  // An ASSERT, so a wrong item count ends the test before the unchecked pointer lookups below.
  ASSERT_EQ(object.values.size(), 15U);
  EXPECT_TRUE(descriptor_bool(object, "bool", false));
  // The 32-bit payload is signed: 0xFFFFFFFF is -1.
  EXPECT_EQ(descriptor_value(object, "long")->integer, -1);
  EXPECT_EQ(descriptor_value(object, "comp")->large_integer, 4294967298LL);
  // The 64-bit value also fills the 32-bit field with its low half: 0x100000002 leaves 2.
  EXPECT_EQ(descriptor_value(object, "comp")->integer, 2);
  EXPECT_EQ(descriptor_number(object, "doub", 0.0), 1.0);
  EXPECT_EQ(descriptor_value(object, "UntF")->unit, "#Pxl");
  EXPECT_EQ(descriptor_number(object, "UntF", 0.0), 2.0);
  EXPECT_EQ(descriptor_value(object, "TEXT")->text, "h");
  EXPECT_EQ(descriptor_value(object, "enum")->value_id, "Mltp");
  // For class values the class identifier lands in text; the name before it is empty here.
  EXPECT_EQ(descriptor_value(object, "type")->text, "RGBC");
  EXPECT_EQ(descriptor_value(object, "GlbC")->kind, kDescriptorClass);
  EXPECT_TRUE(descriptor_value(object, "Objc")->global);
  EXPECT_NE(descriptor_object(object, "Objc"), nullptr);
  // An object array contains a descriptor too, yet descriptor_object answers only for plain
  // objects and gives null here.
  EXPECT_EQ(descriptor_object(object, "ObAr"), nullptr);
  EXPECT_EQ(descriptor_value(object, "VlLs")->list.size(), 2U);
  EXPECT_TRUE(descriptor_value(object, "tdta")->alias);
  EXPECT_EQ(descriptor_value(object, "UnFl")->numbers, std::vector<double>{1.0});
  EXPECT_EQ(descriptor_value(object, "ObAr")->integer, 16);
  const auto& refs = descriptor_value(object, "obj ")->references;
  ASSERT_EQ(refs.size(), 3U);
  EXPECT_EQ(refs[0].key, "Nm  ");
  EXPECT_EQ(refs[1].enum_value, "Trgt");
  EXPECT_EQ(refs[2].name, "x");
  // descriptor_number converts an integer value, but a boolean is not treated as a number and
  // yields the fallback 9.0.
  EXPECT_EQ(descriptor_number(object, "long", 9.0), -1.0);
  EXPECT_EQ(descriptor_number(object, "bool", 9.0), 9.0);
  EXPECT_FALSE(descriptor_bool(object, "missing", false));
}

TEST(DescriptorReader, RepeatedKeyKeepsFirstPlaceAndLastValue) {
  // Opct comes first with 1 and again after Md with 3. The order list must hold two keys, with
  // Opct still in front, while the stored value is the later 3.
  const Bytes bytes = descriptor({item("Opct", "long", u32be(1)), item("Md  ", "long", u32be(2)),
                                  item("Opct", "long", u32be(3))});
  BigEndianReader reader(bytes);
  const DescriptorObject object = read_descriptor(reader);
  ASSERT_EQ(object.key_order.size(), 2U);
  EXPECT_EQ(object.key_order[0].key, "Opct");
  EXPECT_EQ(descriptor_value(object, "Opct")->integer, 3);
}

Bytes nested_lists(int depth) {
  // The innermost value is a long, and each pass wraps it in a one-element list, so depth 2 has
  // three nested values. The result starts with a type code and no key, so it fits only where a
  // list element is expected.
  Bytes inner = concat({bytes_of("long"), u32be(1)});
  for (int i = 0; i < depth; ++i) {
    inner = concat({bytes_of("VlLs"), u32be(1), inner});
  }
  return inner;
}

Bytes many_bools(std::uint32_t count) {
  Bytes out = u32be(count);
  // Four bytes of count plus five per element: a four-letter type and one value byte.
  out.reserve(4 + count * 5);
  for (std::uint32_t i = 0; i < count; ++i) {
    out.insert(out.end(), {'b', 'o', 'o', 'l', 1});
  }
  return out;
}

TEST(DescriptorReader, HostileInputGivesItsErrorWithBoundedWork) {
  struct Case {
    const char* name;
    Bytes bytes;
    const char* error;
  };
  // The counts are refused before elements are read. In the first case two items are announced
  // over 15 zero bytes; reading on would fail on the zero type code instead, with a different
  // message. The value budget case has all its bytes present, so there only the limit can refuse
  // it.
  const Case cases[] = {
      {"item count", concat({empty_name(), id("null"), u32be(2), Bytes(15, 0)}),
       "Invalid PSD descriptor item count"},
      {"huge item count", concat({empty_name(), id("null"), u32be(0xFFFFFFFF)}),
       "Invalid PSD descriptor item count"},
      {"list count", descriptor({item("l", "VlLs", u32be(0x40000000))}),
       "Invalid PSD descriptor item count"},
      {"doubles count", descriptor({item("u", "UnFl", concat({bytes_of("#Pxl"), u32be(100)}))}),
       "Invalid PSD descriptor item count"},
      {"reference count", descriptor({item("r", "obj ", u32be(1000))}),
       "Invalid PSD descriptor item count"},
      {"value budget", descriptor({item("l", "VlLs", many_bools(kMaxDescriptorValues))}),
       "Invalid PSD descriptor item count"},
      {"raw length", descriptor({item("t", "tdta", u32be(0xFFFFFFF0))}), "Unexpected end of PSD data"},
      {"id length", concat({empty_name(), u32be(0xFFFFFFFF)}), "Unexpected end of PSD data"},
      {"unknown type", descriptor({item("x", "zzzz", {})}),
       "Unsupported PSD descriptor value type: zzzz"},
      {"unknown form",
       descriptor({item("r", "obj ", concat({u32be(1), bytes_of("what"), empty_name(), id("Lyr ")}))}),
       "Unsupported PSD reference form: what"},
      {"65 nested values", descriptor({item("n", "VlLs", concat({u32be(1), nested_lists(63)}))}),
       "PSD descriptor nesting is too deep"},
  };
  for (const Case& c : cases) {
    BigEndianReader reader(c.bytes);
    EXPECT_EQ(error_of([&] { read_descriptor(reader); }), c.error) << c.name;
  }
  // The nesting counter is back at 0 after a failure: 64 levels still read.
  const Bytes deepest = descriptor({item("n", "VlLs", concat({u32be(1), nested_lists(62)}))});
  // With 62 the sum is 1 + 62 + 1 = 64, the deepest nesting accepted. A counter left raised by the
  // failures above would make this fail.
  BigEndianReader reader(deepest);
  EXPECT_EQ(error_of([&] { read_descriptor(reader); }), "");
  // A list just under the budget reads.
  const Bytes big = descriptor({item("l", "VlLs", many_bools(kMaxDescriptorValues - 1))});
  BigEndianReader big_reader(big);
  EXPECT_EQ(error_of([&] { read_descriptor(big_reader); }), "");
}

TEST(DescriptorReader, CopiesAreIndependent) {
  // The nested object sits behind a shared_ptr, so a memberwise copy would share it and an edit
  // through the copy would change the source. Copy construction and assignment are both checked,
  // since either could lose the deep copy alone.
  DescriptorValue value;
  value.kind = kDescriptorObject;
  value.object = std::make_shared<DescriptorObject>();
  value.object->class_id = "Clr ";
  DescriptorValue copy = value;
  copy.object->class_id = "RGBC";
  DescriptorValue assigned;
  assigned = value;
  assigned.object->class_id = "Grsc";
  EXPECT_EQ(value.object->class_id, "Clr ");
  DescriptorObject object;
  object.set("a", value);
  // Copying a whole descriptor must also clone the objects held by its values, one level further
  // down.
  DescriptorObject object_copy = object;
  object_copy.values["a"].object->class_id = "HSBC";
  EXPECT_EQ(descriptor_object(object, "a")->class_id, "Clr ");
}

}  // namespace
}  // namespace kestro::psd
