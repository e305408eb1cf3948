// A filter invocation: which filter, at which catalogue version, with which parameter values
// and colours; and the value variant those parameters hold.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <variant>

#include "model/export.h"
#include "model/rgb_color.h"

namespace kestro KESTRO_API {

// A parameter value: integer, number, boolean or choice text, in this order.
using FilterParameterValue = std::variant<std::int64_t, double, bool, std::string>;

// Parameter values by id, ordered byte-wise and searchable by a string view.
using FilterParameterMap = std::map<std::string, FilterParameterValue, std::less<>>;

struct FilterInvocation {
  // "kestro.filters." followed by a snake_case name for the built-in filters.
  std::string filter_id;
  // Must equal the catalogue's version to be accepted.
  std::int32_t version = 1;
  FilterParameterMap parameters;
  RgbColor foreground{0, 0, 0};
  RgbColor background{255, 255, 255};

  friend bool operator==(const FilterInvocation&, const FilterInvocation&) = default;
};

}  // namespace kestro
