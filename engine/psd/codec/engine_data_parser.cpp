// Tokenizing, parsing and serialising EngineData text.
#include "psd/codec/engine_data.h"

namespace kestro::psd {

namespace {

// Turns EngineData text into a tree of EngineNode values and back again. Parser pulls tokens one
// at a time from its Tokenizer, and value, entries and items call one another as dictionaries and
// lists nest; the shared position only moves forward, so a token once taken must be used or passed
// on. Tokens carry the whitespace in front of them, the nodes keep it, and serialisation writes it
// back without adding spacing of its own. A failure travels up as false, and parse_engine_data
// then drops the partial tree and returns nullopt.
constexpr int kMaxDepth = 512;

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

bool ends_word(char c) {
  return is_space(c) || c == '(' || c == ')' || c == '/' || c == '<' || c == '>' || c == '[' ||
         c == ']';
}

struct Token {
  std::string whitespace;
  std::string text;  // empty at the end of the text
};

// One token per call; false for an unterminated string.
class Tokenizer {
 public:
  explicit Tokenizer(std::string_view text) : text_(text) {}

  bool next(Token& token) {
    const std::size_t start = pos_;
    while (pos_ < text_.size() && is_space(text_[pos_])) {
      ++pos_;
    }
    token.whitespace.assign(text_.substr(start, pos_ - start));
    token.text.clear();
    if (pos_ >= text_.size()) {
      return true;
    }
    const std::size_t begin = pos_;
    const char c = text_[pos_];
    // Only a doubled bracket is a token of its own; a lone '<' or '>' falls through to the word
    // branch at the end.
    if ((c == '<' || c == '>') && pos_ + 1 < text_.size() && text_[pos_ + 1] == c) {
      pos_ += 2;
    } else if (c == '(') {
      ++pos_;
      for (;;) {
        if (pos_ >= text_.size()) {
          return false;
        }
        // A backslash takes the next character with it, so (a\)b) is one token. When it is the
        // last character, pos_ passes the end and the check above reports an unterminated string.
        if (text_[pos_] == '\\') {
          pos_ += 2;
        } else if (text_[pos_] == ')') {
          ++pos_;
          break;
        } else {
          ++pos_;
        }
      }
    } else if (c == '[' || c == ']') {
      ++pos_;
    } else {
      // The first character is taken untested because '/' itself ends a word. Otherwise /Key would
      // give an empty token, which stands for the end of the text.
      ++pos_;
      while (pos_ < text_.size() && !ends_word(text_[pos_])) {
        ++pos_;
      }
    }
    token.text.assign(text_.substr(begin, pos_ - begin));
    return true;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : tokens_(text) {}

  // The value that starts with `token`, at the given depth.
  bool value(const Token& token, int depth, EngineNode& out) {
    // The depth limit bounds the recursion through entries and items, and spend() bounds the size
    // of the tree.
    if (depth > kMaxDepth || !spend()) {
      return false;
    }
    out.whitespace = token.whitespace;
    if (token.text == "<<") {
      out.kind = EngineNodeKind::dictionary;
      return entries(out, depth, false);
    }
    if (token.text == "[") {
      out.kind = EngineNodeKind::list;
      return items(out, depth);
    }
    if (token.text.empty() || token.text == ">>" || token.text == "]") {
      return false;
    }
    out.kind = EngineNodeKind::scalar;
    out.text = token.text;
    return true;
  }

  // Entries up to ">>", or in the bare form's top level up to the end of the text.
  bool entries(EngineNode& dict, int depth, bool bare_top) {
    Token key;
    for (;;) {
      if (!tokens_.next(key)) {
        return false;
      }
      if (key.text.empty() || key.text == ">>") {
        // The end of the text closes only the bare top level and ">>" only a bracketed dictionary.
        // Nested dictionaries pass false for bare_top, so they need their ">>" even inside the
        // bare form.
        if (key.text.empty() != bare_top) {
          return false;
        }
        dict.closing_whitespace = key.whitespace;
        return true;
      }
      // The key is counted here and its value again in value(), so an entry uses up two nodes of
      // the limit and a list item one.
      if (key.text.size() < 2 || key.text[0] != '/' || !spend()) {
        return false;
      }
      Token first;
      if (!tokens_.next(first) || first.text.empty()) {
        return false;
      }
      // The reference survives the recursion because nested values grow containers inside
      // entry.value, not dict.entries. Repeated keys become separate entries in text order.
      EngineDictEntry& entry = dict.entries.emplace_back();
      entry.whitespace = key.whitespace;
      entry.key = key.text.substr(1);
      if (!value(first, depth + 1, entry.value)) {
        return false;
      }
    }
  }

  bool items(EngineNode& list, int depth) {
    Token token;
    for (;;) {
      if (!tokens_.next(token)) {
        return false;
      }
      if (token.text == "]") {
        list.closing_whitespace = token.whitespace;
        return true;
      }
      // A name can be a dictionary value, as in /A /B, but not a list item.
      if (token.text.empty() || token.text == ">>" || token.text[0] == '/') {
        return false;
      }
      if (!value(token, depth + 1, list.items.emplace_back())) {
        return false;
      }
    }
  }

  Tokenizer& tokens() { return tokens_; }

 private:
  bool spend() { return ++nodes_ <= kMaxEngineDataNodes; }

  Tokenizer tokens_;
  std::size_t nodes_ = 0;
};

void serialize_node(std::string& out, const EngineNode& node);

void serialize_entries(std::string& out, const EngineNode& node) {
  for (const EngineDictEntry& entry : node.entries) {
    out += entry.whitespace;
    out += '/';
    out += entry.key;
    serialize_node(out, entry.value);
  }
}

// No separators are inserted, so a tree built or edited by hand must bring its own whitespace: two
// scalars 1 and 2 without any come out as [12].
void serialize_node(std::string& out, const EngineNode& node) {
  out += node.whitespace;
  switch (node.kind) {
    case EngineNodeKind::dictionary:
      out += "<<";
      serialize_entries(out, node);
      out += node.closing_whitespace;
      out += ">>";
      return;
    case EngineNodeKind::list:
      out += '[';
      for (const EngineNode& item : node.items) {
        serialize_node(out, item);
      }
      out += node.closing_whitespace;
      out += ']';
      return;
    default:
      out += node.text;
      return;
  }
}

}  // namespace

std::optional<EngineNode> parse_engine_data(std::string_view text, bool bare_dictionary) {
  Parser parser(text);
  EngineNode root;
  // Empty text is an empty dictionary in the bare form but an error in the other one.
  if (bare_dictionary) {
    root.kind = EngineNodeKind::dictionary;
    if (!parser.entries(root, 0, true)) {
      return std::nullopt;
    }
    return root;
  }
  Token first;
  if (!parser.tokens().next(first) || first.text.empty() || !parser.value(first, 0, root)) {
    return std::nullopt;
  }
  Token rest;
  if (!parser.tokens().next(rest) || !rest.text.empty()) {
    return std::nullopt;
  }
  root.closing_whitespace += rest.whitespace;
  return root;
}

std::optional<EngineNode> parse_engine_data(std::span<const std::uint8_t> bytes,
                                            bool bare_dictionary) {
  return parse_engine_data(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()),
      bare_dictionary);
}

std::string serialize_engine_data(const EngineNode& node, bool bare_dictionary) {
  std::string out;
  if (bare_dictionary && node.kind == EngineNodeKind::dictionary) {
    serialize_entries(out, node);
    out += node.closing_whitespace;
  } else {
    serialize_node(out, node);
  }
  return out;
}

std::vector<std::uint8_t> serialize_engine_data_bytes(const EngineNode& node,
                                                      bool bare_dictionary) {
  const std::string text = serialize_engine_data(node, bare_dictionary);
  return {text.begin(), text.end()};
}

}  // namespace kestro::psd
