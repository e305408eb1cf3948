// The smart-object store: looking sources up, adding, removing and adopting them.
#include "model/smart_object_store.h"

#include <algorithm>
#include <utility>

namespace kestro {
namespace {

// The first parsed "lnk2" block, or a new one; its raw payload is dropped because its
// source list is about to change.
SmartObjectLinkBlock& target_block(std::vector<SmartObjectLinkBlock>& blocks) {
  auto it = std::find_if(blocks.begin(), blocks.end(), [](const SmartObjectLinkBlock& block) {
    return block.key == "lnk2" && !block.unparsed;
  });
  if (it == blocks.end()) {
    blocks.emplace_back();  // "lnk2", short length, ordinal -1, no sources, parsed
    it = blocks.end() - 1;
  }
  it->raw_payload.reset();
  return *it;
}

}  // namespace

const SmartObjectSource* SmartObjectStore::find(std::string_view uuid) const {
  for (const SmartObjectLinkBlock& block : blocks) {
    for (const SmartObjectSource& source : block.sources) {
      if (source.uuid == uuid) return &source;
    }
  }
  return nullptr;
}

SmartObjectSource* SmartObjectStore::find(std::string_view uuid) {
  return const_cast<SmartObjectSource*>(std::as_const(*this).find(uuid));
}

SmartObjectSource& SmartObjectStore::add_embedded(
    std::string uuid, std::string file_name, std::string file_type,
    std::shared_ptr<const std::vector<std::uint8_t>> data) {
  SmartObjectSource source;  // embedded, "8BIM", descriptor version 2, made in memory
  source.uuid = std::move(uuid);
  source.file_name = std::move(file_name);
  source.file_type = std::move(file_type);
  source.data = std::move(data);
  SmartObjectLinkBlock& block = target_block(blocks);
  block.sources.push_back(std::move(source));
  return block.sources.back();
}

bool SmartObjectStore::remove(std::string_view uuid) {
  for (SmartObjectLinkBlock& block : blocks) {
    const auto it = std::find_if(block.sources.begin(), block.sources.end(),
                                 [uuid](const SmartObjectSource& s) { return s.uuid == uuid; });
    if (it == block.sources.end()) continue;
    block.sources.erase(it);
    block.raw_payload.reset();
    return true;
  }
  return false;
}

void SmartObjectStore::adopt(const SmartObjectSource& source) {
  if (find(source.uuid) != nullptr) return;
  target_block(blocks).sources.push_back(source);
}

}  // namespace kestro
