// A text object of the snapshot in the form a saved file gives it back, for tests that compare
// a document's text with the text of the file it wrote.
#pragma once

#include <cctype>
#include <string>

#include <nlohmann/json.hpp>

namespace kestro::test {

// The text object as it reads back from a saved file: text read from a file is imported text,
// whoever wrote it; a colour is the same whatever the case of its digits. Every other member,
// the first baseline included, reads back as it was.
inline nlohmann::json comparable_text(nlohmann::json text) {
  text.erase("imported");
  std::string color = text.at("color").get<std::string>();
  for (char& c : color) c = char(std::tolower(static_cast<unsigned char>(c)));
  text["color"] = color;
  return text;
}

}  // namespace kestro::test
