// Corpus listing and a small independent walker over PSD layer records and tagged blocks.
#include "psd/corpus_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <exception>
#include <fstream>

#include "psd/codec/big_endian_reader.h"

namespace kestro::psd::test {

namespace {

// Finds and loads corpus files, and walks a PSD or PSB front to back to collect its tagged blocks
// with their payloads undecoded. tagged_blocks steps over the leading sections, then
// read_layer_records goes through the records and read_blocks takes the blocks at the end of each,
// and later the document-level ones. They share a reader passed by reference, so each field must
// be consumed at its exact size or everything after it is misread. The keys tested here have
// 64-bit lengths in a PSB.
bool corpus_long_key(const std::string& key) {
  static const char* const kLong[] = {"LMsk", "Lr16", "Lr32", "Layr", "Mt16", "Mt32", "Mtrn",
                                      "Alph", "FMsk", "lnk2", "lnkE", "FEid", "FXid", "PxSD",
                                      "cinf", "pths", "extn", "extd", "artd"};
  return std::find(std::begin(kLong), std::end(kLong), key) != std::end(kLong);
}

// Tagged blocks until fewer than 12 bytes remain; `pad` rounds payload lengths up.
void read_blocks(BigEndianReader& reader, bool psb, std::size_t pad, bool layer_level,
                 const std::string& layer_name, std::vector<CorpusBlock>& out) {
  while (reader.remaining() >= 12) {
    const std::string signature = key_string(read_signature(reader));
    if (signature != "8BIM" && signature != "8B64") {
      return;
    }
    CorpusBlock block;
    block.key = key_string(read_signature(reader));
    block.layer_level = layer_level;
    block.layer_name = layer_name;
    const std::uint64_t length =
        (psb && corpus_long_key(block.key)) ? reader.read_u64() : reader.read_u32();
    // A length beyond the data ends the walk; this block is dropped, but those already collected
    // stay.
    if (length > reader.remaining()) {
      return;
    }
    block.payload = reader.read_bytes(length);
    // With pad 4, length 5 gives 3 and length 8 gives 0; pad 1 always gives 0.
    const std::uint64_t padding = (pad - length % pad) % pad;
    // The last block may lack its padding, so the skip is capped at what is left.
    reader.skip(std::min<std::uint64_t>(padding, reader.remaining()));
    // Layer-in-a-block forms (16- and 32-bit files) hold the layer records themselves.
    out.push_back(std::move(block));
  }
}

void read_layer_records(BigEndianReader& info, bool psb, std::vector<CorpusBlock>& out) {
  const std::int16_t count = static_cast<std::int16_t>(info.read_u16());
  // A negative count is a flag about the merged image's transparency, so -3 still means three
  // records.
  const int layers = count < 0 ? -count : count;
  for (int i = 0; i < layers; ++i) {
    info.skip(16);
    const std::uint16_t channels = info.read_u16();
    // Each channel entry is a 2-byte id and a length of 4 bytes, or 8 in a PSB.
    info.skip(std::size_t{channels} * (psb ? 10 : 6));
    info.skip(12);  // blend signature, blend key, opacity, clipping, flags, filler
    const std::uint32_t extra = info.read_u32();
    // The record gets its own reader, so info already stands at the next record however early the
    // block walk stops.
    BigEndianReader record(info.read_span(extra));
    record.skip(record.read_u32());  // mask data
    record.skip(record.read_u32());  // blending ranges
    const std::uint8_t length = record.read_u8();
    const std::span<const std::uint8_t> name = record.read_span(length);
    // The length byte and name together fill a multiple of 4: a 5-letter name takes 6 bytes and
    // skips 2.
    record.skip((4 - (length + 1) % 4) % 4);
    const std::size_t first = out.size();
    read_blocks(record, psb, 1, true, std::string(name.begin(), name.end()), out);
    // Only blocks added since first belong to this record; earlier ones keep their index.
    for (std::size_t k = first; k < out.size(); ++k) out[k].record = i;
  }
}

}  // namespace

std::filesystem::path corpus_dir() { return DAZO_CORPUS_DIR; }

std::vector<std::filesystem::path> corpus_files() {
  std::vector<std::filesystem::path> files;
  if (!std::filesystem::is_directory(corpus_dir())) {
    ADD_FAILURE() << "the PSD corpus is missing at " << corpus_dir();
    return files;
  }
  for (const auto& entry : std::filesystem::recursive_directory_iterator(corpus_dir())) {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".psd" || extension == ".psb")) {
      files.push_back(entry.path());
    }
  }
  // Directory iteration has no fixed order, and corpus_cmyk_profile depends on which file comes
  // first.
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    ADD_FAILURE() << "the PSD corpus at " << corpus_dir() << " holds no files";
  }
  return files;
}

// Read whole in one call: byte by byte, the corpus takes seconds under the sanitizers.
std::vector<std::uint8_t> load_file(const std::filesystem::path& path) {
  // Opening at the end lets tellg give the size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) {
    return {};
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A short read leaves only the bytes that arrived.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::vector<CorpusBlock> tagged_blocks(const std::vector<std::uint8_t>& file) {
  std::vector<CorpusBlock> out;
  try {
    BigEndianReader reader(file);
    reader.skip(4);
    const bool psb = reader.read_u16() == 2;
    // Reserved bytes, channels, height, width, depth and colour mode complete the 26-byte header.
    reader.skip(6 + 2 + 4 + 4 + 2 + 2);
    reader.skip(reader.read_u32());
    reader.skip(reader.read_u32());
    const std::uint64_t section = psb ? reader.read_u64() : reader.read_u32();
    BigEndianReader layers(reader.read_span(section));
    if (layers.remaining() == 0) {
      return out;
    }
    const std::uint64_t info_length = psb ? layers.read_u64() : layers.read_u32();
    if (info_length > 0) {
      BigEndianReader info(layers.read_span(info_length));
      read_layer_records(info, psb, out);
    }
    if (layers.remaining() >= 4) {
      layers.skip(layers.read_u32());  // global layer mask information
    }
    // Kept apart so that records found inside a block reach the result before the block itself.
    std::vector<CorpusBlock> global;
    read_blocks(layers, psb, 4, false, "", global);
    for (CorpusBlock& block : global) {
      if (block.key == "Lr16" || block.key == "Lr32" || block.key == "Layr") {
        BigEndianReader info(block.payload);
        // This must run before the move below, which empties the payload being read.
        read_layer_records(info, psb, out);
      }
      out.push_back(std::move(block));
    }
  } catch (const std::exception&) {
    // An exception midway discards the partial list.
    out.clear();
  }
  return out;
}

std::vector<std::uint8_t> image_resources_section(const std::vector<std::uint8_t>& file) {
  try {
    BigEndianReader reader(file);
    reader.skip(26);
    reader.skip(reader.read_u32());
    return reader.read_bytes(reader.read_u32());
  } catch (const std::exception&) {
    return {};
  }
}

}  // namespace kestro::psd::test
