// Writing a smart-filter stack as the "filterFX" object of a placed-layer descriptor: built
// anew, or patched into the object read from the file so that what the engine does not
// model survives.
#include <cmath>

#include "psd/codec/blend_mode_keys.h"
#include "psd/layer_styles/layer_style_blend_names.h"
#include "psd/smart_objects/detail/smart_filter_descriptors.h"

namespace kestro::psd {

namespace {

// These keys are paired by index with the array from stack_flags; a change of order in one needs
// the same change in the other.
constexpr std::array<std::string_view, 5> kStackFlags{
    "enab", "validAtPosition", "filterMaskEnable", "filterMaskLinked",
    "filterMaskExtendWithWhite"};

std::array<bool, 5> stack_flags(const SmartFilterStack& stack) {
  return {stack.enabled, stack.valid_at_position, stack.mask_enabled, stack.mask_linked,
          stack.mask_extend_with_white};
}

// Null stands for a missing value, another kind, an empty object pointer or another class, so one
// test covers them all.
DescriptorObject* object_of(DescriptorValue* value, std::string_view class_id) {
  if (value == nullptr || value->kind != kDescriptorObject || !value->object ||
      value->object->class_id != class_id) {
    return nullptr;
  }
  return value->object.get();
}

// Accepting null lets a lookup result be tested without a check of its own.
bool has_type(const DescriptorValue* value, std::uint32_t kind) {
  return value != nullptr && value->kind == kind;
}

// Writes one parameter into the existing item of its key, which must have the rule's type.
bool patch_parameter(DescriptorObject& filter, const FilterParameterRule& rule, double value) {
  // The item is found under either key and changed where it is, so the file's own spelling of the
  // key stays.
  DescriptorValue* item = descriptor_value_either(filter, rule.key, rule.alternative);
  if (item == nullptr) return false;
  switch (rule.type) {
    case FilterParameterType::integer:
      if (item->kind != kDescriptorInteger) return false;
      item->integer = static_cast<std::int32_t>(value);
      return true;
    case FilterParameterType::unit_float:
      // The unit has to match because the number is written without conversion.
      if (item->kind != kDescriptorUnitFloat || item->unit != rule.unit) return false;
      item->number = value;
      return true;
    case FilterParameterType::enumerated:
      if (item->kind != kDescriptorEnumerated) return false;
      // A rule of one word (the radial blur's spin method) only accepts that word, which
      // stays as it is.
      if (rule.words[1].empty()) return item->value_id == rule.words[0];
      item->value_id = std::string(filter_parameter_word(rule, value));
      return true;
    case FilterParameterType::boolean:
      if (item->kind != kDescriptorBoolean) return false;
      item->boolean = value != 0.0;
      return true;
  }
  return false;
}

bool patch_entry(DescriptorValue& value, const SmartFilterEntry& entry) {
  // The values are checked against their limits before the item is touched. Later steps can still
  // fail with part of the item already written, so a false result means the descriptor is not to
  // be used.
  const std::optional<SmartFilterDescriptorSpec> spec = smart_filter_descriptor_spec(entry);
  if (!spec) return false;
  DescriptorObject* item = object_of(&value, "filterFX");
  if (item == nullptr) return false;

  DescriptorValue* enabled = descriptor_value_either(*item, "enab", {});
  DescriptorValue* has_options = descriptor_value_either(*item, "hasoptions", {});
  if (!has_type(enabled, kDescriptorBoolean) || !has_type(has_options, kDescriptorBoolean)) {
    return false;
  }
  enabled->boolean = entry.enabled;
  has_options->boolean = entry.has_options;
  if (!set_smart_filter_color(*item, "FrgC", entry.foreground) ||
      !set_smart_filter_color(*item, "BckC", entry.background)) {
    return false;
  }

  DescriptorValue* name = descriptor_value_either(*item, "Nm  ", "Nm");
  DescriptorValue* filter_id = descriptor_value_either(*item, "filterID", {});
  DescriptorObject* blend = object_of(descriptor_value_either(*item, "blendOptions", {}),
                                      "blendOptions");
  // The class has to be that of the entry's kind: an item holding "GsnB" cannot be continued by a
  // Median entry.
  DescriptorObject* filter =
      object_of(descriptor_value_either(*item, "Fltr", {}), spec->row->class_id);
  if (!has_type(name, kDescriptorText) || !has_type(filter_id, kDescriptorInteger) ||
      blend == nullptr || filter == nullptr) {
    return false;
  }
  // An empty name keeps the one in the file, whereas a newly made item falls back to the menu
  // name.
  if (!entry.name.empty()) name->text = entry.name;
  filter_id->integer = static_cast<std::int32_t>(spec->row->filter_id);

  DescriptorValue* opacity = descriptor_value_either(*blend, "Opct", {});
  DescriptorValue* mode = descriptor_value_either(*blend, "Md  ", "Md");
  if (!has_type(opacity, kDescriptorUnitFloat) || opacity->unit != "#Prc" ||
      !has_type(mode, kDescriptorEnumerated) || mode->type_id != "BlnM") {
    return false;
  }
  // The opacity runs from 0 to 1 and the item holds percent, so 0.4 is written as 40.
  opacity->number = entry.opacity < 0.0 ? 0.0 : entry.opacity > 1.0 ? 100.0 : entry.opacity * 100.0;
  // A mode kept keeps its form; a changed one is written in the form the file used, as a
  // code where the mode has one.
  BlendMode read_mode = BlendMode::normal;
  // The lookup result matters as well as the mode: for an unknown word read_mode stays normal,
  // which would pass for a match when the entry is normal too.
  if (!known_smart_filter_blend_mode(mode->value_id, read_mode) || read_mode != entry.blend_mode) {
    const std::string_view code = blend_mode_descriptor_code(entry.blend_mode);
    // Four characters are taken as the code form: "Mltp" is replaced by the new mode's code if it
    // has one, while "normal" is replaced by a name.
    const bool coded = mode->value_id.size() == 4;
    mode->value_id = std::string(coded && !code.empty() ? code
                                                        : blend_mode_lfx2_string(entry.blend_mode));
  }

  for (std::size_t i = 0; i < spec->row->parameters.size(); ++i) {
    // Every parameter of the row has to be present already. Other items of the filter object are
    // not touched.
    if (!patch_parameter(*filter, spec->row->parameters[i], spec->values[i])) return false;
  }
  return true;
}

}  // namespace

std::optional<DescriptorValue> make_smart_filter_descriptor(const SmartFilterStack& stack) {
  // An empty stack is refused and not written as an empty list.
  if (stack.unsupported || stack.entries.empty()) return std::nullopt;
  DescriptorObject object = descriptor_object_of_class("filterFXStyle");
  const std::array<bool, 5> flags = stack_flags(stack);
  for (std::size_t i = 0; i < flags.size(); ++i) {
    add_smart_filter_value(object, std::string(kStackFlags[i]), false,
                           descriptor_bool_value(flags[i]));
  }
  DescriptorValue list;
  list.kind = kDescriptorList;
  list.list.reserve(stack.entries.size());
  for (const SmartFilterEntry& entry : stack.entries) {
    std::optional<DescriptorValue> item = make_smart_filter_entry_descriptor(entry);
    // One entry that cannot be written rejects the whole stack, so no filter is dropped silently.
    if (!item) return std::nullopt;
    list.list.push_back(std::move(*item));
  }
  add_smart_filter_value(object, "filterFXList", false, std::move(list));
  return descriptor_object_value(std::move(object));
}

bool patch_smart_filter_descriptor(DescriptorValue& filter_fx, const SmartFilterStack& stack,
                                   const std::vector<std::optional<std::uint64_t>>& entry_sources) {
  DescriptorObject* object = object_of(&filter_fx, "filterFXStyle");
  if (object == nullptr || stack.unsupported) return false;
  const std::array<bool, 5> flags = stack_flags(stack);
  for (std::size_t i = 0; i < flags.size(); ++i) {
    DescriptorValue* flag = descriptor_value_either(*object, kStackFlags[i], {});
    // A missing flag is not added; it makes the patch fail.
    if (!has_type(flag, kDescriptorBoolean)) return false;
    flag->boolean = flags[i];
  }
  DescriptorValue* list = descriptor_value_either(*object, "filterFXList", {});
  if (!has_type(list, kDescriptorList)) return false;

  if (entry_sources.empty()) {
    // Without sources, entry i continues item i, so both sides need the same count.
    if (list->list.size() != stack.entries.size()) return false;
  } else {
    if (entry_sources.size() != stack.entries.size()) return false;
    // The sources are positions in the old list, so the new one is built beside it. With two old
    // items, the sources 1, none, 0 give the second item, a new one, then the first; an old item
    // that no source names is left out.
    std::vector<DescriptorValue> rebuilt;
    rebuilt.reserve(stack.entries.size());
    for (std::size_t i = 0; i < stack.entries.size(); ++i) {
      if (entry_sources[i]) {
        if (*entry_sources[i] >= list->list.size()) return false;
        rebuilt.push_back(list->list[std::size_t(*entry_sources[i])]);  // a deep copy
      } else {
        std::optional<DescriptorValue> item = make_smart_filter_entry_descriptor(stack.entries[i]);
        if (!item) return false;
        rebuilt.push_back(std::move(*item));
      }
    }
    // The old list is replaced only after every source has been resolved.
    list->list = std::move(rebuilt);
  }

  // By now item i belongs to entry i in both cases. The copied items still hold their old values
  // and get the entry's here; new items pass through the same step.
  for (std::size_t i = 0; i < stack.entries.size(); ++i) {
    if (!patch_entry(list->list[i], stack.entries[i])) return false;
  }
  return true;
}

}  // namespace kestro::psd
