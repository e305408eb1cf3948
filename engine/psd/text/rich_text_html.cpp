// Rich-text HTML of text layers.
#include "psd/text/rich_text_html.h"

#include <vector>

#include "psd/codec/big_endian_reader.h"
#include "psd/text/text_fields.h"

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
    case 3:  // each justified setting; text-align does not say how the last line sits
    case 4:
    case 5:
    case 6:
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
  // The text is decoded once, with a table from each unit to the first character at or after
  // it, so each run goes straight to its first character instead of walking the text from
  // its start: the work grows with the text plus what the runs write.
  std::vector<Character> characters;
  std::vector<std::size_t> first_character_at_unit;
  if (!runs.empty()) {
    characters.reserve(text.size());
    std::size_t unit = 0;
    for (std::size_t at = 0; at < text.size();) {
      const Utf8Character c = next_utf8_character(text, at);
      characters.push_back({unit, c.code_point});
      unit += c.units;
      at += c.bytes;
    }
    first_character_at_unit.resize(unit + 1);
    std::size_t next = 0;
    for (std::size_t u = 0; u <= unit; ++u) {
      while (next < characters.size() && characters[next].unit < u) ++next;
      first_character_at_unit[u] = next;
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
    const long long last_unit = static_cast<long long>(first_character_at_unit.size()) - 1;
    std::size_t at = start <= 0 ? 0
                     : start > last_unit ? characters.size()
                                         : first_character_at_unit[static_cast<std::size_t>(start)];
    for (; at < characters.size() && static_cast<long long>(characters[at].unit) < end; ++at) {
      append_character(out, characters[at].code_point);
    }
    out += "</span>";
  }
  out += "</p></body></html>";
  return out;
}

}  // namespace kestro::psd
