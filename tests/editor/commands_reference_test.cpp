// Keeps docs/editor-commands.md honest: its ops are the ones the snapshot advertises, and
// every example it shows does what the document says when sent to a fresh editor.
//
// The document's form: each op has a heading "### `name`" followed by a line
// "Built: yes|no · Listed: yes|no · Preview: yes|no · Route: dispatch|put_pixels|elsewhere"
// and its examples in fenced blocks: ```command (each line a JSON command for
// dazo_editor_dispatch) or ```pixels (each line a JSON command for dazo_editor_put_pixels).
// Every line but the last prepares the editor; the last is the example itself.
#include "editor/dazo_editor.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr int kCanvasWidth = 64;
constexpr int kCanvasHeight = 48;
// The image every pixels example hands over: 8 x 6 opaque mid grey.
constexpr int kImageWidth = 8;
constexpr int kImageHeight = 6;

struct Example {
  bool pixels = false;
  std::vector<std::string> lines;
  int line_number = 0;
};

struct DocumentedOp {
  std::string name;
  bool built = false;
  bool listed = false;
  bool preview = false;
  std::string route;
  std::vector<Example> examples;
};

std::string read_text_file(const std::filesystem::path& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

std::string read_document() {
  return read_text_file(std::string(DAZO_SOURCE_DIR) + "/docs/editor-commands.md");
}

// The string literals of a source file that hold anything but ASCII: the editor's texts for
// its users. A text that ends in "：" and an ASCII name (a member the code names itself) is
// cut after the "：".
std::vector<std::string> user_texts(const std::string& source) {
  std::vector<std::string> texts;
  for (std::size_t at = source.find('"'); at != std::string::npos;) {
    std::size_t end = at + 1;
    while (end < source.size() && source[end] != '"' && source[end] != '\n') {
      end += source[end] == '\\' ? 2 : 1;
    }
    if (end >= source.size()) break;
    std::string text = source.substr(at + 1, end - at - 1);
    if (source[end] == '"' &&
        std::any_of(text.begin(), text.end(), [](char c) { return (unsigned char)c >= 0x80; })) {
      static const std::string kColon = "：";
      const std::size_t colon = text.rfind(kColon);
      if (colon != std::string::npos &&
          std::all_of(text.begin() + std::ptrdiff_t(colon + kColon.size()), text.end(),
                      [](char c) { return (unsigned char)c < 0x80; })) {
        text.resize(colon + kColon.size());
      }
      texts.push_back(text);
    }
    at = source.find('"', end + 1);
  }
  return texts;
}

// The string literals of a C++ source (comments, preprocessor lines and character literals
// skipped), escapes undone and literals that follow one another with only white space between
// joined, as the compiler joins them.
std::vector<std::string> string_literals(const std::string& source) {
  std::vector<std::string> literals;
  bool joinable = false;  // only white space since the last literal ended
  for (std::size_t at = 0; at < source.size();) {
    const char c = source[at];
    if (source.compare(at, 2, "//") == 0 || c == '#') {
      // Comments and preprocessor lines (the file names of includes).
      at = source.find('\n', at);
      joinable = false;
    } else if (source.compare(at, 2, "/*") == 0) {
      at = source.find("*/", at);
      at = at == std::string::npos ? at : at + 2;
      joinable = false;
    } else if (c == '\'' && at > 0 && std::isalnum((unsigned char)source[at - 1])) {
      ++at;  // a digit separator
    } else if (c == '\'') {
      const std::size_t close = source.find('\'', at + (source.compare(at, 2, "'\\") == 0 ? 3 : 1));
      at = close == std::string::npos ? close : close + 1;
      joinable = false;
    } else if (c == '"') {
      std::string text;
      for (++at; at < source.size() && source[at] != '"'; ++at) {
        if (source[at] == '\\') ++at;
        text += source[at];
      }
      ++at;
      if (joinable) {
        literals.back() += text;
      } else {
        literals.push_back(text);
      }
      joinable = true;
    } else {
      if (!std::isspace((unsigned char)c)) joinable = false;
      ++at;
    }
    if (at == std::string::npos) break;
  }
  return literals;
}

// The part of the Messages section that lists warnings: the editor's and the PSD reader's.
std::string warnings_tables(const std::string& document) {
  const std::size_t start = document.find("\nWarnings (the snapshot's");
  const std::size_t end = document.find("\nNames the editor gives");
  if (start == std::string::npos || end == std::string::npos || end < start) return "";
  return document.substr(start, end - start);
}

// A pattern for each row of the tables in `section`: its first cell's quoted pieces in their
// order, anything else in the cell (a count, a name) standing for one or more characters.
std::vector<std::regex> row_patterns(const std::string& section) {
  std::vector<std::regex> patterns;
  std::istringstream lines(section);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("| ") || line.starts_with("| text") || line.starts_with("|---")) continue;
    const std::string cell = line.substr(2, line.find(" | ", 2) - 2);
    std::string pattern;
    bool wildcard = false;
    for (std::size_t at = 0; at < cell.size(); ++at) {
      if (cell[at] != '"') {
        if (!std::isspace((unsigned char)cell[at]) && cell[at] != '+') wildcard = true;
        continue;
      }
      if (wildcard) pattern += ".+";
      wildcard = false;
      const std::size_t close = cell.find('"', at + 1);
      for (const char piece : cell.substr(at + 1, close - at - 1)) {
        if (std::string_view("^$\\.*+?()[]{}|").find(piece) != std::string_view::npos) pattern += '\\';
        pattern += piece;
      }
      at = close;
    }
    if (wildcard) pattern += ".+";
    patterns.emplace_back(pattern);
  }
  return patterns;
}

