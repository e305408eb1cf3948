// Image resource blocks: reading the section, editing a list and finding a payload.
#include "psd/codec/image_resource_section.h"

#include <algorithm>
#include <stdexcept>

#include "psd/codec/big_endian_reader.h"
#include "psd/codec/psd_strings.h"

namespace kestro::psd {

// Parses the image resources section into a list of blocks, and edits or searches such blocks
// through a caller's predicate. The functions that take an id wrap it with with_id and pass it to
// the matching variants, so the rules for duplicates and damage live in one place. Edits work on a
// list already parsed, while the payload lookups parse the raw section themselves on each call.
std::optional<std::vector<ImageResource>> read_image_resources(std::span<const std::uint8_t> section) {
  std::vector<ImageResource> list;
  BigEndianReader reader(section);
  try {
    while (reader.remaining() > 0) {
      // The smallest block is 12 bytes: 4 for the signature, 2 for the id, 2 for an empty padded
      // name and 4 for the size.
      if (reader.remaining() < 12) {
        return std::nullopt;
      }
      ImageResource resource;
      resource.signature = read_signature(reader);
      const std::string signature = key_string(resource.signature);
      if (signature != "8BIM" && signature != "8B64") {
        return std::nullopt;
      }
      resource.id = reader.read_u16();
      // A name that runs past the section makes the section malformed like any other
      // damage, rather than failing the read.
      resource.name = read_pascal_string(reader, 2);
      const std::uint32_t size = reader.read_u32();
      if (size > reader.remaining()) {
        return std::nullopt;
      }
      resource.data = reader.read_bytes(size);
      // The pad byte is not part of the size: a payload of 5 bytes takes up 6, and data holds 5.
      if (size % 2 != 0) {
        if (reader.remaining() == 0) {
          return std::nullopt;
        }
        reader.skip(1);
      }
      list.push_back(std::move(resource));
    }
  } catch (const std::runtime_error&) {
    // Blocks parsed so far are dropped with the list. Only runtime_error is caught, so running out
    // of memory still reaches the caller.
    return std::nullopt;
  }
  return list;
}

void upsert_matching_image_resource(std::vector<ImageResource>& list, std::uint16_t id,
                                    const ImageResourceMatch& matches, std::vector<std::uint8_t> data) {
  const auto first = std::find_if(list.begin(), list.end(), matches);
  if (first == list.end()) {
    list.push_back({{'8', 'B', 'I', 'M'}, id, {}, std::move(data)});
    return;
  }
  // The id is left alone, so with a predicate that does not test the id the block keeps its own
  // and the id argument goes unused.
  first->signature = {'8', 'B', 'I', 'M'};
  first->name.clear();
  first->data = std::move(data);
  // The search starts after the updated block, which therefore stays even if its cleared name no
  // longer matches.
  list.erase(std::remove_if(first + 1, list.end(), matches), list.end());
}

void remove_matching_image_resources(std::vector<ImageResource>& list, const ImageResourceMatch& matches) {
  std::erase_if(list, matches);
}

std::optional<std::vector<std::uint8_t>> find_matching_image_resource_payload(std::span<const std::uint8_t> section,
                                                                              const ImageResourceMatch& matches) {
  // The whole section is parsed first, so damage behind a matching block still gives nullopt. A
  // matching block without data gives an empty vector instead.
  std::optional<std::vector<ImageResource>> list = read_image_resources(section);
  if (!list) {
    return std::nullopt;
  }
  for (ImageResource& resource : *list) {
    if (matches(resource)) {
      return std::move(resource.data);
    }
  }
  return std::nullopt;
}

namespace {

// The id is captured by value, so the predicate stays valid after this call returns.
ImageResourceMatch with_id(std::uint16_t id) {
  return [id](const ImageResource& resource) { return resource.id == id; };
}

}  // namespace

void upsert_image_resource(std::vector<ImageResource>& list, std::uint16_t id,
                           std::vector<std::uint8_t> data) {
  upsert_matching_image_resource(list, id, with_id(id), std::move(data));
}

void remove_image_resource(std::vector<ImageResource>& list, std::uint16_t id) {
  remove_matching_image_resources(list, with_id(id));
}

std::optional<std::vector<std::uint8_t>> find_image_resource_payload(
    std::span<const std::uint8_t> section, std::uint16_t id) {
  return find_matching_image_resource_payload(section, with_id(id));
}

}  // namespace kestro::psd
