// The embedded ICC profile of the first CMYK file of the corpus that has one, for tests of
// colour conversion through a file's profile.
#pragma once

#include <cstdint>
#include <exception>
#include <vector>

#include "psd/codec/header.h"
#include "psd/codec/image_resource_section.h"
#include "psd/codec/sections.h"
#include "psd/corpus_files.h"

namespace kestro::psd::test {

inline std::vector<std::uint8_t> corpus_cmyk_profile() {
  for (const auto& path : corpus_files()) {
    const std::vector<std::uint8_t> file = load_file(path);
    try {
      BigEndianReader reader(file);
      if (read_header(reader).color_mode != 4) {
        continue;
      }
      skip_length_block(reader, "color mode data");
      const std::vector<std::uint8_t> resources = read_length_block(reader, "image resources");
      if (auto profile = find_image_resource_payload(resources, 1039)) {
        return *profile;
      }
    } catch (const std::exception&) {
    }
  }
  return {};
}

}  // namespace kestro::psd::test
