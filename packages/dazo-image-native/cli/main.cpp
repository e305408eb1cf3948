// dazo-image-native-cli: one conversion of libdazo-image-native from the command line.
#include <cinttypes>
#include <cstdio>

#include "command_line.h"
#include "dazo_image_native.h"

// Parses the arguments into one operation, runs it through the library's C interface and reports
// the outcome as text and an exit code, 2 meaning the arguments were not usable.
int main(int argc, char** argv) {
  const dazo::image::CommandLine line = dazo::image::parse_command_line(argc, argv);
  if (line.status == dazo::image::CommandLineStatus::kUsage) {
    dazo::image::print_usage();
    return 2;
  }
  if (line.status == dazo::image::CommandLineStatus::kInvalid) {
    std::fprintf(stderr, "invalid arguments: %s\n", line.error.c_str());
    dazo::image::print_usage();
    return 2;
  }

  DazoImageResult result{};
  const int status = dazo_image_native_process(&line.operation, &result);
  if (status != 0 || result.ok == 0) {
    std::fprintf(stderr, "process failed: %s\n", result.message);
    // The library's error code is passed on as the exit code; 3 stands in when the call returned 0
    // but the record is not marked ok.
    return status != 0 ? status : 3;
  }
  std::printf("ok %dx%d in %" PRId64 "ms\n", result.width, result.height, result.elapsed_ms);
  dazo_image_native_shutdown();
  return 0;
}
