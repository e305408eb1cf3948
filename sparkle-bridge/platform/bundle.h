// Bundles: a folder with an Info.plist that gives its identifier and configuration values.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/export.h"
#include "platform/property_list.h"

namespace platform PLATFORM_API {

// Largest Info.plist a bundle reads; anything larger leaves the bundle without values.
inline constexpr std::size_t kMaxInfoPlistBytes = 1 << 20;

class Bundle {
 public:
  Bundle() = default;
  Bundle(std::filesystem::path folder, PropertyValue info);

  const std::filesystem::path& folder() const { return folder_; }

  // The CFBundleIdentifier value when it is a string.
  std::optional<std::string> identifier() const;

  // The Info.plist value stored under `key`; null when there is none.
  const PropertyValue* object_for_info_dictionary_key(std::string_view key) const;

 private:
  std::filesystem::path folder_;
  PropertyValue info_;  // an empty dictionary when the Info.plist is missing or unreadable
};

// Reads the bundle of `folder` from folder/Info.plist. A missing file, a file larger than
// kMaxInfoPlistBytes, or one that is not a property list holding a dictionary gives a bundle without
// identifier or values; nothing is thrown for them.
PLATFORM_API Bundle load_bundle(const std::filesystem::path& folder);

// The running program's bundle: the folder holding the program, read on first use and kept.
PLATFORM_API const Bundle& main_bundle();

}  // namespace platform
