// Rich-text HTML of text layers.
#include "psd/text/rich_text_html.h"

#include <algorithm>
#include <vector>

#include "psd/big_endian_reader.h"
#include "psd/text/detail/text_fields.h"

namespace kestro::psd {

namespace {

constexpr std::string_view kHead =
    "<!DOCTYPE HTML><html><head><meta name=\"qrichtext\" content=\"1\" /></head>"
    "<body style=\"margin:0px;\"><p style=\"margin:0px; text-align:";

struct Character {
  std::size_t unit = 0;  // UTF-16 units before it
  std::uint32_t code_point = 0;
};

const char* alignment_word(std::span<const PsdTextParagraphRun> paragraphs) {
  if (paragraphs.empty()) return "left";
  switch (paragraphs.front().justification) {
    case 3:
      return "justify";
    case 2:
      return "center";
    case 1:
      return "right";
    default:
      return "left";
  }
}

// The entity of a character that would end an attribute or a tag, or null.
const char* markup_entity(std::uint32_t code_point) {
  switch (code_point) {
    case '"':
      return "&quot;";
    case '&':
      return "&amp;";
    case '<':
      return "&lt;";
    case '>':
      return "&gt;";
    default:
      return nullptr;
  }
}

// The family sits inside a single-quoted CSS string inside a double-quoted attribute: CSS
// escapes for the quote and backslash, entities for what would end the attribute or the
// tag. The name comes from the file.
void append_family(std::string& out, std::string_view family) {
  for (const char c : family) {
    if (c == '\\' || c == '\'') {
      out.push_back('\\');
      out.push_back(c);
    } else if (const char* entity = markup_entity(static_cast<unsigned char>(c))) {
      out += entity;
    } else {
      out.push_back(c);
    }
  }
}

void append_character(std::string& out, std::uint32_t code_point) {
  if (code_point == '\n') {
    out += "<br />";
  } else if (const char* entity = markup_entity(code_point)) {
    out += entity;
  } else {
    append_utf8(out, code_point);
  }
}

}  // namespace

std::string html_from_text_runs(std::string_view text, std::span<const PsdTextStyleRun> runs,
                                std::span<const PsdTextParagraphRun> paragraphs) {
  // The text is decoded once; each run then finds its first character by binary search
  // instead of walking the text from its start.
  std::vector<Character> characters;
  if (!runs.empty()) {
    characters.reserve(text.size());
    std::size_t unit = 0;
    for (std::size_t at = 0; at < text.size();) {
      const Utf8Character c = next_utf8_character(text, at);
      characters.push_back({unit, c.code_point});
      unit += c.units;
      at += c.bytes;
    }
  }

  std::string out(kHead);
  out += alignment_word(paragraphs);
  out += ";\">";
  for (const PsdTextStyleRun& run : runs) {
    out += "<span style=\" font-family:'";
    append_family(out, run.font_family);
    out += "'; font-size:";
    const long long size = round_to_integer(run.font_size);
    out += std::to_string(size < 2 ? 1 : size);
    out += "px;";
    if (run.bold) out += " font-weight:700;";
    if (run.italic) out += " font-style:italic;";
    out += " color:";
    out += rgb_hex_color(run.color);
    out += ";\">";
    const long long start = run.start;
    const long long end = start + run.length;
    auto it = std::lower_bound(characters.begin(), characters.end(), start,
                               [](const Character& c, long long s) { return static_cast<long long>(c.unit) < s; });
    for (; it != characters.end() && static_cast<long long>(it->unit) < end; ++it) {
      append_character(out, it->code_point);
    }
    out += "</span>";
  }
  out += "</p></body></html>";
  return out;
}

}  // namespace kestro::psd
