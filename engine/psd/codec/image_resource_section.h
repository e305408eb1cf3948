// The image-resources section: resource blocks, list editing and payload lookup.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

// One resource block:
//   4  "8BIM" (or "8B64" on reading)
//   2  id
//   .. Pascal name padded to an even length
//   4  payload size (without the pad byte)
//   .. payload, then one zero byte when the size is odd
struct ImageResource {
  std::array<char, 4> signature{'8', 'B', 'I', 'M'};
  std::uint16_t id = 0;
  std::string name;  // the Pascal string's bytes, unconverted
  std::vector<std::uint8_t> data;

  friend bool operator==(const ImageResource&, const ImageResource&) = default;
};

// Which resources a lookup or an edit takes.
using ImageResourceMatch = std::function<bool(const ImageResource&)>;

// The first resource `matches` takes keeps its place and gets "8BIM", an empty name and the
// data; later ones it takes are removed. Without one, a new resource of the id is appended.
void upsert_matching_image_resource(std::vector<ImageResource>& list, std::uint16_t id,
                                    const ImageResourceMatch& matches, std::vector<std::uint8_t> data);
void remove_matching_image_resources(std::vector<ImageResource>& list, const ImageResourceMatch& matches);

// A copy of the first payload `matches` takes; nothing when there is none or the section is
// malformed.
std::optional<std::vector<std::uint8_t>> find_matching_image_resource_payload(std::span<const std::uint8_t> section,
                                                                              const ImageResourceMatch& matches);

// The same, taking the resources of one id.
void upsert_image_resource(std::vector<ImageResource>& list, std::uint16_t id,
                           std::vector<std::uint8_t> data);
void remove_image_resource(std::vector<ImageResource>& list, std::uint16_t id);

std::optional<std::vector<std::uint8_t>> find_image_resource_payload(
    std::span<const std::uint8_t> section, std::uint16_t id);

// The blocks of a whole section in file order; an empty section gives an empty list. Nothing
// at all (no partial list) when the section is malformed: fewer than 12 bytes for a block,
// another signature, a name or payload running past the end, a missing pad byte.
std::optional<std::vector<ImageResource>> read_image_resources(std::span<const std::uint8_t> section);

}  // namespace psd
}  // namespace kestro
