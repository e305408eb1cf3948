// Readers of the style-run and paragraph-run text forms, and the cutting of runs at line
// breaks, shared by the text-layer codecs.
#pragma once

#include <string_view>
#include <vector>

#include "psd/text/text_runs.h"

namespace kestro::psd {

// Style runs of a form over the text: missing values come from `base`; runs outside the
// text are dropped, runs past its end cut; sorted by start (ties keep their order). No run
// and a non-empty text give one base run over the text; a base run fills an uncovered end.
std::vector<PsdTextStyleRun> parse_kestro_text_runs_metadata(std::string_view form,
                                                             std::string_view text,
                                                             const PsdTextStyleRun& base);
// Paragraph runs of a form over the text, sorted by start; one default run over
// 0..max(units, 1) when none is kept.
std::vector<PsdTextParagraphRun> parse_kestro_paragraph_runs_metadata(std::string_view form,
                                                                      std::string_view text);

// One run per line (each with its LF); an empty text gives one run over 0..1.
std::vector<PsdTextParagraphRun> paragraph_runs_from_text_line_breaks(std::string_view text,
                                                                      int justification);
// A single run covering a text of several lines becomes one copy per line; any other list
// comes back unchanged.
std::vector<PsdTextStyleRun> split_single_style_run_on_line_breaks(
    std::vector<PsdTextStyleRun> runs, std::string_view text);

}  // namespace kestro::psd
