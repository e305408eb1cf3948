// Writing a whole file so that its name never shows a half-written file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "model/export.h"

namespace kestro KESTRO_API {

// Writes the bytes to a new temporary file beside the file it replaces (named after that
// file, the process id and a process-wide counter, ending ".kestro-tmp"), syncs it and its
// folder to disk, renames it over that file and syncs the folder again. A target that is a
// symbolic link stays one: the file it leads to is replaced. A replaced regular file keeps
// its permission bits; a new file gets 0666 less the umask. Raises std::runtime_error with
// open_error when the temporary file cannot be created (nothing is created then) and with
// write_error when writing, syncing, closing or renaming fails (the temporary file is
// removed, the target is untouched; only a failed sync after the rename leaves the new
// bytes in place), each followed by ": " and the system's reason ("No space left on
// device", "Permission denied"). The temporary file is created exclusively, so an existing
// file or link of that name is never opened or followed; a taken name moves on to the next
// counter value. A target (or the end of its links) that is neither a regular file nor a
// folder - a device such as /dev/null, a pipe - is never replaced: the bytes are written
// into it in place, with the same errors.
void write_file_bytes_atomically(const std::filesystem::path& target,
                                 std::span<const std::uint8_t> bytes, std::string_view open_error,
                                 std::string_view write_error);

}  // namespace kestro
