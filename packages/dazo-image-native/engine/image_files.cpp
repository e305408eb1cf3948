// Reading and writing image files by their literal paths.
//
// libvips reads a trailing "[...]" of a file name as options ("in.jpg[shrink=8]" loads in.jpg
// shrunk 8 times, "out.jpg[Q=1]" writes out.jpg at quality 1). Paths come from outside, so they
// must never carry options: only a path that ends in "]" is at risk, and it takes another road.
#include "image_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vips/vips.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <utility>

#include "jpeg_density.h"
#include "webp_metadata.h"

namespace dazo::image {
namespace {

// libvips would otherwise fill the missing part of a truncated file with grey and report success,
// so a damaged source would become a damaged output reported as converted.
constexpr VipsFailOn kFailOn = VIPS_FAIL_ON_TRUNCATED;

bool ends_with_bracket(const std::string& path) { return !path.empty() && path.back() == ']'; }

std::runtime_error system_failure(const std::string& what) {
  return std::runtime_error(what + ": " + std::strerror(errno));
}

// Writes bytes over the file at path.
void write_file(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) throw system_failure("cannot open " + path);
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      const std::runtime_error failure = system_failure("write failed");
      ::close(fd);
      throw failure;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (::close(fd) != 0) throw system_failure("write failed");
}

// The file a write to path lands in: the target of a symbolic link, else path itself.
std::filesystem::path final_path(const std::string& path) {
  const std::filesystem::path given(path);
  std::error_code error;
  if (!std::filesystem::is_symlink(given, error)) return given;
  const std::filesystem::path target = std::filesystem::weakly_canonical(given, error);
  return error ? given : target;
}

// Whether path names something that is neither a plain file nor a folder: a device or a pipe.
bool is_device_or_pipe(const std::filesystem::path& path) {
  struct stat existing {};
  return ::stat(path.c_str(), &existing) == 0 && !S_ISREG(existing.st_mode) && !S_ISDIR(existing.st_mode);
}

// A new, empty file beside final (same folder, same suffix, so libvips picks the same saver),
// removed again unless kept. Created exclusively, so it never reuses another file; it takes the
// permissions of the file it will replace, else the usual ones of a new file.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::filesystem::path& final) {
    struct stat existing {};
    const bool replaces = ::stat(final.c_str(), &existing) == 0 && S_ISREG(existing.st_mode);
    thread_local std::mt19937_64 random{std::random_device{}()};
    constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string tag(8, 'x');
      for (char& c : tag) c = kLetters[random() % (sizeof kLetters - 1)];
      std::string name = ".";
      name += final.filename().string();
      name += '-';
      name += tag;
      name += final.extension().string();
      const std::filesystem::path candidate = final.parent_path() / name;
      const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
      if (fd < 0 && errno == EEXIST) continue;
      if (fd < 0) throw system_failure("cannot create a file in " + final.parent_path().string());
      path_ = candidate.string();
      if (replaces && ::fchmod(fd, existing.st_mode & 07777) != 0) {
        ::close(fd);
        throw system_failure("cannot set the permissions of " + path_);
      }
      ::close(fd);
      return;
    }
    throw std::runtime_error("cannot create a file in " + final.parent_path().string());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile() {
    if (!kept_) ::unlink(path_.c_str());
  }

  const std::string& path() const { return path_; }

  // Flushes the complete file to disc and renames it over final.
  void replace(const std::filesystem::path& final) {
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) throw system_failure("cannot open " + path_);
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    if (!synced) throw system_failure("cannot flush " + path_);
    if (std::rename(path_.c_str(), final.c_str()) != 0) throw system_failure("cannot rename " + path_);
    kept_ = true;
  }

 private:
  std::string path_;
  bool kept_ = false;
};

// libvips 8.14's loaders that map the whole file into memory when given its name, by the
// nicknames of their source loaders. A file cut while it is mapped faults on the next read of a
// page past its new end, and the fault (SIGBUS) kills the process from whichever libvips thread
// touched it. Such a file is read through checked reads instead, which see a cut as an early end.
// The other loaders read it with read(2) (libvips' own format and ImageMagick's loader, which take
// only file names, map it too and keep doing so).
constexpr std::array<const char*, 3> kMappingLoaders{"webpload_source", "gifload_source", "ppmload_source"};

