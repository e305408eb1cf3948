// Turning the program's arguments into one conversion request.
#pragma once

#include <string>

#include "dazo_image_native.h"

namespace dazo::image {

enum class CommandLineStatus { kRun, kUsage, kInvalid };

struct CommandLine {
  CommandLineStatus status = CommandLineStatus::kUsage;
  DazoImageOperation operation{};  // points into argv; valid while argv is
  std::string error;               // the parse error when status is kInvalid
};

// Reads "<command> <input> <output> <required...> [shape [clip]] [format] [quality] [dpi]
// [backgroundHex]". Too few arguments or an unknown command give kUsage; a bad number, format word
// or colour gives kInvalid with its text.
CommandLine parse_command_line(int argc, const char* const* argv);

// The usage text, written to standard error.
void print_usage();

}  // namespace dazo::image
