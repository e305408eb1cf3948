// XML property list reader: one bounds-checked cursor over the text, one function per construct.
#include "platform/property_list.h"

#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>

namespace platform {
namespace {

// A cursor over the document. Every read checks the remaining length first.
class XmlCursor {
 public:
  explicit XmlCursor(std::string_view text) : text_(text) {}

  bool at_end() const { return pos_ == text_.size(); }
  std::size_t offset() const { return pos_; }

  // Parse errors must stay std::invalid_argument: load_bundle catches that type to turn a
  // malformed file into a bundle without values.
  [[noreturn]] void fail(const std::string& what) const {
    throw std::invalid_argument("[property list] " + what + " at offset " + std::to_string(pos_));
  }

  // At the end of the text substr gives an empty view, so a non-empty literal simply does not
  // match. This relies on pos_ never passing the size, where substr would throw std::out_of_range.
  bool starts_with(std::string_view literal) const { return text_.substr(pos_).starts_with(literal); }

  // The cursor moves only on a match, so callers can try one literal after another from the same
  // place.
  bool consume(std::string_view literal) {
    if (!starts_with(literal)) {
      return false;
    }
    pos_ += literal.size();
    return true;
  }

  void expect(std::string_view literal, const char* what) {
    if (!consume(literal)) {
      fail(std::string("expected ") + what);
    }
  }

  char peek() const {
    if (at_end()) {
      fail("unexpected end of document");
    }
    return text_[pos_];
  }

  char take_char() {
    const char c = peek();
    ++pos_;
    return c;
  }

  void skip_whitespace() {
    while (!at_end() && is_space(text_[pos_])) {
      ++pos_;
    }
  }

  // Returns the text up to `terminator` and moves past the terminator.
  std::string_view take_until(std::string_view terminator, const char* what) {
    const std::size_t end = text_.find(terminator, pos_);
    // The position is still unchanged here, so the reported offset is where the unterminated part
    // begins rather than the end of the document.
    if (end == std::string_view::npos) {
      fail(std::string("unterminated ") + what);
    }
    const std::string_view taken = text_.substr(pos_, end - pos_);
    pos_ = end + terminator.size();
    return taken;
  }

  std::string_view take_name() {
    const std::size_t start = pos_;
    while (!at_end() && is_name_char(text_[pos_])) {
      ++pos_;
    }
    if (pos_ == start) {
      fail("expected an element name");
    }
    return text_.substr(start, pos_ - start);
  }

  static bool is_space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

 private:
  static bool is_name_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == ':' || c == '.';
  }

