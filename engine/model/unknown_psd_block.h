// UnknownPsdBlock: a PSD tagged block kept verbatim so that it can be written back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "model/copy_on_write.h"
#include "model/export.h"

namespace kestro KESTRO_API {

struct UnknownPsdBlock {
  std::string key;                    // four characters, for example "lyid"
  std::vector<std::uint8_t> payload;  // without key, length field and padding
  bool long_length = false;           // the length field was 8 bytes wide in the file
  // Position among the tagged blocks of its record or section in the file; -1 for a block
  // made in memory.
  std::int64_t ordinal = -1;

  friend bool operator==(const UnknownPsdBlock&, const UnknownPsdBlock&) = default;
};

// Blocks kept as read, in file order, that every copy of a document or layer (each undo step
// holds one) shares until one of them changes its list: a file's pattern block alone may take
// a megabyte, and a file's layers' blocks together hundreds of kilobytes.
class SharedPsdBlocks {
 public:
  using const_iterator = std::vector<UnknownPsdBlock>::const_iterator;

  SharedPsdBlocks() = default;
  SharedPsdBlocks(std::initializer_list<UnknownPsdBlock> blocks) {
    if (blocks.size() != 0) blocks_.edit().assign(blocks);
  }

  const_iterator begin() const { return blocks().begin(); }
  const_iterator end() const { return blocks().end(); }
  std::size_t size() const { return blocks().size(); }
  bool empty() const { return blocks().empty(); }
  const UnknownPsdBlock& operator[](std::size_t i) const { return blocks()[i]; }
  const std::vector<UnknownPsdBlock>& blocks() const { return blocks_.get(); }

  // This copy's own list, for changing (see CopyOnWrite::edit).
  std::vector<UnknownPsdBlock>& edit() { return blocks_.edit(); }
  void push_back(UnknownPsdBlock block) { edit().push_back(std::move(block)); }

  // The list's storage, which the copies sharing it have in common; null when empty.
  const void* identity() const { return blocks().empty() ? nullptr : blocks_.identity(); }

 private:
  CopyOnWrite<std::vector<UnknownPsdBlock>> blocks_;
};

}  // namespace kestro
