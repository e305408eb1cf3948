// SmartObjectStore: the embedded and linked source files of a document's smart objects.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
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

struct SmartObjectStore {
  std::vector<SmartObjectLinkBlock> blocks;  // file order, new blocks at the end
};

}  // namespace kestro
