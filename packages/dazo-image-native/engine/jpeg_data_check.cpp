// Whether a JPEG file holds the compressed data of its rows.
#include "jpeg_data_check.h"

#include <fcntl.h>
#include <unistd.h>

// jpeglib.h needs FILE and size_t declared before it.
#include <cstddef>
#include <cstdio>

#include <jerror.h>
#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <memory>

namespace dazo::image {
namespace {

// An error manager that stops the decoder at its first sign of missing data, or at an error.
struct LossDetector {
  jpeg_error_mgr manager;
  std::jmp_buf stop;
};

// libjpeg's warnings that mean data the rows need was not in the file: the compressed data met
// a marker (an end marker written too soon, or the next header after a cut) or the file's end,
// or a restart interval ended early and its remaining blocks were skipped.
bool means_lost_data(int code) {
  return code == JWRN_HIT_MARKER || code == JWRN_JPEG_EOF || code == JWRN_MUST_RESYNC;
}

[[noreturn]] void stop_decoding(j_common_ptr decoder) {
  std::longjmp(reinterpret_cast<LossDetector*>(decoder->err)->stop, 1);
}

void on_message(j_common_ptr decoder, int level) {
  // Levels below 0 are warnings; the others are trace messages.
  if (level < 0 && means_lost_data(decoder->err->msg_code)) stop_decoding(decoder);
}

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// The file opened for reading, not inherited by programs the host starts meanwhile.
std::unique_ptr<std::FILE, FileCloser> open_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) ::close(fd);
  return std::unique_ptr<std::FILE, FileCloser>(file);
}

// Runs the decoder over the data of the first `rows` rows; longjmps to the detector on loss or
// error. Nothing here owns anything: the caller destroys the decoder after a jump.
void decode_rows(jpeg_decompress_struct& decoder, std::int64_t rows) {
  jpeg_read_header(&decoder, TRUE);
  // A progressive file's every scan is read here, for all its rows.
  jpeg_start_decompress(&decoder);
  const std::int64_t last = std::min<std::int64_t>(rows, decoder.output_height);
  if (last < 1) return;
  // Skipped rows are entropy-decoded without the transform to pixels, and skipping to the
  // image's end decodes nothing, so the last row wanted is read for real.
  jpeg_skip_scanlines(&decoder, static_cast<JDIMENSION>(last - 1));
  JSAMPARRAY row = (*decoder.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&decoder), JPOOL_IMAGE,
                                                 decoder.output_width * decoder.output_components, 1);
  jpeg_read_scanlines(&decoder, row, 1);
}

}  // namespace

bool jpeg_data_lost(const std::string& path, std::int64_t rows) {
  const auto file = open_file(path);
  if (!file) return true;
  jpeg_decompress_struct decoder{};
  LossDetector detector{};
  decoder.err = jpeg_std_error(&detector.manager);
  detector.manager.error_exit = stop_decoding;
  detector.manager.emit_message = on_message;
  // volatile: read after a longjmp out of the decoder.
  volatile bool lost = true;
  if (setjmp(detector.stop) == 0) {
    jpeg_create_decompress(&decoder);
    jpeg_stdio_src(&decoder, file.get());
    decode_rows(decoder, rows);
    lost = false;
  }
  jpeg_destroy_decompress(&decoder);
  return lost;
}

}  // namespace dazo::image
