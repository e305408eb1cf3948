// Tokens of the engine's one-line metadata text forms: runs of bytes between spaces (only
// the byte 0x20 separates; tabs belong to the tokens).
#pragma once

#include <cstddef>
#include <string_view>

namespace kestro {

// Moves `pos` past any spaces.
inline void skip_space_bytes(std::string_view text, std::size_t& pos) {
  while (pos < text.size() && text[pos] == ' ') ++pos;
}

// The bytes from `pos` up to the next space or the end; `pos` moves past them.
inline std::string_view read_space_token(std::string_view text, std::size_t& pos) {
  const std::size_t start = pos;
  while (pos < text.size() && text[pos] != ' ') ++pos;
  return text.substr(start, pos - start);
}

}  // namespace kestro
