// Mask parameters of layer records: the vector mask's kept on reading, all four on writing.
#include "psd/document/detail/layer_mask_parameters.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "model/number_text.h"
#include "psd/document/layer_encoding.h"

namespace kestro::psd {

namespace {

// Carries mask density and feather between layer records and the layer model. Reading keeps the
// vector mask's two values as metadata text under these keys. Writing takes the user mask's values
// from the layer's mask, and the vector mask's from the model or, failing that, from the metadata.
// The resulting set gives its own byte count, which decides whether the real user mask section is
// written too.
constexpr const char* kDensityKey = "kestro.psd.vector_mask_density";
constexpr const char* kFeatherKey = "kestro.psd.vector_mask_feather";
// Rectangle, default colour and flags: the mask data before the parameters.
constexpr std::size_t kMaskDataHead = 18;
constexpr std::size_t kRealSectionThreshold = 36;

// The whole text must parse to a finite number: a missing key, trailing characters or an infinity
// all give nullopt.
std::optional<double> number_at(const Layer& layer, const char* key) {
  const auto it = layer.metadata().find(key);
  if (it == layer.metadata().end()) return std::nullopt;
  std::size_t pos = 0;
  const std::optional<double> value = read_number_text(it->second, pos);
  if (!value || pos != it->second.size() || !std::isfinite(*value)) return std::nullopt;
  return value;
}

bool carries_vector_mask_block(const Layer& layer) {
  const std::vector<UnknownPsdBlock>& blocks = layer.unknown_psd_blocks();
  return std::any_of(blocks.begin(), blocks.end(), [](const UnknownPsdBlock& block) {
    return block.key == "vmsk" || block.key == "vsms";
  });
}

}  // namespace

double stored_feather(std::optional<double> feather) {
  return feather && feather_is_stored(*feather) ? *feather : 0.0;
}

bool feather_is_stored(double feather) { return std::isfinite(feather) && feather > 0.0; }

std::size_t MaskParameters::byte_count() const {
  // The leading 1 is the flags byte, counted even when no value is present.
  return 1 + (user_density ? 1 : 0) + (user_feather ? 8 : 0) + (vector_density ? 1 : 0) +
         (vector_feather ? 8 : 0);
}

void keep_vector_mask_parameters(Layer& layer, const LayerRecordMask& mask) {
  if (mask.vector_density) {
    std::string text;
    append_integer_text(text, *mask.vector_density);
    layer.metadata()[kDensityKey] = std::move(text);
  }
  if (mask.vector_feather && std::isfinite(*mask.vector_feather)) {
    layer.metadata()[kFeatherKey] = number_text(*mask.vector_feather);
  }
}

// The layer must have a mask, as it is dereferenced unchecked. Density 255 and feathers that are
// not positive are left out.
MaskParameters mask_parameters_for_write(const Layer& layer) {
  MaskParameters parameters;
  const LayerMask& mask = *layer.mask();
  if (mask.density != 255) parameters.user_density = mask.density;
  if (feather_is_stored(mask.feather)) parameters.user_feather = mask.feather;
  if (const std::optional<LayerVectorMask> vector = parameterized_vector_mask(layer)) {
    if (vector->density != 255) parameters.vector_density = vector->density;
    if (feather_is_stored(vector->feather)) parameters.vector_feather = vector->feather;
  } else if (!layer.vector_mask() && !layer.vector_shape() && carries_vector_mask_block(layer)) {
    // The range and whole-number checks come before the cast, since converting an out-of-range
    // double to a byte is undefined.
    if (const std::optional<double> density = number_at(layer, kDensityKey);
        density && *density >= 0 && *density <= 255 && *density == std::floor(*density)) {
      parameters.vector_density = static_cast<std::uint8_t>(*density);
    }
    // Unlike a model feather, a kept one of zero is still written.
    parameters.vector_feather = number_at(layer, kFeatherKey);
  }
  return parameters;
}

bool mask_data_needs_real_section(const MaskParameters& parameters) {
  // The data is padded to a multiple of 4 bytes, and the padded length is what is stored.
  const std::size_t padded = (kMaskDataHead + parameters.byte_count() + 3) / 4 * 4;
  // The reader looks for a real section from 36 bytes on. Two feathers alone take 18 + 17 = 35
  // bytes, padded to 36, so they need it; one feather with both densities pads to 32 and does not.
  return !parameters.empty() && padded >= kRealSectionThreshold;
}

}  // namespace kestro::psd
