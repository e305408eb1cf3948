// The source file of one conversion: opened once, read with checked reads, watched for change.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace dazo::image {

// The file a conversion reads, and what it was when opened: which file the path named, its size,
// and its modification and status-change times. Copies share the open file, which stays open
// until the last copy is gone (a libvips source reading it may outlive the conversion's own).
class SourceFile {
 public:
  SourceFile() = default;

  // Refuses a path that names anything but a regular file (or a link to one), decided from the
  // name before anything opens it ("it is a pipe, not a regular file"), then opens the file for
  // reading and notes what it is. A file that cannot be opened (missing, unreadable) is left to
  // the loader, which opens it by path and says why: is_open() stays false. Throws
  // std::runtime_error.
  void open(const std::string& path);

  const std::string& path() const { return path_; }
  bool is_open() const { return state_ != nullptr; }
  // The size the file had when it was opened.
  std::uint64_t size() const;

  // Reads up to `count` bytes from `offset` into `into`, never past the size the file had when it
  // was opened, and returns how many were read: fewer only where the file now ends before that
  // size, which marks it changed. -1 with errno set when the system fails the read.
  std::int64_t read_at(std::uint64_t offset, void* into, std::size_t count) const;

  // Whether the file is no longer what was opened: a read found it shorter, its size or either
  // time differs, or the path now names another file or none. False for a file never opened.
  bool changed() const;

 private:
  struct State;
  std::string path_;
  std::shared_ptr<State> state_;
};

}  // namespace dazo::image
