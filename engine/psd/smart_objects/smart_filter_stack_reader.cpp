// Reading the "filterFX" value of a placed-layer descriptor into a smart-filter stack.
#include <cmath>
#include <optional>

#include "psd/smart_objects/detail/smart_filter_descriptors.h"

namespace kestro::psd {

namespace {

const DescriptorObject* object_of(const DescriptorValue* value) {
  return value != nullptr && value->kind == kDescriptorObject ? value->object.get() : nullptr;
}

std::optional<bool> bool_item(const DescriptorObject& object, std::string_view key) {
  const DescriptorValue* value = descriptor_value(object, key);
  if (value == nullptr || value->kind != kDescriptorBoolean) return std::nullopt;
  return value->boolean;
}

// One parameter of a "Fltr" object by its rule; nothing when it is missing, mistyped or out
// of its limits.
std::optional<double> read_parameter(const DescriptorObject& filter,
                                     const FilterParameterRule& rule) {
  const DescriptorValue* value = descriptor_value_either(filter, rule.key, rule.alternative);
  if (value == nullptr) return std::nullopt;
  double number = 0.0;
  switch (rule.type) {
    case FilterParameterType::integer:
      if (value->kind != kDescriptorInteger) return std::nullopt;
      number = value->integer;
      break;
    case FilterParameterType::unit_float:
      if (value->kind != kDescriptorUnitFloat || value->unit != rule.unit) return std::nullopt;
      number = value->number;
      if (!std::isfinite(number) || (rule.whole && number != std::trunc(number))) {
        return std::nullopt;
      }
      break;
    case FilterParameterType::enumerated:
      if (value->kind != kDescriptorEnumerated || value->type_id != rule.unit) return std::nullopt;
      for (std::size_t i = 0; i < rule.words.size(); ++i) {
        if (!rule.words[i].empty() && value->value_id == rule.words[i]) return double(i);
      }
      return std::nullopt;
    case FilterParameterType::boolean:
      if (value->kind != kDescriptorBoolean) return std::nullopt;
      return value->boolean ? 1.0 : 0.0;
  }
  if (number < rule.min || number > rule.max) return std::nullopt;
  return number;
}

// Reads the "Fltr" object by the row whose class id and filter id match; the kind (0 when
// no row matches or a parameter fails) and its settings.
void read_filter_settings(const DescriptorObject& filter, SmartFilterEntry& entry) {
  for (const SmartFilterKindRow* row : smart_filter_rows_in_reading_order()) {
    if (filter.class_id != row->class_id || entry.filter_id != row->filter_id ||
        (row->long_class && !filter.class_id_long_form)) {
      continue;
    }
    std::array<double, 4> values{};
    for (std::size_t i = 0; i < row->parameters.size(); ++i) {
      const std::optional<double> value = read_parameter(filter, row->parameters[i]);
      if (!value) return;
      values[i] = *value;
    }
    entry.kind = row->kind;
    entry.settings = smart_filter_settings_from_values(
        row->kind, std::span<const double>(values.data(), row->parameters.size()));
    return;
  }
}

// Layout of one item: "Objc" of class "filterFX" with "Nm  " (or "Nm"), "blendOptions"
// ("Opct" in percent, "Md  " or "Md"), "enab", "hasoptions", "FrgC", "BckC", "Fltr" and
// "filterID". Fields are read as far as they go; the kind stays 0 unless all of them are
// good and the filter matches a table row.
SmartFilterEntry read_entry(const DescriptorValue& value) {
  SmartFilterEntry entry;
  const DescriptorObject* item = object_of(&value);
  if (item == nullptr) return entry;
  bool good = item->class_id == "filterFX";

  const DescriptorValue* name = descriptor_value_either(*item, "Nm  ", "Nm");
  if (name != nullptr && name->kind == kDescriptorText) {
    entry.name = name->text;
  } else {
    good = false;
  }
  const std::optional<bool> enabled = bool_item(*item, "enab");
  const std::optional<bool> has_options = bool_item(*item, "hasoptions");
  if (enabled) entry.enabled = *enabled;
  if (has_options) entry.has_options = *has_options;
  const DescriptorValue* filter_id = descriptor_value(*item, "filterID");
  if (filter_id != nullptr && filter_id->kind == kDescriptorInteger) {
    entry.filter_id = static_cast<std::uint32_t>(filter_id->integer);
    good = good && enabled && has_options;
  } else {
    good = false;
  }

  const DescriptorObject* blend = object_of(descriptor_value(*item, "blendOptions"));
  if (blend == nullptr || blend->class_id != "blendOptions") {
    good = false;
  } else {
    const DescriptorValue* opacity = descriptor_value(*blend, "Opct");
    if (opacity != nullptr && opacity->kind == kDescriptorUnitFloat && opacity->unit == "#Prc" &&
        std::isfinite(opacity->number) && opacity->number >= 0.0 && opacity->number <= 100.0) {
      entry.opacity = opacity->number / 100.0;
    } else {
      good = false;
    }
    const DescriptorValue* mode = descriptor_value_either(*blend, "Md  ", "Md");
    if (mode == nullptr || mode->kind != kDescriptorEnumerated || mode->type_id != "BlnM" ||
        !known_smart_filter_blend_mode(mode->value_id, entry.blend_mode)) {
      good = false;
    }
  }

  if (const std::optional<RgbColor> color = smart_filter_rgb_color(*item, "FrgC")) {
    entry.foreground = *color;
  } else {
    good = false;
  }
  if (const std::optional<RgbColor> color = smart_filter_rgb_color(*item, "BckC")) {
    entry.background = *color;
  } else {
    good = false;
  }

  const DescriptorObject* filter = object_of(descriptor_value(*item, "Fltr"));
  if (filter == nullptr) return entry;
  entry.filter_class = filter->class_id;
  SmartFilterEntry read = entry;
  read_filter_settings(*filter, read);
  if (good && read.kind != 0) return read;
  return entry;
}

}  // namespace

// Layout: "Objc" of class "filterFXStyle" with the bools "enab", "validAtPosition",
// "filterMaskEnable", "filterMaskLinked", "filterMaskExtendWithWhite" and the list
// "filterFXList" of filter items.
SmartFilterStack read_smart_filter_stack(const DescriptorValue& value) {
  SmartFilterStack stack;
  stack.unsupported = true;
  const DescriptorObject* object = object_of(&value);
  if (object == nullptr) return stack;

  bool supported = object->class_id == "filterFXStyle";
  const auto flag = [&](std::string_view key, bool& field) {
    const std::optional<bool> read = bool_item(*object, key);
    if (read) {
      field = *read;
    } else {
      supported = false;
    }
  };
  flag("enab", stack.enabled);
  flag("validAtPosition", stack.valid_at_position);
  flag("filterMaskEnable", stack.mask_enabled);
  flag("filterMaskLinked", stack.mask_linked);
  flag("filterMaskExtendWithWhite", stack.mask_extend_with_white);
  supported = supported && !stack.mask_linked;
  stack.mask_outside_value = stack.mask_extend_with_white ? 255 : 0;

  const DescriptorValue* list = descriptor_value(*object, "filterFXList");
  if (list == nullptr || list->kind != kDescriptorList || list->list.empty()) return stack;
  stack.entries.reserve(list->list.size());
  for (std::size_t i = 0; i < list->list.size(); ++i) {
    SmartFilterEntry entry = read_entry(list->list[i]);
    entry.source_item = i;
    supported = supported && entry.kind != 0;
    stack.entries.push_back(std::move(entry));
  }
  stack.unsupported = !supported;
  return stack;
}

}  // namespace kestro::psd
