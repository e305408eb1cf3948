// Action descriptor reading with count checks, a nesting limit and a value budget.
#include "psd/codec/descriptor_reader.h"

#include <stdexcept>
#include <string_view>

#include "psd/codec/psd_strings.h"

namespace kestro::psd {

namespace {

// Descriptor bytes become the model by mutual recursion: read_descriptor takes each item's key and
// type code and hands the payload to read_descriptor_value, which calls back for nested objects
// and calls itself for list elements. Two thread-local counters bound this, one for how deep
// values nest and one for how many values the outermost call has claimed. Item and element counts
// are checked against the bytes left before memory is reserved for them.
constexpr int kMaxNesting = 64;

[[noreturn]] void fail_count() { throw std::runtime_error("Invalid PSD descriptor item count"); }

// Raises unless count x bytes_per_item bytes remain (computed in 64 bits).
void check_descriptor_count(std::uint32_t count, std::size_t bytes_per_item,
                            const BigEndianReader& reader) {
  // In 32 bits, 0x20000001 items of 8 bytes would wrap to 8 and pass; the 64-bit product is
  // 0x100000008 and fails on a small payload.
  if (std::uint64_t{count} * bytes_per_item > reader.remaining()) {
    fail_count();
  }
}

// Counts the values open one inside the other on this thread.
class DescriptorDepthGuard {
 public:
  DescriptorDepthGuard() {
    // Tested before the increment, because a constructor that throws never has its destructor run;
    // counting first would leave this thread one level too deep for good.
    if (depth() >= kMaxNesting) {
      throw std::runtime_error("PSD descriptor nesting is too deep");
    }
    ++depth();
  }
  ~DescriptorDepthGuard() { --depth(); }
  // A copy would run the decrement a second time with no increment to match.
  DescriptorDepthGuard(const DescriptorDepthGuard&) = delete;
  DescriptorDepthGuard& operator=(const DescriptorDepthGuard&) = delete;

  static int& depth() {
    thread_local int counter = 0;
    return counter;
  }
};

// The value budget of the outermost read on this thread: reset when a read starts with no
// other read open, spent by every item, list element and reference item.
class ValueBudgetScope {
 public:
  ValueBudgetScope() {
    // The post-increment tests the count from before this scope, so only the outermost scope
    // resets the total; inner scopes keep adding to it.
    if (state().open++ == 0) {
      state().spent = 0;
    }
  }
  ~ValueBudgetScope() { --state().open; }
  ValueBudgetScope(const ValueBudgetScope&) = delete;
  ValueBudgetScope& operator=(const ValueBudgetScope&) = delete;

  static void spend(std::uint64_t values) {
    // The subtraction cannot wrap, because a rejected call adds nothing and `spent` therefore
    // never passes the limit. With 262,000 spent, 144 more values fit and 145 fail.
    if (values > kMaxDescriptorValues - state().spent) {
      fail_count();
    }
    state().spent += values;
  }

 private:
  struct State {
    int open = 0;
    std::uint64_t spent = 0;
  };
  static State& state() {
    thread_local State s;
    return s;
  }
};

bool is_code(const std::array<char, 4>& type, std::string_view code) {
  // The array has no terminator, so the length is given; codes such as "obj " match with their
  // trailing space.
  return std::string_view(type.data(), 4) == code;
}

// Reference item: form, class name, class id, then by form a key ("prop"), a key and an
// enumeration value ("Enmr"), a u32 ("rele", "Idnt", "indx"), a name ("name") or nothing
// ("Clss").
DescriptorReferenceItem read_reference_item(BigEndianReader& reader) {
  DescriptorReferenceItem item;
  item.form = key_string(read_signature(reader));
  item.class_name = read_descriptor_unicode_string(reader);
  item.class_id = read_descriptor_id(reader, item.class_id_long_form);
  const std::string_view form = item.form;
  if (form == "prop") {
    item.key = read_descriptor_id(reader, item.key_long_form);
  } else if (form == "Enmr") {
    item.key = read_descriptor_id(reader, item.key_long_form);
    item.enum_value = read_descriptor_id(reader, item.enum_value_long_form);
  } else if (form == "rele" || form == "Idnt" || form == "indx") {
    item.number = reader.read_u32();
  } else if (form == "name") {
    item.name = read_descriptor_unicode_string(reader);
  } else if (form != "Clss") {
    // An item carries no overall length, so one of unknown form cannot be stepped over and the
    // whole read has to fail.
    throw std::runtime_error("Unsupported PSD reference form: " + item.form);
  }
  return item;
}

}  // namespace

std::string read_descriptor_unicode_string(BigEndianReader& reader) {
  const std::uint32_t count = reader.read_u32();
  // Halving the bytes left avoids doubling the count, which could wrap in 32 bits. With 7 bytes
  // left, 3 units pass and 4 fail.
  if (reader.remaining() / 2 < count) {
    throw std::runtime_error("PSD descriptor string is truncated");
  }
  return read_utf16_units_as_utf8(reader, count);
}

std::string read_descriptor_id(BigEndianReader& reader, bool& long_form) {
  const std::uint32_t length = reader.read_u32();
  long_form = length != 0;
  // A stored length of 4 and a stored length of 0 give the same text, so the flag is the only
  // trace of which form was used; the writer needs it to reproduce the bytes.
  const std::span<const std::uint8_t> bytes = reader.read_span(length != 0 ? length : 4);
  return {bytes.begin(), bytes.end()};
}

std::string read_descriptor_id(BigEndianReader& reader) {
  bool long_form = false;
  return read_descriptor_id(reader, long_form);
}

// Descriptor:
//   Unicode string  class name
//   identifier      class id
//   u32             item count C (each item takes at least 8 bytes)
//   C x (identifier key, 4-byte type code, value)
DescriptorObject read_descriptor(BigEndianReader& reader) {
  // Opened here and in read_descriptor_value, since either can be the outermost call.
  ValueBudgetScope budget;
  DescriptorObject object;
  object.class_name = read_descriptor_unicode_string(reader);
  object.class_id = read_descriptor_id(reader, object.class_id_long_form);
  const std::uint32_t count = reader.read_u32();
  // The 8 bytes cover just the key's length field and the type code, a lower bound, so no count
  // that could fit is rejected.
  check_descriptor_count(count, 8, reader);
  // Charged up front for the whole count, before the reserve, and not given back for keys that
  // turn out to be repeated.
  ValueBudgetScope::spend(count);
  object.key_order.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    bool long_form = false;
    std::string key = read_descriptor_id(reader, long_form);
    const std::array<char, 4> type = read_signature(reader);
    // Read before the key is looked up, so a repeated key still consumes its payload and the
    // reader stays aligned on the next item.
    DescriptorValue value = read_descriptor_value(reader, type);
    const auto found = object.values.find(key);
    if (found != object.values.end()) {
      // A repeated key keeps its first place and flag; the later value wins.
      found->second = std::move(value);
    } else {
      // The key is copied here first, because the next line moves it away.
      object.key_order.push_back({key, long_form});
      object.values.emplace(std::move(key), std::move(value));
    }
  }
  return object;
}

