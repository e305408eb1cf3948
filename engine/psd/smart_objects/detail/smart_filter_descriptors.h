// The smart-filter table of the placed-layer code: the thirteen filter kinds with their
// descriptor classes, ids and parameters, the descriptor of one filter-list item, and the
// small readers and writers of filter colours and descriptor values these items use.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/blend_mode.h"
#include "model/rgb_color.h"
#include "model/smart_filter_stack.h"
#include "psd/codec/descriptor.h"
#include "psd/codec/descriptor_values.h"

namespace kestro::psd {

enum class FilterParameterType : std::uint8_t { integer, unit_float, enumerated, boolean };

// One parameter of a filter's "Fltr" object. Reading looks the key up, then the
// alternative; the value must have the type (and the unit or enumeration type), lie within
// min..max (integers and unit floats) and be a whole number when `whole` is set. An
// enumeration's value is the index of its word in `words`.
struct FilterParameterRule {
  std::string_view key;
  std::string_view alternative;  // empty when there is none
  FilterParameterType type = FilterParameterType::integer;
  std::string_view unit;  // unit of a unit float, or the enumeration's type
  double min = 0.0;
  double max = 0.0;
  bool whole = false;
  std::array<std::string_view, 3> words{};  // enumeration words, unused ones empty
};

// One row of the filter table.
struct SmartFilterKindRow {
  std::int32_t kind = 0;
  std::string_view menu_name;     // the item's name when the entry has none
  std::string_view display_name;  // the name of the "Fltr" object
  std::string_view class_id;      // of the "Fltr" object
  bool long_class = false;        // the class id is written (and read) with its length
  std::uint32_t filter_id = 0;
  std::span<const FilterParameterRule> parameters;
};

// The row of a kind (1..13), or null.
const SmartFilterKindRow* smart_filter_kind_row(std::int32_t kind);

// The rows in the order reading tries them.
std::span<const SmartFilterKindRow* const> smart_filter_rows_in_reading_order();

// The write plan of an entry: its row and its parameter values in the row's order (an
// enumeration as its word index, a flag as 0 or 1). Empty when the kind is 0 or unknown,
// the settings are not those of the kind, or a value breaks the row's limits.
struct SmartFilterDescriptorSpec {
  const SmartFilterKindRow* row = nullptr;
  std::array<double, 4> values{};
};
std::optional<SmartFilterDescriptorSpec> smart_filter_descriptor_spec(const SmartFilterEntry& entry);

// The settings of a kind from its parameter values in the row's order.
SmartFilterSettings smart_filter_settings_from_values(std::int32_t kind,
                                                      std::span<const double> values);

// The word an enumeration parameter writes for a value: the word of that index, the last
// word for any other value.
std::string_view filter_parameter_word(const FilterParameterRule& rule, double value);

// The "Objc" item of a filter list for the entry; empty exactly when smart_filter_descriptor_spec
// finds no writable kind and settings for it.
std::optional<DescriptorValue> make_smart_filter_entry_descriptor(const SmartFilterEntry& entry);

// Blend modes a filter item may carry: the names blend_mode_lfx2_string writes for every
// mode, so that whatever the writer puts in a file reads back as the same mode, and the
// four-character codes Photoshop writes ("Nrml", "Mltp", ...). False, `mode` untouched, for
// anything else.
bool known_smart_filter_blend_mode(std::string_view name, BlendMode& mode);

// An "Objc" of class "RGBC" whose "Rd  ", "Grn ", "Bl  " are each a finite "long" or
// "doub": the channels rounded (halves away from zero) and clamped to 0..255.
std::optional<RgbColor> smart_filter_rgb_color(const DescriptorObject& object,
                                               std::string_view key);
// An "Objc" of class "RGBC" holding the three channels as "doub" values.
DescriptorValue smart_filter_color(RgbColor color);
// Overwrites the channels of an existing "RGBC" object in place, each in its own type
// ("long" or "doub"). Stops at the first missing or mistyped channel and returns false;
// channels written before it stay written.
bool set_smart_filter_color(DescriptorObject& object, std::string_view key, RgbColor color);

// Appends the key to the object's key order and stores the value; a key already stored
// keeps its earlier value.
void add_smart_filter_value(DescriptorObject& object, std::string key, bool long_key,
                            DescriptorValue value);

// The value under the key, else under the alternative key, else null.
const DescriptorValue* descriptor_value_either(const DescriptorObject& object,
                                               std::string_view key,
                                               std::string_view alternative);
DescriptorValue* descriptor_value_either(DescriptorObject& object, std::string_view key,
                                         std::string_view alternative);

DescriptorObject descriptor_object_of_class(std::string_view class_id, bool long_class = false,
                                            std::string_view name = {});

// The "filterFX" value of a placed-layer descriptor read into a stack; never fails: what
// the engine cannot render or write leaves the stack unsupported or an entry of kind 0.
// Each entry remembers the list position it was read from.
SmartFilterStack read_smart_filter_stack(const DescriptorValue& value);

// The "filterFX" object of a stack, built anew; empty when the stack is unsupported, has no
// entries or an entry has no descriptor.
std::optional<DescriptorValue> make_smart_filter_descriptor(const SmartFilterStack& stack);

// Brings a "filterFX" value read from a file in line with the stack, keeping every item the
// engine does not model. `entry_sources` is empty (the list holds one item per entry, in
// order) or holds, per entry, the index of the list item it continues or nothing for a new
// entry. False on any mismatch; the value may then be partly changed, so callers patch a
// copy.
bool patch_smart_filter_descriptor(DescriptorValue& filter_fx, const SmartFilterStack& stack,
                                   const std::vector<std::optional<std::uint64_t>>& entry_sources);

}  // namespace kestro::psd
