// The bytes of a file of the shared corpus, read whole; empty when it cannot be read.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

namespace kestro::test {

inline std::vector<std::uint8_t> corpus_bytes(std::string_view relative_path) {
  std::ifstream in(std::filesystem::path(DAZO_CORPUS_DIR) / relative_path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace kestro::test
