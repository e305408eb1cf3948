// Fuzz entry for descriptor reading: any bytes either read or raise the reader's own error,
// and whatever reads writes back to bytes that read again; a second round changes nothing
// more (the first may add terminating NULs, after which a final lone high surrogate reads
// as '?').
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>
#include <stdexcept>

#include "psd/codec/descriptor_reader.h"
#include "psd/codec/descriptor_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace kestro::psd;
  DescriptorObject object;
  try {
    BigEndianReader reader(std::span<const std::uint8_t>(data, size));
    object = read_descriptor(reader);
  } catch (const std::runtime_error&) {
    return 0;
  }
  BigEndianWriter first;
  try {
    write_descriptor(first, object);
  } catch (const std::runtime_error&) {
    return 0;  // an identifier the format cannot hold (an empty one read in long form)
  }
  const auto round = [](const std::vector<std::uint8_t>& bytes) {
    BigEndianReader reader(bytes);
    const DescriptorObject object = read_descriptor(reader);
    if (reader.remaining() != 0) {
      std::abort();
    }
    BigEndianWriter writer;
    write_descriptor(writer, object);
    return writer.bytes();
  };
  const std::vector<std::uint8_t> second = round(first.bytes());
  if (round(second) != second) {
    std::abort();
  }
  return 0;
}