DescriptorValue read_descriptor_value(BigEndianReader& reader, const std::array<char, 4>& type) {
  ValueBudgetScope budget;
  // Only values add a level; read_descriptor takes none itself, so an object inside an object
  // costs one level, not two. The budget works the same way: the container that announced a value
  // has already paid for it.
  DescriptorDepthGuard depth;
  DescriptorValue value;
  if (is_code(type, "bool")) {
    value.kind = kDescriptorBoolean;
    value.boolean = reader.read_u8() != 0;
  } else if (is_code(type, "long")) {
    value.kind = kDescriptorInteger;
    value.integer = read_i32(reader);
  } else if (is_code(type, "comp")) {
    value.kind = kDescriptorLargeInteger;
    value.large_integer = static_cast<std::int64_t>(reader.read_u64());
    // A stored 0x100000005 leaves 5 here, so this member is exact only for values that fit 32
    // bits.
    value.integer = static_cast<std::int32_t>(static_cast<std::uint32_t>(value.large_integer));
  } else if (is_code(type, "doub")) {
    value.kind = kDescriptorDouble;
    value.number = read_f64(reader);
  } else if (is_code(type, "UntF")) {
    value.kind = kDescriptorUnitFloat;
    value.unit = key_string(read_signature(reader));
    value.number = read_f64(reader);
  } else if (is_code(type, "TEXT")) {
    value.kind = kDescriptorText;
    value.text = read_descriptor_unicode_string(reader);
  } else if (is_code(type, "enum")) {
    value.kind = kDescriptorEnumerated;
    value.type_id = read_descriptor_id(reader, value.type_id_long_form);
    value.value_id = read_descriptor_id(reader, value.value_id_long_form);
  } else if (is_code(type, "Objc") || is_code(type, "GlbO")) {
    value.kind = kDescriptorObject;
    value.global = is_code(type, "GlbO");
    value.object = std::make_shared<DescriptorObject>(read_descriptor(reader));
  } else if (is_code(type, "VlLs")) {
    value.kind = kDescriptorList;
    const std::uint32_t count = reader.read_u32();
    // Four bytes is the type code that each element starts with, again a lower bound.
    check_descriptor_count(count, 4, reader);
    ValueBudgetScope::spend(count);
    value.list.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::array<char, 4> element_type = read_signature(reader);
      value.list.push_back(read_descriptor_value(reader, element_type));
    }
  } else if (is_code(type, "tdta") || is_code(type, "alis")) {
    value.kind = kDescriptorRawData;
    value.alias = is_code(type, "alis");
    const std::uint32_t length = reader.read_u32();
    value.raw = reader.read_bytes(length);
  } else if (is_code(type, "type") || is_code(type, "GlbC")) {
    // No member records which of the two codes was read, so a "GlbC" value is written back as
    // "type".
    value.kind = kDescriptorClass;
    value.type_id = read_descriptor_unicode_string(reader);
    value.value_id = read_descriptor_id(reader, value.value_id_long_form);
    value.text = value.value_id;
  } else if (is_code(type, "UnFl")) {
    value.kind = kDescriptorUnitFloats;
    value.unit = key_string(read_signature(reader));
    const std::uint32_t count = reader.read_u32();
    // Each number takes exactly 8 bytes of payload, so the byte check alone bounds the vector and
    // the value budget is not charged.
    check_descriptor_count(count, 8, reader);
    value.numbers.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      value.numbers.push_back(read_f64(reader));
    }
  } else if (is_code(type, "ObAr")) {
    value.kind = kDescriptorObjectArray;
    value.integer = read_i32(reader);
    value.object = std::make_shared<DescriptorObject>(read_descriptor(reader));
  } else if (is_code(type, "obj ")) {
    value.kind = kDescriptorReference;
    const std::uint32_t count = reader.read_u32();
    check_descriptor_count(count, 4, reader);
    ValueBudgetScope::spend(count);
    value.references.reserve(count);
    for (std::uint32_t i = 0; i < count; ++i) {
      value.references.push_back(read_reference_item(reader));
    }
  } else {
    // Values have no common length field, so an unknown type leaves no way to find the next item.
    throw std::runtime_error("Unsupported PSD descriptor value type: " + key_string(type));
  }
  return value;
}

}  // namespace kestro::psd
