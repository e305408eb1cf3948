// Reads XML property lists, the format of a bundle's Info.plist, into a tree of values.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/export.h"

namespace platform PLATFORM_API {

struct PropertyEntry;

// One value of a property list.
struct PropertyValue {
  enum class Kind { string, integer, real, boolean, date, data, array, dictionary };

  Kind kind = Kind::string;
  // Content of string, integer, real, date and data elements with character references decoded, as
  // written (numbers and dates are not interpreted); "true" or "false" for booleans.
  std::string text;
  std::vector<PropertyValue> items;    // array elements, in order
  std::vector<PropertyEntry> entries;  // dictionary entries, in file order

  // Dictionary lookup: the value stored under `key`, the last one when the key repeats; null when the key
  // is absent or this value is not a dictionary.
  const PropertyValue* find(std::string_view key) const;
};

struct PropertyEntry {
  std::string key;
  PropertyValue value;
};

// Deepest nesting of arrays and dictionaries the reader accepts.
inline constexpr std::size_t kMaxPropertyListDepth = 64;

// Parses an XML property list: an optional byte-order mark, XML declaration, document type and comments,
// then a <plist> element holding exactly one value. Element types: dict (key and value pairs), array,
// string, integer, real, date, data, true and false; the character references &lt; &gt; &amp; &quot;
// &apos; and &#...; are decoded. Throws std::invalid_argument, naming the byte offset, for anything else
// (CDATA sections, unknown elements, truncation, nesting deeper than kMaxPropertyListDepth).
PLATFORM_API PropertyValue parse_property_list(std::string_view xml);

}  // namespace platform
