// A host process for the conversion benchmarks: one conversion through the library's C interface.
//
// Takes the command-line program's arguments, so that the benchmark can run the same request
// through the library alone (in a process of its own, whose peak memory the benchmark reads) and
// through the program. Prints the library's own elapsed milliseconds on success.
#include <cinttypes>
#include <cstdio>

#include "command_line.h"
#include "dazo_image_native.h"

int main(int argc, char** argv) {
  const dazo::image::CommandLine line = dazo::image::parse_command_line(argc, argv);
  if (line.status != dazo::image::CommandLineStatus::kRun) {
    std::fprintf(stderr, "bad arguments: %s\n", line.error.c_str());
    return 2;
  }
  char error[512];
  if (dazo_image_native_init(0, error, sizeof error) != 0) {
    std::fprintf(stderr, "init failed: %s\n", error);
    return 2;
  }
  DazoImageResult result{};
  const int status = dazo_image_native_process(&line.operation, &result);
  if (status != 0) {
    std::fprintf(stderr, "%s\n", result.message);
    return status;
  }
  std::printf("%dx%d %" PRId64 "\n", result.width, result.height, result.elapsed_ms);
  return 0;
}
