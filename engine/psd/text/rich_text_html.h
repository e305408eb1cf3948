// The HTML of a text layer handed to the host's rich-text editor: one paragraph, one span
// per style run, inline styles only.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "model/export.h"
#include "psd/text/text_runs.h"

namespace kestro KESTRO_API {
namespace psd {

// The paragraph takes the first paragraph run's alignment; each style run, in the order
// given, writes a span with its family, size, weight, style and colour holding the
// characters that start inside its range (escaped; line feeds as "<br />"). Text outside
// every run is not written. Linear in the text and the runs.
std::string html_from_text_runs(std::string_view text, std::span<const PsdTextStyleRun> runs,
                                std::span<const PsdTextParagraphRun> paragraphs);

}  // namespace psd
}  // namespace kestro
