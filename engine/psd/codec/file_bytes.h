// Reading a whole PSD file into memory and writing one without ever exposing a partial file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <vector>

#include "model/export.h"

namespace kestro KESTRO_API {
namespace psd {

// The largest file read_file_bytes accepts: the editor's own limit for PSD input.
inline constexpr std::uint64_t kMaxPsdFileBytes = 536'870'912;

// Raises std::runtime_error "Could not open PSD file for reading" when the file cannot be
// opened, "PSD file is too large to read" when it exceeds kMaxPsdFileBytes (checked before
// reading and again while reading, should the file grow) and "Could not read PSD file"
// when a read fails; the open and read errors end in ": " and the system's reason.
std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path);

// write_file_bytes_atomically with "Could not open PSD file for writing" and "Could not
// write PSD file" (each followed by the system's reason).
void write_file_bytes(const std::filesystem::path& path, std::span<const std::uint8_t> bytes);

}  // namespace psd
}  // namespace kestro
