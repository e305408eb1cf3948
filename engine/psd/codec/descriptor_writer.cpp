// Action descriptor writing, whole-model and item by item.
#include "psd/codec/descriptor_writer.h"

#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "psd/codec/sections.h"

namespace kestro::psd {

namespace {

// Descriptors are serialised in the layout the descriptor reader parses, in two ways.
// write_descriptor walks a whole object and recurses through write_descriptor_value, while the
// item functions emit one key, type code and payload at a time for callers that build no model.
// Such callers write the object header first and then exactly as many items as the count they
// gave, since nothing here compares the two. Output goes to the writer as it is produced, so an
// exception can leave part of a descriptor behind.
[[noreturn]] void fail(const char* message) { throw std::runtime_error(message); }

// Takes four bytes whatever the view's length, so callers must pass at least four; stored units
// and forms have their size tested before they get here.
void write_code(BigEndianWriter& writer, std::string_view code) {
  writer.write_bytes(
      std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(code.data()), 4));
}

void write_text_bytes(BigEndianWriter& writer, std::string_view text) {
  writer.write_bytes(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

// UTF-8 to UTF-16 for descriptor strings: a sequence broken by a non-continuation byte
// gives one '?' and decoding resumes at that byte; a sequence cut by the end gives one '?'.
std::vector<std::uint16_t> descriptor_string_units(std::string_view utf8) {
  std::vector<std::uint16_t> units;
  // Never outgrown: a character yields at most one unit per input byte (four bytes give two
  // units), and the extra slot holds the terminator.
  units.reserve(utf8.size() + 1);
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<std::uint8_t>(utf8[i]);
    int follow = 0;
    std::uint32_t cp = 0;
    if (lead < 0x80) {
      units.push_back(lead);
      ++i;
      continue;
    } else if (lead >= 0xC0 && lead <= 0xDF) {
      follow = 1;
      cp = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      follow = 2;
      cp = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF7) {
      follow = 3;
      cp = lead & 0x07u;
    } else {
      // Stray continuation bytes (0x80 to 0xBF) and 0xF8 to 0xFF end up here, each giving its own
      // '?'.
      units.push_back('?');
      ++i;
      continue;
    }
    ++i;
    bool complete = true;
    for (int k = 0; k < follow; ++k) {
      if (i >= utf8.size()) {
        complete = false;
        break;
      }
      const auto next = static_cast<std::uint8_t>(utf8[i]);
      // The index stays on the offending byte, which is then decoded as a new lead: C3 41 gives
      // '?' followed by 'A'.
      if ((next & 0xC0) != 0x80) {
        complete = false;
        break;
      }
      // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
      cp = (cp << 6) | (next & 0x3Fu);
      ++i;
    }
    if (!complete) {
      units.push_back('?');
      continue;
    }
    if (cp < 0x10000) {
      units.push_back(static_cast<std::uint16_t>(cp));
    } else {
      // 0xD7C0 is 0xD800 less 0x40, which takes off the 0x10000 offset in the same addition.
      // U+1F600 gives 0xD7C0 + 0x7D = 0xD83D, then 0xDC00 + 0x200 = 0xDE00.
      units.push_back(static_cast<std::uint16_t>(0xD7C0 + (cp >> 10)));
      units.push_back(static_cast<std::uint16_t>(0xDC00 + (cp & 0x3FF)));
    }
  }
  // The terminator is part of the stored string, so even an empty one is written as length 1 and a
  // single zero unit; the reader drops it again.
  units.push_back(0);
  return units;
}

// Bounds descriptor: class name "", class id "bounds" (long form), four "#Pnt" unit floats.
void write_bounds_descriptor(BigEndianWriter& writer, double left, double top, double right,
                             double bottom) {
  write_descriptor_unicode_string(writer, "");
  write_descriptor_id(writer, "bounds", true);
  // Must equal the number of items written below. "Top " keeps its trailing space, which makes it
  // a 4-character key in the short form.
  writer.write_u32(4);
  write_descriptor_unit_float_item(writer, "Left", left);
  write_descriptor_unit_float_item(writer, "Top ", top);
  write_descriptor_unit_float_item(writer, "Rght", right);
  write_descriptor_unit_float_item(writer, "Btom", bottom);
}

void write_reference_item(BigEndianWriter& writer, const DescriptorReferenceItem& item) {
  // Tested before any byte of the item goes out.
  if (item.form.size() != 4) {
    fail("PSD reference form must be a 4-character key");
  }
  write_code(writer, item.form);
  write_descriptor_unicode_string(writer, item.class_name);
  write_descriptor_id(writer, item.class_id, item.class_id_long_form);
  // A "Clss" item matches no branch below, because it ends with the class id.
  const std::string_view form = item.form;
  if (form == "prop") {
    write_descriptor_id(writer, item.key, item.key_long_form);
  } else if (form == "Enmr") {
    write_descriptor_id(writer, item.key, item.key_long_form);
    write_descriptor_id(writer, item.enum_value, item.enum_value_long_form);
  } else if (form == "rele" || form == "Idnt" || form == "indx") {
    writer.write_u32(item.number);
  } else if (form == "name") {
    write_descriptor_unicode_string(writer, item.name);
  }
}

void write_nested_descriptor(BigEndianWriter& writer, const std::shared_ptr<DescriptorObject>& object) {
  // A missing object still needs a payload behind the type code already written, so it becomes an
  // empty descriptor: empty class name, class id "null" and zero items.
  write_descriptor(writer, object ? *object : DescriptorObject{});
}

}  // namespace

void write_descriptor_unicode_string(BigEndianWriter& writer, std::string_view utf8) {
  const std::vector<std::uint16_t> units = descriptor_string_units(utf8);
  // Counts UTF-16 units, not bytes or characters: U+1F600 alone is stored with length 3, two
  // surrogates and the terminator.
  writer.write_u32(checked_u32(units.size(), "descriptor string length"));
  for (const std::uint16_t unit : units) {
    writer.write_u16(unit);
  }
}

void write_descriptor_id(BigEndianWriter& writer, std::string_view id, bool long_form) {
  // A zero length marks the short form, so an empty id would make a reader take the next four
  // bytes as the id.
  if (id.empty()) {
    fail("PSD descriptor identifier cannot be empty");
  }
  // "bounds" is written as 6 and six bytes, "Left" as 0 and four bytes, and "Left" with the long
  // form as 4 and four bytes.
  if (long_form || id.size() != 4) {
    writer.write_u32(checked_u32(id.size(), "descriptor identifier length"));
  } else {
    writer.write_u32(0);
  }
  write_text_bytes(writer, id);
}

void write_descriptor_id(BigEndianWriter& writer, std::string_view id) {
  write_descriptor_id(writer, id, false);
}

void write_descriptor_value(BigEndianWriter& writer, const DescriptorValue& value) {
  switch (value.kind) {
    case kDescriptorEmpty:
      // fail never returns, so this case does not run on into the next.
      fail("Cannot serialize an empty PSD descriptor value");
    case kDescriptorBoolean:
      write_code(writer, "bool");
      writer.write_u8(value.boolean ? 1 : 0);
      return;
    case kDescriptorInteger:
      write_code(writer, "long");
      write_i32(writer, value.integer);
      return;
    case kDescriptorLargeInteger:
      write_code(writer, "comp");
      // The 32-bit `integer` copy is ignored here, so an edit must change large_integer to reach
      // the output.
      writer.write_u64(static_cast<std::uint64_t>(value.large_integer));
      return;
    case kDescriptorDouble:
      write_code(writer, "doub");
      write_f64(writer, value.number);
      return;
    case kDescriptorUnitFloat:
      write_code(writer, "UntF");
      // A unit of the wrong length, such as the empty default, falls back to "#Nne" here, while
      // the list of unit floats below raises instead.
      write_code(writer, value.unit.size() == 4 ? std::string_view(value.unit) : "#Nne");
      write_f64(writer, value.number);
      return;
    case kDescriptorText:
      write_code(writer, "TEXT");
      write_descriptor_unicode_string(writer, value.text);
      return;
    case kDescriptorEnumerated:
      write_code(writer, "enum");
      write_descriptor_id(writer, value.type_id, value.type_id_long_form);
      write_descriptor_id(writer, value.value_id, value.value_id_long_form);
      return;
    case kDescriptorClass:
      write_code(writer, "type");
      write_descriptor_unicode_string(writer, value.type_id);
      write_descriptor_id(writer, value.value_id, value.value_id_long_form);
      return;
    case kDescriptorObject:
      write_code(writer, value.global ? "GlbO" : "Objc");
      write_nested_descriptor(writer, value.object);
      return;
    case kDescriptorList:
      write_code(writer, "VlLs");
      writer.write_u32(checked_u32(value.list.size(), "descriptor list length"));
      for (const DescriptorValue& element : value.list) {
        // Each element writes its own type code through this call, so one list can mix kinds.
        write_descriptor_value(writer, element);
      }
      return;
    case kDescriptorRawData:
      write_code(writer, value.alias ? "alis" : "tdta");
      writer.write_u32(checked_u32(value.raw.size(), "descriptor raw data"));
      writer.write_bytes(value.raw);
      return;
    case kDescriptorUnitFloats:
      // Tested ahead of the type code; unlike the single unit float, there is no fallback unit.
      if (value.unit.size() != 4) {
        fail("PSD descriptor unit must be a 4-character code");
      }
      write_code(writer, "UnFl");
      write_code(writer, value.unit);
      writer.write_u32(checked_u32(value.numbers.size(), "descriptor number count"));
      for (const double number : value.numbers) {
        write_f64(writer, number);
      }
      return;
    case kDescriptorObjectArray:
      write_code(writer, "ObAr");
      write_i32(writer, value.integer);
      write_nested_descriptor(writer, value.object);
      return;
    case kDescriptorReference:
      write_code(writer, "obj ");
      writer.write_u32(checked_u32(value.references.size(), "descriptor reference count"));
      for (const DescriptorReferenceItem& item : value.references) {
        write_reference_item(writer, item);
      }
      return;
    default:
      fail("Unsupported PSD descriptor value type for writing");
  }
}

void write_descriptor(BigEndianWriter& writer, const DescriptorObject& object) {
  write_descriptor_unicode_string(writer, object.class_name);
  // write_descriptor_id raises on an empty id, so the short-form "null" is written directly. Read
  // back, the class id is then "null" and no longer empty.
  if (object.class_id.empty()) {
    writer.write_u32(0);
    write_code(writer, "null");
  } else {
    write_descriptor_id(writer, object.class_id, object.class_id_long_form);
  }
  // Taken from `values`, because key_order may name keys that are gone or lack keys that exist;
  // the two loops together write each map entry once.
  writer.write_u32(checked_u32(object.values.size(), "descriptor item count"));
  // The written items must match the count: a key listed twice in key_order is written once.
  std::set<std::string_view> written;
  // With values A, B and C and a key_order of C, X, C, this loop writes C, skips the unknown X and
  // the second C, and leaves A and B to the loop below.
  for (const DescriptorObject::KeyEntry& entry : object.key_order) {
    const auto found = object.values.find(entry.key);
    // The lookup is tested first, so only existing keys enter the set. The views stored there
    // point at the map's own keys, which stay put while the object is being written.
    if (found == object.values.end() || !written.insert(found->first).second) {
      continue;
    }
    write_descriptor_id(writer, found->first, entry.long_form);
    write_descriptor_value(writer, found->second);
  }
  // What is left follows in the map's order, sorted by key, so the output is the same on each run.
  for (const auto& [key, value] : object.values) {
    if (written.count(key) != 0) {
      continue;
    }
    write_descriptor_id(writer, key, false);
    write_descriptor_value(writer, value);
  }
}

// The payload belonging to `type` must follow directly. A 4-character key takes the short form
// here; forcing the long form needs write_descriptor and its key_order flags.
void write_descriptor_item_header(BigEndianWriter& writer, std::string_view key,
                                  const std::array<char, 4>& type) {
  write_descriptor_id(writer, key);
  write_signature(writer, type);
}

// Both ids take the default form too, so a 4-character id that must keep an explicit length has to
// be written as a DescriptorValue with its flags set.
void write_descriptor_enum_item(BigEndianWriter& writer, std::string_view key,
                                std::string_view type_id, std::string_view value_id) {
  write_descriptor_item_header(writer, key, {'e', 'n', 'u', 'm'});
  write_descriptor_id(writer, type_id);
  write_descriptor_id(writer, value_id);
}

void write_descriptor_bool_item(BigEndianWriter& writer, std::string_view key, bool value) {
  write_descriptor_item_header(writer, key, {'b', 'o', 'o', 'l'});
  writer.write_u8(value ? 1 : 0);
}

void write_descriptor_long_item(BigEndianWriter& writer, std::string_view key, int value) {
  write_descriptor_item_header(writer, key, {'l', 'o', 'n', 'g'});
  write_i32(writer, value);
}

void write_descriptor_double_item(BigEndianWriter& writer, std::string_view key, double value) {
  write_descriptor_item_header(writer, key, {'d', 'o', 'u', 'b'});
  write_f64(writer, value);
}

// The array type fixes the unit at four characters, so no length test or fallback is needed.
void write_descriptor_unit_float_item(BigEndianWriter& writer, std::string_view key,
                                      const std::array<char, 4>& unit, double value) {
  write_descriptor_item_header(writer, key, {'U', 'n', 't', 'F'});
  write_signature(writer, unit);
  write_f64(writer, value);
}

void write_descriptor_unit_float_item(BigEndianWriter& writer, std::string_view key, double value) {
  write_descriptor_unit_float_item(writer, key, {'#', 'P', 'n', 't'}, value);
}

// Writes neither a key nor an "Objc" code, so a nested object needs write_descriptor_item_header
// before it. An empty class_id raises here instead of turning into "null", and by then the class
// name is already written.
void write_descriptor_object_header(BigEndianWriter& writer, std::string_view class_name,
                                    std::string_view class_id, unsigned count) {
  write_descriptor_unicode_string(writer, class_name);
  write_descriptor_id(writer, class_id);
  writer.write_u32(count);
}

void write_descriptor_raw_item(BigEndianWriter& writer, std::string_view key,
                               std::span<const std::uint8_t> bytes) {
  write_descriptor_item_header(writer, key, {'t', 'd', 't', 'a'});
  writer.write_u32(checked_u32(bytes.size(), "descriptor raw data"));
  writer.write_bytes(bytes);
}

// The four edges share one type, so the compiler cannot catch a swapped pair; the order is left,
// top, right, bottom.
void write_descriptor_object_item(BigEndianWriter& writer, std::string_view key, double left,
                                  double top, double right, double bottom) {
  write_descriptor_item_header(writer, key, {'O', 'b', 'j', 'c'});
  write_bounds_descriptor(writer, left, top, right, bottom);
}

void write_descriptor_object_item(BigEndianWriter& writer, std::string_view key,
                                  const PsdTextBoundsD& bounds) {
  write_descriptor_object_item(writer, key, bounds.left, bounds.top, bounds.right, bounds.bottom);
}

// The text is taken as UTF-8. "Hi" puts 10 bytes after the item header: a 4-byte length of 3, then
// three 2-byte units.
void write_descriptor_text_item(BigEndianWriter& writer, std::string_view key,
                                std::string_view text) {
  write_descriptor_item_header(writer, key, {'T', 'E', 'X', 'T'});
  write_descriptor_unicode_string(writer, text);
}

}  // namespace kestro::psd
