// Saving a document, opening the file again and comparing the two documents' renders.
#include "reopen_comparison.h"

namespace kestro::test {

ReopenComparison compare_reopened(HostEditor& document, bool psb, std::span<const std::string> follow_up) {
  ReopenComparison out;
  const std::vector<std::uint8_t> file = document.write_psd(psb);
  if (file.empty()) {
    out.error = std::string("write failed: ") + dazo_editor_last_error();
    return out;
  }
  HostEditor reopened(file);
  if (!reopened.is_open()) {
    out.error = "the written file does not open: " + reopened.open_error();
    return out;
  }
  out.reopened = render_difference(document.render(), reopened.render());
  out.followed = out.reopened;
  bool first = true;
  for (const std::string& command : follow_up) {
    const std::string want = document.send(command);
    const std::string got = reopened.send(command);
    if (want != got) {
      out.error = command + ": the document says \"" + want + "\", the reopened file \"" + got + "\"";
      return out;
    }
    const RenderDifference now = render_difference(document.render(), reopened.render());
    if (first || now.worst > out.followed.worst || (now.worst == out.followed.worst && now.bytes > out.followed.bytes)) {
      out.followed = now;
    }
    first = false;
  }
  return out;
}

std::ostream& operator<<(std::ostream& out, const ReopenComparison& comparison) {
  if (!comparison.error.empty()) return out << comparison.error;
  return out << "reopened: " << comparison.reopened << "; after the follow-up commands: " << comparison.followed;
}

}  // namespace kestro::test