// "yes" or "no" after `label` in the summary line, else nothing.
std::optional<bool> yes_no(const std::string& line, const std::string& label) {
  const std::size_t at = line.find(label + ": ");
  if (at == std::string::npos) return std::nullopt;
  const std::string value = line.substr(at + label.size() + 2, 3);
  if (value == "yes") return true;
  if (value.starts_with("no")) return false;
  return std::nullopt;
}

// The ops of the document in their order; a malformed entry is reported as a failure.
std::vector<DocumentedOp> documented_ops() {
  static const std::string kHeading = "### `";
  static const std::string kRoute = " · Route: ";
  std::istringstream lines(read_document());
  std::vector<DocumentedOp> ops;
  Example* open_block = nullptr;
  bool expect_summary = false;
  int number = 0;
  for (std::string line; std::getline(lines, line);) {
    ++number;
    if (open_block != nullptr) {
      if (line.starts_with("```")) {
        open_block = nullptr;
      } else if (!line.empty()) {
        open_block->lines.push_back(line);
      }
    } else if (line.starts_with(kHeading) && line.ends_with("`") && line.size() > kHeading.size() + 1) {
      DocumentedOp op;
      op.name = line.substr(kHeading.size(), line.size() - kHeading.size() - 1);
      ops.push_back(op);
      expect_summary = true;
    } else if (expect_summary && !line.empty()) {
      expect_summary = false;
      const std::optional<bool> built = yes_no(line, "Built");
      const std::optional<bool> listed = yes_no(line, "Listed");
      const std::optional<bool> preview = yes_no(line, "Preview");
      const std::size_t route = line.find(kRoute);
      DocumentedOp& op = ops.back();
      if (route != std::string::npos) op.route = line.substr(route + kRoute.size());
      if (!line.starts_with("Built: ") || !built || !listed || !preview ||
          (op.route != "dispatch" && op.route != "put_pixels" && op.route != "elsewhere")) {
        ADD_FAILURE() << "line " << number << ": no summary line after the heading of " << op.name;
        continue;
      }
      op.built = *built;
      op.listed = *listed;
      op.preview = *preview;
    } else if ((line == "```command" || line == "```pixels") && !ops.empty()) {
      Example example;
      example.pixels = line == "```pixels";
      example.line_number = number;
      ops.back().examples.push_back(example);
      open_block = &ops.back().examples.back();
    }
  }
  return ops;
}

std::vector<std::string> capabilities_of_a_fresh_editor() {
  DazoEditor* editor = dazo_editor_create(kCanvasWidth, kCanvasHeight);
  char* text = dazo_editor_snapshot(editor);
  const nlohmann::json snapshot = nlohmann::json::parse(text);
  dazo_editor_free(text);
  dazo_editor_close(editor);
  return snapshot.at("capabilities").get<std::vector<std::string>>();
}

// Sends one line; 1 on success.
int send(DazoEditor* editor, const std::string& line, bool pixels) {
  if (!pixels) return dazo_editor_dispatch(editor, line.c_str());
  std::vector<std::uint8_t> image(std::size_t(kImageWidth) * kImageHeight * 4, 128);
  for (std::size_t i = 3; i < image.size(); i += 4) image[i] = 255;
  return dazo_editor_put_pixels(editor, line.c_str(), image.data(), kImageWidth, kImageHeight, kImageWidth * 4);
}

// A fresh editor with every line of the example but the last applied, or null.
DazoEditor* prepared_editor(const Example& example) {
  DazoEditor* editor = dazo_editor_create(kCanvasWidth, kCanvasHeight);
  for (std::size_t i = 0; i + 1 < example.lines.size(); ++i) {
    if (send(editor, example.lines[i], example.pixels) != 1) {
      ADD_FAILURE() << "preparing line " << example.lines[i] << " failed: " << dazo_editor_last_error();
      dazo_editor_close(editor);
      return nullptr;
    }
  }
  return editor;
}

