// SmartObjectStore: the embedded and linked source files of a document's smart objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {

// Defaults are those of a source made in memory.
struct SmartObjectSource {
  std::int32_t kind = 0;  // 0 embedded, 1 external file, 2 alias
  std::string uuid;       // the id by which layers refer to the source
  std::string file_name;
  std::string file_type;  // four characters
  std::string file_creator = "8BIM";
  std::shared_ptr<const std::vector<std::uint8_t>> data;  // the embedded file's bytes
  std::string full_path;
  std::string original_path;
  std::string relative_path;
  std::int32_t descriptor_version = 2;
  std::int32_t year = 0;
  std::uint8_t month = 0;
  std::uint8_t day = 0;
  std::uint8_t hour = 0;
  std::uint8_t minute = 0;
  double seconds = 0.0;
  std::uint64_t file_size = 0;
  std::string child_document_id;
  double modification_time = 0.0;
  bool locked = false;
  // The item's bytes as read, so that an unchanged item is written back byte for byte.
  std::shared_ptr<const std::vector<std::uint8_t>> raw_record;
  bool created_in_memory = true;
};

// One linked-layer block ("lnk2" and kin).
struct SmartObjectLinkBlock {
  std::string key = "lnk2";
  bool long_length = false;
  std::int64_t ordinal = -1;
  std::vector<SmartObjectSource> sources;
  // The payload as read; dropped when a source is added or removed.
  std::shared_ptr<const std::vector<std::uint8_t>> raw_payload;
  // The items could not be read: only `raw_payload` carries the block.
  bool unparsed = false;
};

// The store keeps no count of the layers that refer to a source. New sources go into the
// first "lnk2" block that was parsed (a new "lnk2" block when there is none), which then
// loses its raw payload so that the writer rebuilds it; other blocks stay byte for byte.
struct SmartObjectStore {
  std::vector<SmartObjectLinkBlock> blocks;  // file order, new blocks at the end

  // True when the store holds no block at all (a store with one empty block is not empty).
  bool empty() const { return blocks.empty(); }
  // The first source with this id (exact byte comparison), or null.
  const SmartObjectSource* find(std::string_view uuid) const;
  SmartObjectSource* find(std::string_view uuid);
  // Adds an embedded source made in memory and returns it; the reference stays valid until
  // that block's source list next changes. The id is not checked: the caller makes it
  // unique.
  SmartObjectSource& add_embedded(std::string uuid, std::string file_name, std::string file_type,
                                  std::shared_ptr<const std::vector<std::uint8_t>> data);
  // Removes the first source with this id; false, nothing changed, when there is none.
  bool remove(std::string_view uuid);
  // Adds a copy of a source from another store, unchanged; nothing when its id is present.
  void adopt(const SmartObjectSource& source);
};

}  // namespace kestro
