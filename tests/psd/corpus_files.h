// Test access to the shared corpus of real PSD/PSB files: listing, loading and walking the
// tagged blocks of their layer records and document sections.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestro::psd::test {

std::filesystem::path corpus_dir();
// Every .psd and .psb file below the corpus folder, sorted; fails the calling test when
// the corpus is missing.
std::vector<std::filesystem::path> corpus_files();
std::vector<std::uint8_t> load_file(const std::filesystem::path& path);

struct CorpusBlock {
  std::string key;
  std::vector<std::uint8_t> payload;
  bool layer_level = true;
  std::string layer_name;  // the record's Pascal name; empty for document-level blocks
  int record = -1;  // the layer record's index in its list; -1 for document-level blocks
};

// The tagged blocks of every layer record and the document-level blocks of an 8-bit, 16-bit
// or 32-bit PSD/PSB file; empty when the file's layer section does not walk.
std::vector<CorpusBlock> tagged_blocks(const std::vector<std::uint8_t>& file);

// The raw image-resources section of a file; empty when it does not read.
std::vector<std::uint8_t> image_resources_section(const std::vector<std::uint8_t>& file);

}  // namespace kestro::psd::test