std::string op_of(const std::string& line) {
  const nlohmann::json command = nlohmann::json::parse(line, nullptr, /*allow_exceptions=*/false);
  return command.is_object() && command.contains("op") && command["op"].is_string()
             ? command["op"].get<std::string>()
             : std::string();
}

TEST(CommandsReference, DocumentsExactlyTheAdvertisedOpsOnce) {
  const std::vector<DocumentedOp> ops = documented_ops();
  ASSERT_FALSE(ops.empty()) << "no ops found in docs/editor-commands.md";
  std::map<std::string, int> seen;
  std::set<std::string> listed;
  for (const DocumentedOp& op : ops) {
    EXPECT_EQ(++seen[op.name], 1) << op.name << " is documented twice";
    if (op.listed) listed.insert(op.name);
  }
  const std::vector<std::string> advertised = capabilities_of_a_fresh_editor();
  const std::set<std::string> capabilities(advertised.begin(), advertised.end());
  for (const std::string& name : capabilities) {
    EXPECT_TRUE(listed.contains(name)) << name << " is in \"capabilities\" but not documented as listed";
  }
  for (const std::string& name : listed) {
    EXPECT_TRUE(capabilities.contains(name)) << name << " is documented as listed but not in \"capabilities\"";
  }
  // An op the document calls unlisted is still one the editor answers (its examples show it).
  for (const DocumentedOp& op : ops) {
    if (!op.listed) {
      EXPECT_FALSE(op.examples.empty()) << op.name << " is unlisted and shows no example";
    }
  }
}

TEST(CommandsReference, EveryExampleDoesWhatTheDocumentSays) {
  for (const DocumentedOp& op : documented_ops()) {
    if (op.route != "elsewhere") {
      EXPECT_FALSE(op.examples.empty()) << op.name << " has no example";
    }
    for (const Example& example : op.examples) {
      SCOPED_TRACE(op.name + ", example at line " + std::to_string(example.line_number));
      ASSERT_FALSE(example.lines.empty());
      const std::string& last = example.lines.back();
      if (op.route != "elsewhere") {
        EXPECT_EQ(op_of(last), op.name) << "the example's last command is not a " << op.name;
        EXPECT_EQ(example.pixels, op.route == "put_pixels") << "the example goes by the wrong function";
      }
      DazoEditor* editor = prepared_editor(example);
      if (editor == nullptr) continue;
      const int result = send(editor, last, example.pixels);
      const std::string error = dazo_editor_last_error();
      dazo_editor_close(editor);
      if (op.route == "put_pixels") {
        // Sent without its image, a pixel command says which function takes it.
        DazoEditor* dispatched = prepared_editor(example);
        if (dispatched != nullptr) {
          EXPECT_EQ(dazo_editor_dispatch(dispatched, last.c_str()), 0);
          EXPECT_EQ(std::string(dazo_editor_last_error()),
                    "此命令需要随图像通过 dazo_editor_put_pixels 发送：" + op.name);
          dazo_editor_close(dispatched);
        }
      }
      if (op.built) {
        EXPECT_EQ(result, 1) << last << " failed: " << error;
      } else {
        // What an op without a handler answers, and only that.
        EXPECT_EQ(result, 0) << last << " succeeded, but the document says it is not built";
        EXPECT_EQ(error, (example.pixels ? "未实现的像素操作：" : "未实现的编辑命令：") + op.name);
      }
    }
  }
}

TEST(CommandsReference, PreviewsAnswerAsDocumented) {
  for (const DocumentedOp& op : documented_ops()) {
    if (op.route != "dispatch") {
      EXPECT_FALSE(op.preview) << op.name << ": only dispatched commands can be previewed";
      continue;
    }
    for (const Example& example : op.examples) {
      SCOPED_TRACE(op.name + ", example at line " + std::to_string(example.line_number));
      DazoEditor* editor = prepared_editor(example);
      if (editor == nullptr) continue;
      int width = 0, height = 0;
      std::size_t length = 0;
      std::uint8_t* pixels = dazo_editor_preview(editor, example.lines.back().c_str(), 32, &width, &height, &length);
      const std::string error = dazo_editor_last_error();
      dazo_editor_free(pixels);
      dazo_editor_close(editor);
      if (!op.preview) {
        EXPECT_EQ(pixels, nullptr);
        EXPECT_EQ(error, "此命令不支持临时预览：" + op.name);
      } else if (op.built) {
        EXPECT_NE(pixels, nullptr) << error;
      } else {
        EXPECT_EQ(error, "未实现的编辑命令：" + op.name);
      }
    }
  }
}

