// Finding, replacing and removing the engine's own resources among those other programs wrote
// with the same ids.
#include <array>
#include <stdexcept>

#include "psd/codec/image_resource_section.h"
#include "psd/image_resources/private_resources.h"

namespace kestro::psd {

namespace {

struct PrivateResourceKind {
  std::uint16_t id;
  std::array<std::uint8_t, 4> magic;
};

constexpr PrivateResourceKind kPrivateResourceKinds[] = {
    {4210, {'K', 's', 't', 'P'}},
    {4211, {'K', 's', 't', 'V'}},
    {4212, {'K', 's', 't', 'S'}},
    {4213, {'K', 's', 't', 'B'}},
};

const std::array<std::uint8_t, 4>& private_magic(std::uint16_t id) {
  for (const PrivateResourceKind& kind : kPrivateResourceKinds) {
    if (kind.id == id) return kind.magic;
  }
  throw std::logic_error("not an id of the engine's own image resources");
}

// Every payload the engine writes starts with its magic and a u16 version, 1, and holds at
// least 8 bytes.
bool carries_magic(std::span<const std::uint8_t> data, const std::array<std::uint8_t, 4>& magic) {
  return data.size() >= 8 && std::equal(magic.begin(), magic.end(), data.begin()) && data[4] == 0 &&
         data[5] == 1;
}

// The engine's own resources of the id, told from other programs' by their magic.
ImageResourceMatch own_resources(std::uint16_t id) {
  const std::array<std::uint8_t, 4> magic = private_magic(id);
  return [id, magic](const ImageResource& resource) {
    return resource.id == id && carries_magic(resource.data, magic);
  };
}

}  // namespace

std::optional<std::vector<std::uint8_t>> find_private_resource_payload(
    std::span<const std::uint8_t> section, std::uint16_t id) {
  return find_matching_image_resource_payload(section, own_resources(id));
}

void upsert_private_resource(std::vector<ImageResource>& list, std::uint16_t id,
                             std::vector<std::uint8_t> data) {
  upsert_matching_image_resource(list, id, own_resources(id), std::move(data));
}

void remove_private_resources(std::vector<ImageResource>& list, std::uint16_t id) {
  remove_matching_image_resources(list, own_resources(id));
}

}  // namespace kestro::psd
