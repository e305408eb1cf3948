// The catalogued distortions, stylisations, generators, noise and Plastic Wrap through the
// registry, every value against an independent reference, each parameter changed alone.
#include <gtest/gtest.h>

#include <functional>

#include "filters/reference_registry.h"
#include "filters/reference_renderers.h"
#include "filters/reference_spatial.h"

namespace kestro {
namespace {

using I = std::int64_t;

// The sizes run from 27 x 20 down to strips of 1 x 6 and 7 x 1, so a filter that looks at
// neighbouring pixels also runs where one direction has none. Three of the four tests below share
// this set; GeneratorsAndScreens picks its own sizes.
std::vector<ref::Image> effect_inputs() {
  return {ref::noise_image(22, 17, 7), ref::scene_image(27, 20, 1), ref::scene_image(13, 16, 0, 3), ref::noise_image(1, 6, 8),
          ref::noise_image(7, 1, 9, 0, 3)};
}

TEST(CataloguedEffectValues, EmbossAndGlowingEdges) {
  using namespace ref;
  // A row holds a filter name, the parameters to override and a reference that spells out the
  // numbers in force. The empty rows pin the defaults: 135, 2, 100 for emboss and 2, 140, 2 for
  // glowing_edges. The override and its lambda are tied together only by hand, as {"angle", 30} is
  // with embossed(in, 30, 2, 100), so edit both together; a changed default touches each row that
  // leaves that parameter out.
  const std::vector<ref::CataloguedCase> cases = {
      {"emboss", {}, [](const Image& in) { return embossed(in, 135, 2, 100); }},
      {"emboss", {{"angle", I{30}}}, [](const Image& in) { return embossed(in, 30, 2, 100); }},
      {"emboss", {{"angle", I{-100}}}, [](const Image& in) { return embossed(in, -100, 2, 100); }},
      {"emboss", {{"height", I{5}}}, [](const Image& in) { return embossed(in, 135, 5, 100); }},
      {"emboss", {{"amount", I{260}}}, [](const Image& in) { return embossed(in, 135, 2, 260); }},
      {"glowing_edges", {}, [](const Image& in) { return glowing_edges(in, 2, 140, 2); }},
      {"glowing_edges", {{"edge_width", I{7}}}, [](const Image& in) { return glowing_edges(in, 7, 140, 2); }},
      {"glowing_edges", {{"brightness", I{60}}}, [](const Image& in) { return glowing_edges(in, 2, 60, 2); }},
      {"glowing_edges", {{"smoothness", I{0}}}, [](const Image& in) { return glowing_edges(in, 2, 140, 0); }},
      {"glowing_edges", {{"smoothness", I{5}}}, [](const Image& in) { return glowing_edges(in, 2, 140, 5); }},
  };
  ref::expect_catalogued_cases(cases, effect_inputs());
}

TEST(CataloguedEffectValues, Distortions) {
  using namespace ref;
  // The references take their numbers by position: angle or amount, radius, centre x and centre y
  // for twirled and pinched; amplitude, wavelength and phase for waved. Both centres default to
  // 50, so exchanging them shows only in the rows that move one: center_x 35.5 must land in the
  // third number, center_y 64 in the fourth. Centres are doubles, the rest go in as std::int64_t
  // through I. Twirl's angle and pinch_bloat's amount are tried on both sides of zero.
  const std::vector<ref::CataloguedCase> cases = {
      {"twirl", {}, [](const Image& in) { return twirled(in, 180, 100, 50, 50); }},
      {"twirl", {{"angle", I{-300}}}, [](const Image& in) { return twirled(in, -300, 100, 50, 50); }},
      {"twirl", {{"angle", I{75}}}, [](const Image& in) { return twirled(in, 75, 100, 50, 50); }},
      {"twirl", {{"radius", I{60}}}, [](const Image& in) { return twirled(in, 180, 60, 50, 50); }},
      {"twirl", {{"center_x", 35.5}}, [](const Image& in) { return twirled(in, 180, 100, 35.5, 50); }},
      {"twirl", {{"center_y", 64.0}}, [](const Image& in) { return twirled(in, 180, 100, 50, 64); }},
      {"wave", {}, [](const Image& in) { return waved(in, 12, 48, 0); }},
      {"wave", {{"amplitude", I{3}}}, [](const Image& in) { return waved(in, 3, 48, 0); }},
      {"wave", {{"wavelength", I{9}}}, [](const Image& in) { return waved(in, 12, 9, 0); }},
      {"wave", {{"phase", I{110}}}, [](const Image& in) { return waved(in, 12, 48, 110); }},
      {"pinch_bloat", {}, [](const Image& in) { return pinched(in, 35, 100, 50, 50); }},
      {"pinch_bloat", {{"amount", I{-80}}}, [](const Image& in) { return pinched(in, -80, 100, 50, 50); }},
      {"pinch_bloat", {{"amount", I{100}}}, [](const Image& in) { return pinched(in, 100, 100, 50, 50); }},
      {"pinch_bloat", {{"radius", I{70}}}, [](const Image& in) { return pinched(in, 35, 70, 50, 50); }},
      {"pinch_bloat", {{"center_x", 20.0}}, [](const Image& in) { return pinched(in, 35, 100, 20, 50); }},
      {"pinch_bloat", {{"center_y", 71.0}}, [](const Image& in) { return pinched(in, 35, 100, 50, 71); }},
  };
  ref::expect_catalogued_cases(cases, effect_inputs());
}

TEST(CataloguedEffectValues, GeneratorsAndScreens) {
  using namespace ref;
  // The two colours differ in all three channels, so exchanging them changes what is blended in
  // each one. The lambdas below hold their own copies through [=].
  const std::array<int, 3> fg{200, 30, 90}, bg{10, 240, 128};
  // After the colours, clouds_painted takes scale, detail, contrast and seed, with defaults 96, 6,
  // 40 and 1. The last row moves two parameters at once: scale 20 with detail 8 must give 20, 8,
  // 40, 1.
  const std::vector<ref::CataloguedCase> clouds = {
      {"clouds", {}, [=](const Image& in) { return clouds_painted(in, fg, bg, 96, 6, 40, 1); }},
      {"clouds", {{"scale", I{13}}}, [=](const Image& in) { return clouds_painted(in, fg, bg, 13, 6, 40, 1); }},
      {"clouds", {{"detail", I{2}}}, [=](const Image& in) { return clouds_painted(in, fg, bg, 96, 2, 40, 1); }},
      {"clouds", {{"contrast", I{95}}}, [=](const Image& in) { return clouds_painted(in, fg, bg, 96, 6, 95, 1); }},
      {"clouds", {{"seed", I{7777}}}, [=](const Image& in) { return clouds_painted(in, fg, bg, 96, 6, 40, 7777); }},
      {"clouds", {{"scale", I{20}}, {"detail", I{8}}}, [=](const Image& in) { return clouds_painted(in, fg, bg, 20, 8, 40, 1); }},
  };
  // The colours given here go to the filter's side of the comparison, while fg and bg feed only
  // the references. Both pairs must stay equal, or the clouds rows compare pictures painted in
  // different colours.
  ref::expect_catalogued_cases(clouds, {ref::noise_image(70, 45, 9), ref::noise_image(30, 20, 9, 0, 3)}, {200, 30, 90}, {10, 240, 128});
  const std::vector<ref::CataloguedCase> screens = {
      {"color_halftone", {}, [](const Image& in) { return halftoned(in, 10, 75, 60); }},
      {"color_halftone", {{"cell_size", I{7}}}, [](const Image& in) { return halftoned(in, 7, 75, 60); }},
      {"color_halftone", {{"intensity", I{33}}}, [](const Image& in) { return halftoned(in, 10, 33, 60); }},
      {"color_halftone", {{"contrast", I{5}}}, [](const Image& in) { return halftoned(in, 10, 75, 5); }},
  };
  // No colours are passed, unlike for clouds: the halftone references depend on the image, cell
  // size, intensity and contrast alone.
  ref::expect_catalogued_cases(screens, {ref::scene_image(37, 29, 1), ref::noise_image(17, 15, 10, 0, 3)});
}

TEST(CataloguedEffectValues, AddNoiseAndPlasticWrap) {
  using namespace ref;
  // Both filters are compared through staged_rgba, which the other tables do not use, so a new row
  // here needs the wrapper too. In noise_added the two flags stand side by side, gaussian first
  // and monochromatic second. The rows that set one alone, (true, false) and (false, true), are
  // what would expose a swap; the row that sets both could not. The distribution is wrapped in
  // std::string so that a string goes in, not a character pointer.
  const std::vector<ref::CataloguedCase> cases = {
      {"add_noise", {}, ref::staged_rgba([](const Image& in) { return noise_added(in, 12.5, false, false, 1); })},
      {"add_noise", {{"amount", 77.7}}, ref::staged_rgba([](const Image& in) { return noise_added(in, 77.7, false, false, 1); })},
      {"add_noise", {{"distribution", std::string("gaussian")}}, ref::staged_rgba([](const Image& in) { return noise_added(in, 12.5, true, false, 1); })},
      {"add_noise", {{"monochromatic", true}}, ref::staged_rgba([](const Image& in) { return noise_added(in, 12.5, false, true, 1); })},
      {"add_noise", {{"monochromatic", true}, {"distribution", std::string("gaussian")}},
       ref::staged_rgba([](const Image& in) { return noise_added(in, 12.5, true, true, 1); })},
      {"add_noise", {{"seed", I{123456789}}}, ref::staged_rgba([](const Image& in) { return noise_added(in, 12.5, false, false, 123456789); })},
      {"add_noise", {{"seed", I{0}}}, ref::staged_rgba([](const Image& in) { return noise_added(in, 12.5, false, false, 0); })},
      {"plastic_wrap", {}, ref::staged_rgba([](const Image& in) { return plastic_wrapped(in, 9, 7, 5); })},
      {"plastic_wrap", {{"highlight_strength", I{20}}}, ref::staged_rgba([](const Image& in) { return plastic_wrapped(in, 20, 7, 5); })},
      {"plastic_wrap", {{"highlight_strength", I{0}}}, ref::staged_rgba([](const Image& in) { return plastic_wrapped(in, 0, 7, 5); })},
      {"plastic_wrap", {{"detail", I{14}}}, ref::staged_rgba([](const Image& in) { return plastic_wrapped(in, 9, 14, 5); })},
      {"plastic_wrap", {{"smoothness", I{13}}}, ref::staged_rgba([](const Image& in) { return plastic_wrapped(in, 9, 7, 13); })},
      {"plastic_wrap", {{"smoothness", I{1}}}, ref::staged_rgba([](const Image& in) { return plastic_wrapped(in, 9, 7, 1); })},
  };
  ref::expect_catalogued_cases(cases, effect_inputs());
}

}  // namespace
}  // namespace kestro