// Where a libvips source stands in the file it reads.
struct CheckedCursor {
  SourceFile file;
  std::int64_t position = 0;
};

// The source's "read" signal: the bytes at the cursor, never past the size the file had when
// opened; 0 at that end or where the file now ends earlier.
gint64 read_checked(VipsSourceCustom*, void* buffer, gint64 length, gpointer cursor_pointer) {
  auto* cursor = static_cast<CheckedCursor*>(cursor_pointer);
  if (length <= 0) return 0;
  const std::int64_t got =
      cursor->file.read_at(static_cast<std::uint64_t>(cursor->position), buffer, static_cast<std::size_t>(length));
  if (got > 0) cursor->position += got;
  return got;
}

// The source's "seek" signal, as lseek(2) on a file of the size it had when opened.
gint64 seek_checked(VipsSourceCustom*, gint64 offset, int whence, gpointer cursor_pointer) {
  auto* cursor = static_cast<CheckedCursor*>(cursor_pointer);
  std::int64_t base = 0;
  if (whence == SEEK_CUR) {
    base = cursor->position;
  } else if (whence == SEEK_END) {
    base = static_cast<std::int64_t>(cursor->file.size());
  } else if (whence != SEEK_SET) {
    errno = EINVAL;
    return -1;
  }
  std::int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) {
    errno = EINVAL;
    return -1;
  }
  cursor->position = target;
  return target;
}

// A libvips source over the open file that reads it only through SourceFile::read_at: libvips
// cannot map it, and a loader that wants it whole gets a copy in memory. The caller owns it.
VipsSource* new_checked_source(const SourceFile& file) {
  auto owned = std::make_unique<CheckedCursor>(CheckedCursor{file, 0});
  VipsSourceCustom* source = vips_source_custom_new();
  if (source == nullptr) throw std::runtime_error(vips_error_message("load failed"));
  // The source owns the cursor: the handlers below run only while it lives.
  CheckedCursor* cursor = owned.release();
  g_object_set_data_full(G_OBJECT(source), "dazo-source-cursor", cursor,
                         [](gpointer data) { delete static_cast<CheckedCursor*>(data); });
  g_signal_connect(source, "read", G_CALLBACK(read_checked), cursor);
  g_signal_connect(source, "seek", G_CALLBACK(seek_checked), cursor);
  return VIPS_SOURCE(source);
}

// Whether one of the loaders that would map the file takes it (as libvips would choose it: no
// loader of a higher priority takes these files).
bool mapped_by_its_loader(VipsSource* source) {
  return std::any_of(kMappingLoaders.begin(), kMappingLoaders.end(),
                     [&](const char* loader) { return vips_foreign_is_a_source(loader, source) != FALSE; });
}

VipsImageHandle load_by_path(const std::string& path) {
  if (!ends_with_bracket(path)) {
    VipsImage* image = vips_image_new_from_file(path.c_str(), "fail_on", kFailOn, "access",
                                                VIPS_ACCESS_SEQUENTIAL, nullptr);
    return checked_image(image, 0, "load failed");
  }
  // A source opens the literal file name; the loader is chosen from the file's content.
  VipsSource* source = vips_source_new_from_file(path.c_str());
  if (source == nullptr) throw std::runtime_error(vips_error_message("load failed"));
  VipsImage* image =
      vips_image_new_from_source(source, "", "fail_on", kFailOn, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  g_object_unref(source);
  return checked_image(image, 0, "load failed");
}

}  // namespace