TEST(CommandsReference, MessagesAreGlossed) {
  const std::string document = read_document();
  const std::size_t start = document.find("\n## Messages\n");
  ASSERT_NE(start, std::string::npos) << "no Messages section";
  const std::string messages = document.substr(start);
  // Every row of its tables has a text and a gloss.
  std::istringstream lines(messages);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("| \"") && !line.starts_with("| name")) continue;
    const std::size_t gloss = line.find(" | ", 2);
    ASSERT_NE(gloss, std::string::npos) << line;
    EXPECT_TRUE(line.size() > gloss + 5 && line.ends_with(" |")) << "no gloss: " << line;
  }
  // Every text of the editor's sources is in them.
  std::size_t count = 0;
  for (const auto& entry : std::filesystem::directory_iterator(std::string(DAZO_SOURCE_DIR) + "/engine/editor")) {
    const std::string name = entry.path().filename().string();
    if (!name.ends_with(".cpp") && !name.ends_with(".h")) continue;
    for (const std::string& text : user_texts(read_text_file(entry.path()))) {
      ++count;
      // A text begins a quoted cell, or follows the sentence it is joined to in the source.
      const bool glossed = messages.find("\"" + text) != std::string::npos ||
                           messages.find("。" + text) != std::string::npos;
      EXPECT_TRUE(glossed) << name << ": \"" << text << "\" has no gloss";
    }
  }
  EXPECT_GT(count, 100u);
}

// The PSD reader makes every warning text in one file; each string literal of it is a quoted
// piece of a row of the reader's table, whole, and no other file of engine/psd adds to a list
// of warnings.
TEST(CommandsReference, ReaderWarningsAreListed) {
  const std::string tables = warnings_tables(read_document());
  const std::size_t reader = tables.find("\nWarnings of the PSD reader");
  ASSERT_NE(reader, std::string::npos) << "no table of the PSD reader's warnings";
  const std::string listed = tables.substr(reader);
  const std::filesystem::path psd = std::filesystem::path(DAZO_SOURCE_DIR) / "engine/psd";
  const std::vector<std::string> literals = string_literals(read_text_file(psd / "document/read_warnings.cpp"));
  for (const std::string& text : literals) {
    EXPECT_NE(listed.find("\"" + text + "\""), std::string::npos) << "\"" << text << "\" is not in the table";
  }
  EXPECT_GT(literals.size(), 25u);
  for (const auto& entry : std::filesystem::recursive_directory_iterator(psd)) {
    if (!entry.is_regular_file() || entry.path().filename() == "read_warnings.cpp") continue;
    const std::string source = read_text_file(entry.path());
    for (const char* access : {"warnings->", "warnings."}) {
      for (const char* append : {"push_back", "emplace_back", "insert", "assign", "append"}) {
        EXPECT_EQ(source.find(std::string(access) + append), std::string::npos)
            << entry.path() << " adds a warning of its own: make it in engine/psd/document/read_warnings.cpp";
      }
    }
  }
}

// Files that give one warning of each kind the corpus shows, opened as a host opens them:
// each warning of the snapshot matches a row of the warnings tables.
TEST(CommandsReference, SnapshotWarningsOfRealFilesAreListed) {
  const std::vector<std::regex> patterns = row_patterns(warnings_tables(read_document()));
  ASSERT_GT(patterns.size(), 30u);
  std::size_t count = 0;
  for (const char* file : {"psd-tools/layers/color-balance.psd", "ag-psd/read/smart-filter/src.psd",
                           "psd-tools/placedLayer.psd", "webtoon-psd/errors/layer-channel-compression-invalid.psd",
                           "psd-tools/colormodes/4x4_16bit_grayscale.psd", "psd-tools/32bit5x5.psd",
                           "psd-tools/colormodes/4x4_16bit_cmyk.psd", "psd-tools/colormodes/4x4_8bit_grayscale.psd",
                           "psd-tools/layers-minimal/smartobject-layer.psd",
                           "webtoon-psd/errors/layer-section-divider-invalid.psd", "psd-tools/layers/type-layer.psd"}) {
    SCOPED_TRACE(file);
    std::ifstream in(std::filesystem::path(DAZO_CORPUS_DIR) / file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    DazoEditor* editor = dazo_editor_open_psd(bytes.data(), bytes.size());
    ASSERT_NE(editor, nullptr) << dazo_editor_last_error();
    char* text = dazo_editor_snapshot(editor);
    const nlohmann::json snapshot = nlohmann::json::parse(text);
    dazo_editor_free(text);
    dazo_editor_close(editor);
    for (const std::string& warning : snapshot.at("warnings").get<std::vector<std::string>>()) {
      ++count;
      EXPECT_TRUE(std::any_of(patterns.begin(), patterns.end(),
                              [&](const std::regex& row) { return std::regex_match(warning, row); }))
          << "\"" << warning << "\" matches no row of the warnings tables";
    }
  }
  EXPECT_GT(count, 15u);
}

}  // namespace
