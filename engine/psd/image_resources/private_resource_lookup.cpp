// Finding, replacing and removing the engine's own resources among those other programs wrote
// with the same ids.
#include <algorithm>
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

}  // namespace

std::optional<std::vector<std::uint8_t>> find_private_resource_payload(
    std::span<const std::uint8_t> section, std::uint16_t id) {
  const std::array<std::uint8_t, 4>& magic = private_magic(id);
  std::optional<std::vector<ImageResource>> list = read_image_resources(section);
  if (!list) return std::nullopt;
  for (ImageResource& resource : *list) {
    if (resource.id == id && carries_magic(resource.data, magic)) return std::move(resource.data);
  }
  return std::nullopt;
}

void upsert_private_resource(std::vector<ImageResource>& list, std::uint16_t id,
                             std::vector<std::uint8_t> data) {
  const std::array<std::uint8_t, 4>& magic = private_magic(id);
  const auto own = [id, &magic](const ImageResource& resource) {
    return resource.id == id && carries_magic(resource.data, magic);
  };
  const auto first = std::find_if(list.begin(), list.end(), own);
  if (first == list.end()) {
    list.push_back({{'8', 'B', 'I', 'M'}, id, {}, std::move(data)});
    return;
  }
  first->signature = {'8', 'B', 'I', 'M'};
  first->name.clear();
  first->data = std::move(data);
  list.erase(std::remove_if(first + 1, list.end(), own), list.end());
}

void remove_private_resources(std::vector<ImageResource>& list, std::uint16_t id) {
  const std::array<std::uint8_t, 4>& magic = private_magic(id);
  std::erase_if(list, [id, &magic](const ImageResource& resource) {
    return resource.id == id && carries_magic(resource.data, magic);
  });
}

}  // namespace kestro::psd
