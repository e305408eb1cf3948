// Bundles read from a folder's Info.plist, and the running program's own bundle.
#include "platform/bundle.h"

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

namespace platform {
namespace {

PropertyValue empty_dictionary() {
  PropertyValue value;
  value.kind = PropertyValue::Kind::dictionary;
  return value;
}

// The file's bytes, or nothing when it cannot be read or is larger than `limit`.
std::optional<std::string> read_small_file(const std::filesystem::path& path, std::size_t limit) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    return std::nullopt;
  }
  std::string bytes;
  char chunk[4096];
  // The last read usually comes up short and sets the fail bit, yet gcount() still counts its
  // bytes. A 5000-byte file arrives as 4096 and then 904 bytes; without the second condition those
  // 904 would be lost.
  while (file.read(chunk, sizeof chunk) || file.gcount() > 0) {
    bytes.append(chunk, static_cast<std::size_t>(file.gcount()));
    // Checking after each chunk keeps memory bounded: at most one chunk beyond the limit is ever
    // held, however large the file is.
    if (bytes.size() > limit) {
      return std::nullopt;
    }
  }
  // Reaching the end also sets the fail bit, so only bad() tells a real read error from a normal
  // end.
  if (file.bad()) {
    return std::nullopt;
  }
  return bytes;
}

std::filesystem::path running_program_folder() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : program.parent_path();
}

}  // namespace

Bundle::Bundle(std::filesystem::path folder, PropertyValue info) : folder_(std::move(folder)), info_(std::move(info)) {}

std::optional<std::string> Bundle::identifier() const {
  const PropertyValue* value = info_.find("CFBundleIdentifier");
  if (value == nullptr || value->kind != PropertyValue::Kind::string) {
    return std::nullopt;
  }
  return value->text;
}

const PropertyValue* Bundle::object_for_info_dictionary_key(std::string_view key) const { return info_.find(key); }

Bundle load_bundle(const std::filesystem::path& folder) {
  const std::optional<std::string> bytes = read_small_file(folder / "Info.plist", kMaxInfoPlistBytes);
  if (!bytes) {
    return Bundle(folder, empty_dictionary());
  }
  try {
    PropertyValue info = parse_property_list(*bytes);
    if (info.kind != PropertyValue::Kind::dictionary) {
      return Bundle(folder, empty_dictionary());
    }
    // Only std::invalid_argument, the parser's signal for malformed text, becomes an empty bundle;
    // other exceptions such as std::bad_alloc reach the caller.
    return Bundle(folder, std::move(info));
  } catch (const std::invalid_argument&) {
    return Bundle(folder, empty_dictionary());
  }
}

const Bundle& main_bundle() {
  // The language runs this initialization once even when threads race for it, and repeats it on
  // the next call if it throws.
  static const Bundle bundle = load_bundle(running_program_folder());
  return bundle;
}

}  // namespace platform
