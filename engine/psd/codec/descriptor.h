// Photoshop action descriptors in memory: objects, typed values, reference items, and the
// lookups through which block parsers read them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

// DescriptorValue::kind, with the type codes that produce each kind.
inline constexpr std::uint32_t kDescriptorEmpty = 0;          // never read; cannot be written
inline constexpr std::uint32_t kDescriptorBoolean = 1;        // "bool"
inline constexpr std::uint32_t kDescriptorInteger = 2;        // "long"
inline constexpr std::uint32_t kDescriptorLargeInteger = 3;   // "comp"
inline constexpr std::uint32_t kDescriptorDouble = 4;         // "doub"
inline constexpr std::uint32_t kDescriptorUnitFloat = 5;      // "UntF"
inline constexpr std::uint32_t kDescriptorText = 6;           // "TEXT"
inline constexpr std::uint32_t kDescriptorEnumerated = 7;     // "enum"
inline constexpr std::uint32_t kDescriptorClass = 8;          // "type", "GlbC"
inline constexpr std::uint32_t kDescriptorObject = 9;         // "Objc", "GlbO"
inline constexpr std::uint32_t kDescriptorList = 10;          // "VlLs"
inline constexpr std::uint32_t kDescriptorRawData = 11;       // "tdta", "alis"
inline constexpr std::uint32_t kDescriptorUnitFloats = 12;    // "UnFl"
inline constexpr std::uint32_t kDescriptorObjectArray = 13;   // "ObAr"
inline constexpr std::uint32_t kDescriptorReference = 14;     // "obj "

// One item of an "obj " reference.
struct DescriptorReferenceItem {
  std::string form;  // "prop", "Enmr", "rele", "Idnt", "indx", "name" or "Clss"
  std::string class_name;  // UTF-8
  std::string class_id;
  bool class_id_long_form = false;
  std::string key;  // property key ("prop") or enumeration type ("Enmr")
  bool key_long_form = false;
  std::string enum_value;  // "Enmr"
  bool enum_value_long_form = false;
  std::uint32_t number = 0;  // "rele", "Idnt", "indx"
  std::string name;          // "name", UTF-8
};

struct DescriptorObject;

// One typed value; only the members of its kind are meaningful (see descriptor_reader.h).
// Copies are deep: a copy owns its own nested descriptor, so editing it never changes the
// value it was copied from.
struct DescriptorValue {
  DescriptorValue() = default;
  DescriptorValue(const DescriptorValue& other);
  DescriptorValue& operator=(const DescriptorValue& other);
  DescriptorValue(DescriptorValue&&) noexcept = default;
  DescriptorValue& operator=(DescriptorValue&&) noexcept = default;
  ~DescriptorValue() = default;

  std::uint32_t kind = kDescriptorEmpty;
  bool boolean = false;
  std::int32_t integer = 0;        // "long"; low 32 bits of "comp"; the u32 of "ObAr"
  std::int64_t large_integer = 0;  // "comp"
  double number = 0.0;             // "doub", "UntF"
  std::string unit;                // 4 characters: "UntF", "UnFl"
  std::string text;                // "TEXT"; a copy of the class id for "type"
  std::string type_id;             // enumeration type; class name of "type"
  std::string value_id;            // enumeration value; class id of "type"
  bool type_id_long_form = false;
  bool value_id_long_form = false;
  bool global = false;  // read as "GlbO"
  bool alias = false;   // read as "alis"
  std::shared_ptr<DescriptorObject> object;  // "Objc", "GlbO", "ObAr"
  std::vector<DescriptorValue> list;         // "VlLs"
  std::vector<std::uint8_t> raw;             // "tdta", "alis"
  std::vector<double> numbers;               // "UnFl"
  std::vector<DescriptorReferenceItem> references;  // "obj "
};

struct DescriptorObject {
  struct KeyEntry {
    std::string key;
    bool long_form = false;  // stored with an explicit length even when 4 characters long
  };

  std::string class_name;  // UTF-8, often empty
  std::string class_id;    // as stored, usually 4 characters
  bool class_id_long_form = false;
  std::map<std::string, DescriptorValue> values;
  // Keys in the order first seen; a key appears once. A key of `values` missing here is
  // still written, after these.
  std::vector<KeyEntry> key_order;

  // Stores a value the way the reader does: a new key goes to the end of key_order in the
  // short form, an existing key keeps its place.
  void set(const std::string& key, DescriptorValue value);
};

// Lookups never throw and never change the descriptor; keys match byte for byte.
const DescriptorValue* descriptor_value(const DescriptorObject& object, std::string_view key);
// The nested descriptor of an "Objc"/"GlbO" value ("ObAr" is not accepted), or null.
const DescriptorObject* descriptor_object(const DescriptorObject& object, std::string_view key);
bool descriptor_bool(const DescriptorObject& object, std::string_view key, bool fallback);
// "doub" and "UntF" numbers, "long" and "comp" integers; anything else gives the fallback.
double descriptor_number(const DescriptorObject& object, std::string_view key, double fallback);

}  // namespace psd
}  // namespace kestro