  // Names and taken text are views into this document, not copies, so the document must outlive
  // each StartTag made from it.
  std::string_view text_;
  std::size_t pos_ = 0;
};

struct StartTag {
  std::string_view name;
  bool empty = false;  // written as <name/>
};

// Skips whitespace and comments between elements.
void skip_space_and_comments(XmlCursor& in) {
  for (;;) {
    in.skip_whitespace();
    if (!in.consume("<!--")) {
      return;
    }
    in.take_until("-->", "comment");
  }
}

// Reads "<name attributes>" or "<name attributes/>". Attribute values are skipped, quotes respected.
StartTag read_start_tag(XmlCursor& in) {
  in.expect("<", "an element");
  // An end tag, comment or declaration is refused here with a clearer message than take_name would
  // give.
  if (in.peek() == '/' || in.peek() == '!' || in.peek() == '?') {
    in.fail("expected an element");
  }
  StartTag tag{in.take_name(), false};
  for (;;) {
    const char c = in.peek();
    if (c == '>') {
      in.expect(">", "'>'");
      return tag;
    }
    if (c == '/') {
      in.expect("/>", "'/>'");
      tag.empty = true;
      return tag;
    }
    if (c == '<') {
      in.fail("'<' inside a tag");
    }
    // Taking the character first moves past an opening quote, so the search below finds the
    // closing one. A '>' or '/' inside a quoted value therefore does not end the tag.
    in.take_char();
    if (c == '"' || c == '\'') {
      in.take_until(std::string_view(&c, 1), "attribute value");
    }
  }
}

void read_end_tag(XmlCursor& in, std::string_view name) {
  in.expect("</", "an end tag");
  // Remembered before the name is read, so that the error points at the wrong name and not behind
  // it.
  const std::size_t at = in.offset();
  if (in.take_name() != name) {
    throw std::invalid_argument("[property list] end tag does not close <" + std::string(name) + "> at offset " +
                                std::to_string(at));
  }
  in.skip_whitespace();
  in.expect(">", "'>'");
}

// Expects a code point already checked by decode_numeric_reference; surrogates and values above
// U+10FFFF are not rejected here. For U+20AC the three-byte branch gives E2 82 AC: 0x20AC >> 12 is
// 2, the middle six bits are 0x02 and the low six are 0x2C.
void append_utf8(std::string& out, std::uint32_t code_point) {
  if (code_point < 0x80) {
    out += static_cast<char>(code_point);
  } else if (code_point < 0x800) {
    out += static_cast<char>(0xC0 | (code_point >> 6));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else if (code_point < 0x10000) {
    out += static_cast<char>(0xE0 | (code_point >> 12));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code_point >> 18));
    out += static_cast<char>(0x80 | ((code_point >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code_point >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code_point & 0x3F));
  }
}

// Decodes "#65" or "#x41" (the text between '&' and ';') into a code point XML allows.
std::uint32_t decode_numeric_reference(std::string_view body) {
  // Only a lowercase x selects base 16. "#X41" is read as decimal and fails at the X.
  const bool hex = body.starts_with("#x");
  const std::string_view digits = body.substr(hex ? 2 : 1);
  // Seven digits reach past U+10FFFF in either base, so longer runs are rejected before they can overflow.
  if (digits.empty() || digits.size() > 7) {
    throw std::invalid_argument("bad character reference");
  }
  std::uint32_t value = 0;
  for (const char c : digits) {
    std::uint32_t digit = 0;
    if (c >= '0' && c <= '9') {
      digit = static_cast<std::uint32_t>(c - '0');
    } else if (hex && c >= 'a' && c <= 'f') {
      digit = static_cast<std::uint32_t>(c - 'a' + 10);
    } else if (hex && c >= 'A' && c <= 'F') {
      digit = static_cast<std::uint32_t>(c - 'A' + 10);
    } else {
      throw std::invalid_argument("bad character reference");
    }
    // For "#x41" the value goes from 4 to 4 * 16 + 1 = 65. Leading zeros count towards the seven
    // digits, so "#00000065" is rejected although its value is small.
    value = value * (hex ? 16 : 10) + digit;
  }
  // Leaves out zero, the control characters other than tab, line feed and carriage return, the
  // surrogates D800 to DFFF, and FFFE and FFFF.
  const bool allowed = value == 0x9 || value == 0xA || value == 0xD || (value >= 0x20 && value < 0xD800) ||
                       (value >= 0xE000 && value <= 0xFFFD) || (value >= 0x10000 && value <= 0x10FFFF);
  if (!allowed) {
    throw std::invalid_argument("character reference to a code point XML does not allow");
  }
  return value;
}

// Reads character data up to the next '<' and decodes its references.
std::string read_text(XmlCursor& in) {
  std::string out;
  for (;;) {
    const char c = in.peek();
    if (c == '<') {
      if (in.starts_with("<![CDATA[")) {
        in.fail("CDATA sections are not supported");
      }
      return out;
    }
    if (c != '&') {
      // Bytes are copied as they stand, whitespace included. Multi-byte UTF-8 passes through
      // intact because its bytes never equal '<' or '&'.
      out += in.take_char();
      continue;
    }
    const std::size_t at = in.offset();
    in.expect("&", "'&'");
    // The search for ';' is not limited to this element. A bare '&' in "a & b;" gives the body "
    // b", which ends below as an unknown entity.
    const std::string_view body = in.take_until(";", "character reference");
    if (body == "lt") {
      out += '<';
    } else if (body == "gt") {
      out += '>';
    } else if (body == "amp") {
      out += '&';
    } else if (body == "quot") {
      out += '"';
    } else if (body == "apos") {
      out += '\'';
    } else if (body.starts_with("#")) {
      try {
        append_utf8(out, decode_numeric_reference(body));
      } catch (const std::invalid_argument& error) {
        // The decoder sees only the reference's body, so the position is added here, pointing at
        // the '&'.
        throw std::invalid_argument(std::string("[property list] ") + error.what() + " at offset " +
                                    std::to_string(at));
      }
    } else {
      throw std::invalid_argument("[property list] unknown entity at offset " + std::to_string(at));
    }
  }
}

// The text content of a scalar element whose start tag has been read.
std::string read_scalar_content(XmlCursor& in, const StartTag& tag) {
  if (tag.empty) {
    return {};
  }
  std::string text = read_text(in);
  // read_text stopped at a '<', which must open the matching end tag; a nested element or a
  // comment inside a scalar fails here.
  read_end_tag(in, tag.name);
  return text;
}

// Declared ahead because read_value and read_container call each other, one level deeper for each
// container.
PropertyValue read_value(XmlCursor& in, std::size_t depth);

PropertyValue read_container(XmlCursor& in, const StartTag& tag, std::size_t depth) {
  PropertyValue value;
  const bool dictionary = tag.name == "dict";
  value.kind = dictionary ? PropertyValue::Kind::dictionary : PropertyValue::Kind::array;
  // Bounds the recursion, so hostile or broken nesting cannot exhaust the stack. The root has
  // depth 0, so kMaxPropertyListDepth containers may be nested; one more fails, even when it is
  // empty.
  if (depth >= kMaxPropertyListDepth) {
    in.fail("nesting deeper than " + std::to_string(kMaxPropertyListDepth));
  }
  if (tag.empty) {
    return value;
  }
  for (;;) {
    skip_space_and_comments(in);
    if (in.starts_with("</")) {
      read_end_tag(in, tag.name);
      return value;
    }
    if (!dictionary) {
      value.items.push_back(read_value(in, depth + 1));
      continue;
    }
    const StartTag key_tag = read_start_tag(in);
    if (key_tag.name != "key") {
      in.fail("expected <key> in a dictionary");
    }
    std::string key = read_scalar_content(in, key_tag);
    skip_space_and_comments(in);
    // Repeated keys are all kept in document order; find decides which one counts. A key without a
    // value fails in read_value, which meets the end tag instead of an element.
    value.entries.push_back(PropertyEntry{std::move(key), read_value(in, depth + 1)});
  }
}

PropertyValue read_value(XmlCursor& in, std::size_t depth) {
  skip_space_and_comments(in);
  const std::size_t at = in.offset();
  const StartTag tag = read_start_tag(in);
  if (tag.name == "dict" || tag.name == "array") {
    return read_container(in, tag, depth);
  }
  if (tag.name == "true" || tag.name == "false") {
    // The long form with an end tag is accepted too, but nothing may stand between the two tags,
    // not even whitespace.
    if (!tag.empty) {
      read_end_tag(in, tag.name);
    }
    return PropertyValue{PropertyValue::Kind::boolean, std::string(tag.name), {}, {}};
  }
  static constexpr std::pair<std::string_view, PropertyValue::Kind> kScalars[] = {
      {"string", PropertyValue::Kind::string}, {"integer", PropertyValue::Kind::integer},
      {"real", PropertyValue::Kind::real},     {"date", PropertyValue::Kind::date},
      {"data", PropertyValue::Kind::data},
  };
  for (const auto& [name, kind] : kScalars) {
    if (tag.name == name) {
      // The text is stored without being checked against its kind: an integer element holding
      // "abc" parses, so code that converts it must handle bad text.
      return PropertyValue{kind, read_scalar_content(in, tag), {}, {}};
    }
  }
  throw std::invalid_argument("[property list] unknown element <" + std::string(tag.name) + "> at offset " +
                              std::to_string(at));
}

// Skips the XML declaration, processing instructions, the document type and comments.
void skip_prolog(XmlCursor& in) {
  for (;;) {
    in.skip_whitespace();
    if (in.consume("<?")) {
      in.take_until("?>", "processing instruction");
    } else if (in.consume("<!--")) {
      in.take_until("-->", "comment");
    } else if (in.consume("<!DOCTYPE")) {
      // An internal subset would hold '>' characters; property lists never carry one.
      if (in.take_until(">", "document type").find('[') != std::string_view::npos) {
        in.fail("document type with an internal subset");
      }
    } else {
      // Anything else is left unread for read_start_tag, which rejects it unless it is an element.
      return;
    }
  }
}

}  // namespace

const PropertyValue* PropertyValue::find(std::string_view key) const {
  // Searching from the back lets the last of several equal keys win: with values 1 and then 2
  // under one key, the result is 2. The pointer refers into entries and becomes invalid when that
  // vector changes or is destroyed.
  for (auto entry = entries.rbegin(); entry != entries.rend(); ++entry) {
    if (entry->key == key) {
      return &entry->value;
    }
  }
  return nullptr;
}

PropertyValue parse_property_list(std::string_view xml) {
  XmlCursor in(xml);
  // A UTF-8 byte order mark is optional, so the result is ignored.
  in.consume("\xEF\xBB\xBF");
  skip_prolog(in);
  const StartTag plist = read_start_tag(in);
  if (plist.name != "plist" || plist.empty) {
    in.fail("expected <plist> holding a value");
  }
  PropertyValue root = read_value(in, 0);
  skip_space_and_comments(in);
  // A second value inside the plist element fails here, because only its end tag may follow the
  // first.
  read_end_tag(in, "plist");
  skip_space_and_comments(in);
  if (!in.at_end()) {
    in.fail("content after </plist>");
  }
  return root;
}

}  // namespace platform
