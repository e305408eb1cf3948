// Switches the process to a locale whose decimal separator is a comma for one scope, so a
// test can show that text forms do not follow the host's locale.
#pragma once

#include <clocale>
#include <string>

namespace kestro {

class CommaDecimalLocale {
 public:
  CommaDecimalLocale() : saved_(std::setlocale(LC_ALL, nullptr)) {
    active_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
  }
  ~CommaDecimalLocale() { std::setlocale(LC_ALL, saved_.c_str()); }
  CommaDecimalLocale(const CommaDecimalLocale&) = delete;
  CommaDecimalLocale& operator=(const CommaDecimalLocale&) = delete;

  // False when the locale is not installed; the caller should fail rather than pass quietly.
  bool active() const { return active_; }

 private:
  std::string saved_;
  bool active_ = false;
};

}  // namespace kestro
