// The inks of a gradient fill's CMYK colour stops.
#include "psd/vector_blocks/gradient_fill_inks.h"

#include <algorithm>
#include <utility>

#include "psd/layer_styles/descriptor_style_values.h"
#include "psd/vector_blocks/detail/block_descriptors.h"

namespace kestro::psd {

namespace {

// percent / 100 clamped to 0..1; NaN gives 0.
double ink_fraction(const DescriptorObject& color, std::string_view key) {
  // A percentage of 37.5 gives 0.375 and 130 gives 1.0; a missing key reads as 0 percent, so that
  // ink is absent.
  const double value = descriptor_number(color, key, 0.0) / 100.0;
  return value > 0.0 ? std::min(value, 1.0) : 0.0;
}

// The stop location as the gradient reader takes it: Lctn / 4096 in single precision,
// clamped to 0..1.
float stop_location(const DescriptorObject& stop) {
  // Lctn 2048 gives 0.5. Narrowing to float before the sort matters: locations that differ only
  // beyond single precision become equal and then keep their stored order.
  const float location = static_cast<float>(descriptor_number(stop, "Lctn", 0.0) / 4096.0);
  return location > 0.0f ? std::min(location, 1.0f) : 0.0f;
}

}  // namespace

std::optional<std::vector<std::array<double, 4>>> gradient_fill_stop_inks(
    std::span<const std::uint8_t> payload) {
  const std::optional<DescriptorObject> content = read_block_descriptor(payload);
  if (!content) return std::nullopt;
  const DescriptorObject* grad = descriptor_object(*content, "Grad");
  // A gradient without "GrdF" counts as one made of stops, because the default is "CstS".
  if (grad == nullptr || descriptor_enum(*grad, "GrdF", "CstS") == "ClNs") return std::nullopt;
  std::vector<std::pair<float, std::array<double, 4>>> stops;
  for (const DescriptorObject* stop : descriptor_list_objects(*grad, "Clrs")) {
    const DescriptorObject* color = descriptor_object(*stop, "Clr ");
    // One stop in another colour class drops the whole result, so a returned list has an entry for
    // every stop and can be matched to the read gradient by index.
    if (color == nullptr || color->class_id != "CMYC") return std::nullopt;
    const std::array<double, 4> inks{ink_fraction(*color, "Cyn "), ink_fraction(*color, "Mgnt"),
                                     ink_fraction(*color, "Ylw "), ink_fraction(*color, "Blck")};
    stops.emplace_back(stop_location(*stop), inks);
  }
  if (stops.empty()) return std::nullopt;
  // The sort must be stable: two stops at 2048 form a hard edge, and swapping them would reverse
  // its colours.
  std::stable_sort(stops.begin(), stops.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::array<double, 4>> inks;
  inks.reserve(stops.size());
  for (const auto& stop : stops) inks.push_back(stop.second);
  return inks;
}

}  // namespace kestro::psd
