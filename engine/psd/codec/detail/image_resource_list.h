// Reading a whole image-resources section into a resource list.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "psd/codec/image_resource_section.h"

namespace kestro::psd {

// The blocks in file order; an empty section gives an empty list. Nothing at all (no
// partial list) when the section is malformed: fewer than 12 bytes for a block, another
// signature, a name or payload running past the end, a missing pad byte.
std::optional<std::vector<ImageResource>> read_image_resources(std::span<const std::uint8_t> section);

}  // namespace kestro::psd
