// Deep copies of descriptor values and the typed lookups.
#include "psd/codec/descriptor.h"

namespace kestro::psd {

// Copying a value duplicates its nested object, and since lists and the object's map hold values
// that copy through this same constructor, the duplication runs down the whole tree. The typed
// lookups share one path: each goes through descriptor_value and then checks the kind before it
// trusts a member. The pointers handed out lead into the object that was searched, so they last
// only as long as that entry does.
DescriptorValue::DescriptorValue(const DescriptorValue& other)
    : kind(other.kind),
      boolean(other.boolean),
      integer(other.integer),
      large_integer(other.large_integer),
      number(other.number),
      unit(other.unit),
      text(other.text),
      type_id(other.type_id),
      value_id(other.value_id),
      type_id_long_form(other.type_id_long_form),
      value_id_long_form(other.value_id_long_form),
      global(other.global),
      alias(other.alias),
      object(other.object ? std::make_shared<DescriptorObject>(*other.object) : nullptr),
      list(other.list),
      raw(other.raw),
      numbers(other.numbers),
      references(other.references) {}

DescriptorValue& DescriptorValue::operator=(const DescriptorValue& other) {
  if (this != &other) {
    // The full copy exists before this value changes, so a failed allocation leaves it intact, and
    // assigning from a value nested inside this one still reads live data.
    DescriptorValue copy(other);
    *this = std::move(copy);
  }
  return *this;
}

void DescriptorObject::set(const std::string& key, DescriptorValue value) {
  const auto found = values.find(key);
  if (found != values.end()) {
    found->second = std::move(value);
    return;
  }
  key_order.push_back({key, false});
  values.emplace(key, std::move(value));
}

const DescriptorValue* descriptor_value(const DescriptorObject& object, std::string_view key) {
  const auto found = object.values.find(std::string(key));
  return found == object.values.end() ? nullptr : &found->second;
}

const DescriptorObject* descriptor_object(const DescriptorObject& object, std::string_view key) {
  const DescriptorValue* value = descriptor_value(object, key);
  // An object array fills `object` too, so the kind decides here, not the pointer.
  if (value == nullptr || value->kind != kDescriptorObject) {
    return nullptr;
  }
  return value->object.get();
}

bool descriptor_bool(const DescriptorObject& object, std::string_view key, bool fallback) {
  const DescriptorValue* value = descriptor_value(object, key);
  return value != nullptr && value->kind == kDescriptorBoolean ? value->boolean : fallback;
}

double descriptor_number(const DescriptorObject& object, std::string_view key, double fallback) {
  const DescriptorValue* value = descriptor_value(object, key);
  if (value == nullptr) {
    return fallback;
  }
  switch (value->kind) {
    case kDescriptorDouble:
    case kDescriptorUnitFloat:
      return value->number;
    case kDescriptorInteger:
      return static_cast<double>(value->integer);
    case kDescriptorLargeInteger:
      // Beyond 2^53 the conversion may round: 9007199254740993 comes back as 9007199254740992.
      return static_cast<double>(value->large_integer);
    default:
      return fallback;
  }
}

}  // namespace kestro::psd
