// Registration, lookup, default invocations and normalisation of filter invocations, and
// applying a registered filter.
#include "filters/filter_registry.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <utility>

namespace kestro {
namespace {

// Lengths first, then bytes: no index is kept for a few dozen definitions.
const FilterDefinition* find_definition(const std::vector<FilterDefinition>& definitions,
                                        std::string_view id) {
  for (const FilterDefinition& definition : definitions) {
    // An exact, case-sensitive match. The returned pointer refers to an element of the vector
    // itself, so it lives only as long as that element stays in place.
    if (definition.id.size() == id.size() && definition.id == id) return &definition;
  }
  return nullptr;
}

// A bound of the catalogue as an int64, saturating (the catalogue's bounds are small; a
// bound past the int64 range must not make the conversion undefined).
std::int64_t saturated_int64(double value) {
  // 2^63 is exact as a double while the largest int64, 2^63 - 1, is not, so the upper test must be
  // >=: a value equal to kLimit already fails to fit.
  constexpr double kLimit = 9.2233720368547748e18;  // 2^63
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(value);
}

// The accepted and clamped value of one parameter, or nothing when its kind is wrong.
std::optional<FilterParameterValue> accepted_value(const FilterParameterDefinition& d,
                                                   const FilterParameterValue& value) {
  switch (d.kind) {
    case FilterParameterKind::integer: {
      const auto* v = std::get_if<std::int64_t>(&value);
      // No conversion between kinds: a double such as 3.0 is refused here, not rounded.
      if (v == nullptr) return std::nullopt;
      std::int64_t out = *v;
      // Rounding the bounds inwards keeps the result a whole number inside the range: with bounds
      // 0.5 and 9.7, a 0 becomes 1 and a 12 becomes 9.
      if (d.minimum) out = std::max(out, saturated_int64(std::ceil(*d.minimum)));
      if (d.maximum) out = std::min(out, saturated_int64(std::floor(*d.maximum)));
      return FilterParameterValue{out};
    }
    case FilterParameterKind::number: {
      double out = 0.0;
      if (const auto* v = std::get_if<double>(&value)) {
        // Not-a-number compares false with both bounds and would slip through the clamping below,
        // so non-finite values are refused first.
        if (!std::isfinite(*v)) return std::nullopt;
        out = *v;
      } else if (const auto* i = std::get_if<std::int64_t>(&value); i && d.accepts_integer) {
        out = static_cast<double>(*i);
      } else {
        return std::nullopt;
      }
      if (d.minimum && out < *d.minimum) out = *d.minimum;
      if (d.maximum && out > *d.maximum) out = *d.maximum;
      return FilterParameterValue{out};
    }
    case FilterParameterKind::boolean:
      if (!std::holds_alternative<bool>(value)) return std::nullopt;
      return value;
    case FilterParameterKind::choice: {
      const auto* text = std::get_if<std::string>(&value);
      if (text == nullptr) return std::nullopt;
      for (const FilterParameterOption& option : d.options) {
        // There is no nearest choice to clamp to, so text outside the options is refused.
        if (option.value.size() == text->size() && option.value == *text) return value;
      }
      return std::nullopt;
    }
  }
  // Reached only when d.kind holds none of the enumerators, since each case above returns.
  return std::nullopt;
}

}  // namespace

// The vector's own destructor promises no element order; popping from the back fixes it as last to
// first.
FilterRegistry::~FilterRegistry() {
  while (!definitions_.empty()) definitions_.pop_back();
}

void FilterRegistry::register_filter(FilterDefinition definition) {
  if (definition.id.empty()) throw std::invalid_argument("Filter identifier cannot be empty");
  if (!definition.apply) throw std::invalid_argument("Filter implementation cannot be empty");
  // Unique ids let find stop at the first match. All three checks come before the vector is
  // touched, so a throw leaves it as it was.
  if (find(definition.id) != nullptr) {
    throw std::invalid_argument("Filter identifier is already registered");
  }
  // Growth may reallocate the vector, which is why pointers obtained earlier from find must not be
  // kept across this call.
  definitions_.push_back(std::move(definition));
}

const FilterDefinition* FilterRegistry::find(std::string_view id) const {
  return find_definition(definitions_, id);
}

FilterInvocation FilterRegistry::default_invocation(std::string_view id, RgbColor foreground,
                                                    RgbColor background) const {
  const FilterDefinition* definition = find(id);
  // A filter with only a starter can be applied by id but has no invocation.
  if (definition == nullptr || !definition->catalog.execute) {
    throw std::invalid_argument("Unknown or uncatalogued filter identifier");
  }
  FilterInvocation invocation;
  invocation.filter_id = definition->id;
  invocation.version = definition->catalog.version;
  for (const FilterParameterDefinition& parameter : definition->catalog.parameters) {
    invocation.parameters.try_emplace(parameter.id, parameter.default_value);
  }
  invocation.foreground = foreground;
  invocation.background = background;
  return invocation;
}

std::optional<FilterInvocation> FilterRegistry::normalize(
    const FilterInvocation& invocation) const {
  const FilterDefinition* definition = find(invocation.filter_id);
  // The version must match exactly; parameters of another version are not converted. This test
  // also covers what default_invocation throws for, so the call below cannot fail on the id.
  if (definition == nullptr || !definition->catalog.execute ||
      invocation.version != definition->catalog.version) {
    return std::nullopt;
  }
  FilterInvocation result =
      default_invocation(invocation.filter_id, invocation.foreground, invocation.background);
  // Walking the catalogue instead of the given parameters is what drops unknown keys, whatever
  // their values.
  for (const FilterParameterDefinition& parameter : definition->catalog.parameters) {
    const auto given = invocation.parameters.find(std::string_view(parameter.id));
    if (given == invocation.parameters.end()) continue;
    std::optional<FilterParameterValue> value = accepted_value(parameter, given->second);
    // One value of the wrong kind rejects the whole invocation instead of falling back to its
    // default. For an integer ranging from 1 to 10, 25 becomes 10, a missing entry keeps the
    // default and text gives an empty result.
    if (!value) return std::nullopt;
    // The default is already stored under this key, so the value must overwrite it; try_emplace
    // would keep the default.
    result.parameters.insert_or_assign(parameter.id, std::move(*value));
  }
  return result;
}

bool FilterRegistry::supports(const FilterInvocation& invocation) const {
  // Out-of-range numbers still count as supported, because normalize clamps them.
  return normalize(invocation).has_value();
}

void FilterRegistry::apply(std::string_view id, PixelBuffer& buffer) const {
  const FilterDefinition* definition = find(id);
  if (definition == nullptr) throw std::invalid_argument("Unknown filter identifier");
  definition->apply(buffer);
}

void FilterRegistry::apply(const FilterInvocation& invocation, PixelBuffer& buffer,
                           const FilterProgress* progress) const {
  // Done before the executor sees the buffer, so a refused invocation leaves the pixels unchanged.
  const std::optional<FilterInvocation> normalized = normalize(invocation);
  if (!normalized) throw std::invalid_argument("Unsupported filter invocation");
  // Needs no null check: normalize succeeded, so the id is registered and its execute is set.
  const FilterDefinition* definition = find(normalized->filter_id);
  definition->catalog.execute(*this, *normalized, buffer, progress);
}

}  // namespace kestro
