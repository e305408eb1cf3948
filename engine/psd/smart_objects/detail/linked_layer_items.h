// The head of one linked-layer item, shared by the block's reader and writer.
#pragma once

#include <cstdint>

#include "model/smart_object_store.h"
#include "psd/codec/big_endian_reader.h"

namespace kestro::psd {

// Positions are those of the reader the head was read with.
struct LinkedItemHead {
  std::uint64_t start = 0;        // the item's length field
  std::uint64_t body_length = 0;  // bytes after the length field, padding not counted
  std::uint64_t data_length_at = 0;
  std::uint64_t data_length = 0;
  std::uint64_t data_at = 0;  // after the open-file descriptor

  std::uint64_t body_end() const { return start + 8 + body_length; }
};

// Item head (big-endian):
//   u64 body length (at most what is left)
//   4   type: "liFD" embedded, "liFE" external, "liFA" alias
//   u32 version, 1..32
//       unique id (Pascal string, no padding), file name (descriptor Unicode string),
//   4   file type, 4 file creator
//   u64 data length
//   u8  open-file descriptor present; when not 0: u32 version and a descriptor (dropped)
// Fills the source's kind, uuid, file name, type and creator. Raises std::runtime_error
// for a body longer than what is left, an unknown type, a version outside 1..32 and the
// reader's errors.
LinkedItemHead read_linked_item_head(BigEndianReader& reader, SmartObjectSource& source,
                                     std::uint32_t& version);

}  // namespace kestro::psd
