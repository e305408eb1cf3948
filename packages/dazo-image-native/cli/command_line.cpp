// Turning the program's arguments into one conversion request.
#include "command_line.h"

#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <string_view>

namespace dazo::image {
namespace {

// Looks up the command word in a table, then reads the other arguments by position: two paths, the
// command's required numbers and an optional tail. The helpers throw std::invalid_argument for a
// bad value, and parse_command_line turns that into kInvalid with the message. Too few arguments
// or an unknown command return the line with its initial status instead. Defaults are stored
// first, so the tail only overwrites what the user gave.
struct Command {
  std::string_view name;
  int type;
  int minimum_argc;  // the program name included
};

// The minimum count is also the index of the first optional argument. For resize it is 6: program,
// command, two paths and two sizes fill 0 to 5, so the tail starts at argv[6].
constexpr std::array<Command, 5> kCommands{{
    {"crop", DAZO_IMAGE_OPERATION_CROP, 8},
    {"resize", DAZO_IMAGE_OPERATION_RESIZE, 6},
    {"convert", DAZO_IMAGE_OPERATION_CONVERT, 4},
    {"crop-resize", DAZO_IMAGE_OPERATION_CROP_RESIZE, 10},
    {"render-crop", DAZO_IMAGE_OPERATION_RENDER_CROP, 12},
}};

struct ShapeWord {
  std::string_view word;
  int shape;
};

// These words are tried before the format words, so a new shape must not share a word with a
// format.
constexpr std::array<ShapeWord, 6> kShapeWords{{
    {"rect", DAZO_IMAGE_CROP_SHAPE_RECT},
    {"oval", DAZO_IMAGE_CROP_SHAPE_OVAL},
    {"round-rect", DAZO_IMAGE_CROP_SHAPE_ROUND_RECT},
    {"star", DAZO_IMAGE_CROP_SHAPE_STAR},
    {"hexagon", DAZO_IMAGE_CROP_SHAPE_HEXAGON},
    {"triangle", DAZO_IMAGE_CROP_SHAPE_TRIANGLE},
}};

// Base 10 with strtol's leading white space and sign; the whole text must be a number that fits.
int to_int(const char* text) {
  // strtol sets errno on overflow but does not clear it, so an old ERANGE would reject a good
  // number.
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text, &end, 10);
  // end equals text when no digits were read, as for an empty argument; a remaining character
  // rejects "12px". The int limits matter where long is wider than int.
  if (end == text || *end != '\0' || errno == ERANGE || value < std::numeric_limits<int>::min() ||
      value > std::numeric_limits<int>::max()) {
    throw std::invalid_argument(std::string("invalid integer: ") + text);
  }
  return static_cast<int>(value);
}

// strtod in the C locale the program runs in (a point as decimal separator); finite values only.
double to_double(const char* text) {
  errno = 0;
  char* end = nullptr;
  const double value = std::strtod(text, &end);
  // strtod itself accepts "inf" and "nan", which the finite check turns away; "1e999" is out of
  // range.
  if (end == text || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
    throw std::invalid_argument(std::string("invalid number: ") + text);
  }
  return value;
}

// Leaves format untouched when the word is unknown, so a caller's default survives. Only lower
// case matches: an output named "a.PNG" stays AUTO.
bool parse_format(std::string_view text, int& format) {
  if (text == "jpg" || text == "jpeg") {
    format = DAZO_IMAGE_FORMAT_JPEG;
  } else if (text == "png") {
    format = DAZO_IMAGE_FORMAT_PNG;
  } else if (text == "webp") {
    format = DAZO_IMAGE_FORMAT_WEBP;
  } else if (text == "tif" || text == "tiff") {
    format = DAZO_IMAGE_FORMAT_TIFF;
  } else if (text == "auto") {
    format = DAZO_IMAGE_FORMAT_AUTO;
  } else {
    return false;
  }
  return true;
}

// Returns -1 for a character that is no hexadecimal digit.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "#RRGGBB" or "RRGGBB", hexadecimal digits in either case.
void parse_background(const char* text, DazoImageOperation& operation) {
  const std::string_view colour = text[0] == '#' ? std::string_view(text + 1) : std::string_view(text);
  std::array<int, 3> channels{};
  bool valid = colour.size() == 6;
  // "FF8000" gives 255, 128 and 0. The size is checked before the loop so that indexing stays
  // inside the text, and a bad digit stops the loop before anything reaches the operation.
  for (std::size_t i = 0; valid && i < channels.size(); ++i) {
    const int high = hex_digit(colour[2 * i]);
    const int low = hex_digit(colour[2 * i + 1]);
    valid = high >= 0 && low >= 0;
    channels[i] = high * 16 + low;
  }
  if (!valid) throw std::invalid_argument("invalid background color: " + std::string(colour));
  operation.background_r = channels[0];
  operation.background_g = channels[1];
  operation.background_b = channels[2];
}

// The format from the output file's extension; AUTO when it has none or it is no format word.
int format_from_path(const char* path) {
  const std::string extension = std::filesystem::path(path).extension().string();
  int format = DAZO_IMAGE_FORMAT_AUTO;
  // The extension includes its dot, which substr drops. The empty check is needed because
  // substr(1) on an empty view throws std::out_of_range, which the caller does not catch.
  if (!extension.empty()) parse_format(std::string_view(extension).substr(1), format);
  return format;
}

// The command's required arguments, from position 4 on.
void parse_required(int type, const char* const* argv, DazoImageOperation& operation) {
  const auto read_rect = [&] {
    // Braced initialisers are evaluated left to right, so the leftmost bad number is the one
    // reported.
    operation.rect = DazoImageRect{to_int(argv[4]), to_int(argv[5]), to_int(argv[6]), to_int(argv[7])};
  };
  switch (type) {
    case DAZO_IMAGE_OPERATION_CROP:
      read_rect();
      break;
    case DAZO_IMAGE_OPERATION_RESIZE:
      operation.target_width = to_int(argv[4]);
      operation.target_height = to_int(argv[5]);
      break;
    case DAZO_IMAGE_OPERATION_CROP_RESIZE:
      read_rect();
      operation.target_width = to_int(argv[8]);
      operation.target_height = to_int(argv[9]);
      break;
    case DAZO_IMAGE_OPERATION_RENDER_CROP:
      operation.render_width = to_int(argv[4]);
      operation.render_height = to_int(argv[5]);
      // The six values sit in argv[6] to argv[11], which is why render-crop needs a count of 12.
      for (int i = 0; i < 6; ++i) operation.render_transform[i] = to_double(argv[6 + i]);
      break;
    default:
      break;
  }
}

// [shape [clip]] [format] [quality] [dpi] [backgroundHex] from position p on.
void parse_optional(int argc, const char* const* argv, int p, DazoImageOperation& operation) {
  if (p < argc) {
    for (const ShapeWord& shape : kShapeWords) {
      if (shape.word != argv[p]) continue;
      operation.shape = shape.shape;
      // The argument after a shape is always taken as the clip number, so "oval png" fails as an
      // invalid integer. With "oval 1 png 90" from position 8, p moves to 10, the format word, and
      // the quality is at 11.
      if (p + 1 < argc) {
        operation.clip = to_int(argv[p + 1]);
        p += 2;
      } else {
        p += 1;
      }
      break;
    }
  }
  // A first word that is no shape must be a format, so a misspelt shape is reported as an invalid
  // format. A given word, "auto" included, replaces the format taken from the extension.
  if (p < argc && !parse_format(argv[p], operation.format)) {
    throw std::invalid_argument(std::string("invalid output format: ") + argv[p]);
  }
  // p stays on the format from here, so a later value can only be given together with those before
  // it. Arguments after the background are ignored.
  if (p + 1 < argc) operation.quality = to_double(argv[p + 1]);
  if (p + 2 < argc) operation.dpi = to_int(argv[p + 2]);
  if (p + 3 < argc) parse_background(argv[p + 3], operation);
}

}  // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
  CommandLine line;
  // argv[1] to argv[3] are read below, and the shortest command, convert, needs exactly four
  // arguments.
  if (argc < 4) return line;
  const Command* command = nullptr;
  for (const Command& candidate : kCommands) {
    if (candidate.name == argv[1]) command = &candidate;
  }
  if (command == nullptr || argc < command->minimum_argc) return line;

  DazoImageOperation& operation = line.operation;
  operation.source_path = argv[2];
  operation.output_path = argv[3];
  operation.format = format_from_path(argv[3]);
  operation.quality = 95.0;
  operation.auto_rotate = 1;
  operation.strip_metadata = 1;
  operation.background_r = 255;
  operation.background_g = 255;
  operation.background_b = 255;
  operation.type = command->type;
  // On an error the operation may be partly filled, so callers must look at the status before
  // using it.
  try {
    parse_required(command->type, argv, operation);
    parse_optional(argc, argv, command->minimum_argc, operation);
  } catch (const std::invalid_argument& error) {
    line.status = CommandLineStatus::kInvalid;
    line.error = error.what();
    return line;
  }
  line.status = CommandLineStatus::kRun;
  return line;
}

void print_usage() {
  std::fputs(
      "Usage:\n"
      "  dazo-image-native-cli crop <input> <output> <left> <top> <width> <height> [shape] [clip] [format] "
      "[quality] [dpi] [backgroundHex]\n"
      "  dazo-image-native-cli resize <input> <output> <targetWidth> <targetHeight> [format] [quality] [dpi] "
      "[backgroundHex]\n"
      "  dazo-image-native-cli crop-resize <input> <output> <left> <top> <width> <height> <targetWidth> "
      "<targetHeight> [shape] [clip] [format] [quality] [dpi] [backgroundHex]\n"
      "  dazo-image-native-cli convert <input> <output> [format] [quality] [dpi] [backgroundHex]\n"
      "  dazo-image-native-cli render-crop <input> <output> <width> <height> <a> <b> <c> <d> <dx> <dy> [shape] "
      "[clip] [format] [quality] [dpi] [backgroundHex]\n",
      stderr);
}

}  // namespace dazo::image