VipsImageHandle load_image(const SourceFile& file) {
  if (file.is_open()) {
    VipsSource* source = new_checked_source(file);
    if (mapped_by_its_loader(source)) {
      VipsImage* image =
          vips_image_new_from_source(source, "", "fail_on", kFailOn, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
      g_object_unref(source);
      return checked_image(image, 0, "load failed");
    }
    g_object_unref(source);
  }
  return load_by_path(file.path());
}

VipsImageHandle load_image(const std::string& path) {
  SourceFile file;
  file.open(path);
  return load_image(file);
}

VipsImageHandle load_image_bytes(std::string bytes) {
  auto held = std::make_unique<std::string>(std::move(bytes));
  VipsSource* source = vips_source_new_from_memory(held->data(), held->size());
  if (source == nullptr) throw std::runtime_error(vips_error_message("load failed"));
  // The source reads the bytes in place: they live as long as it does, and every loader and
  // image reading them holds it.
  g_object_set_data_full(G_OBJECT(source), "dazo-source-bytes", held.release(),
                         [](gpointer bytes) { delete static_cast<std::string*>(bytes); });
  VipsImage* image =
      vips_image_new_from_source(source, "", "fail_on", kFailOn, "access", VIPS_ACCESS_SEQUENTIAL, nullptr);
  g_object_unref(source);
  return checked_image(image, 0, "load failed");
}

VipsImageHandle decoded_in_memory(const VipsImageHandle& image) {
  // A random-access load would put an image larger than libvips' disc threshold (100 MB
  // decoded, any camera photo) in a temporary file and read it back through mapped windows,
  // many times slower; the copy is always made in memory.
  return checked_image(vips_image_copy_memory(image.get()), 0, "load failed");
}

int orientation_of(const VipsImageHandle& image) {
  int orientation = 1;
  if (vips_image_get_typeof(image.get(), VIPS_META_ORIENTATION) != 0 &&
      vips_image_get_int(image.get(), VIPS_META_ORIENTATION, &orientation) != 0) {
    vips_error_clear();
    orientation = 1;
  }
  return orientation;
}

std::string loader_of(const VipsImageHandle& image) {
  const char* loader = nullptr;
  if (vips_image_get_typeof(image.get(), VIPS_META_LOADER) == 0) return {};
  if (vips_image_get_string(image.get(), VIPS_META_LOADER, &loader) != 0) {
    vips_error_clear();
    return {};
  }
  return loader != nullptr ? loader : "";
}

void save_image(VipsImageHandle image, const std::string& path, const std::string& option_text,
                const SavedBytesFixes& fixes, const std::function<void()>& before_replace) {
  if (ends_with_bracket(path)) throw std::runtime_error(path + ": the name's suffix names no image type");
  const std::filesystem::path final = final_path(path);
  const bool in_place = is_device_or_pipe(final);
  if (!in_place && !fixes.drop_webp_metadata && fixes.jpeg_dpi <= 0) {
    TemporaryFile temporary(final);
    // option_text holds no "[" of its own, so libvips splits the name at its first character and
    // the file name stays whole.
    const std::string save_name = temporary.path() + option_text;
    if (vips_image_write_to_file(image.get(), save_name.c_str(), nullptr) != 0) {
      throw std::runtime_error(vips_error_message("write failed"));
    }
    image = VipsImageHandle();
    if (before_replace) before_replace();
    temporary.replace(final);
    return;
  }
  // The suffix of the name given picks the same saver as the file name would (a link's
  // target, a device, may have none).
  const std::string format = std::filesystem::path(path).extension().string() + option_text;
  void* buffer = nullptr;
  std::size_t length = 0;
  if (vips_image_write_to_buffer(image.get(), format.c_str(), &buffer, &length, nullptr) != 0) {
    throw std::runtime_error(vips_error_message("write failed"));
  }
  image = VipsImageHandle();
  const std::unique_ptr<void, decltype(&g_free)> owned(buffer, &g_free);
  const std::string_view saved(static_cast<const char*>(buffer), length);
  std::string fixed;
  if (fixes.drop_webp_metadata) {
    fixed = webp_without_metadata(saved);
  } else if (fixes.jpeg_dpi > 0) {
    fixed = jpeg_with_density(saved, fixes.jpeg_dpi);
  }
  const std::string_view bytes = fixes.drop_webp_metadata || fixes.jpeg_dpi > 0 ? std::string_view(fixed) : saved;
  if (in_place) {
    // A device or pipe is written into: a new file renamed over it would put a plain file
    // where the device was.
    if (before_replace) before_replace();
    write_file(final.string(), bytes);
    return;
  }
  TemporaryFile temporary(final);
  write_file(temporary.path(), bytes);
  if (before_replace) before_replace();
  temporary.replace(final);
}

}  // namespace dazo::image
