// Fuzz entry for descriptor reading: any bytes either read or raise the reader's own error,
// and whatever reads writes back to bytes that read and write to themselves.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <stdexcept>

#include "psd/descriptor_reader.h"
#include "psd/descriptor_writer.h"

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
  BigEndianReader again(first.bytes());
  const DescriptorObject reread = read_descriptor(again);
  BigEndianWriter second;
  write_descriptor(second, reread);
  if (second.bytes() != first.bytes() || again.remaining() != 0) {
    std::abort();
  }
  return 0;
}
