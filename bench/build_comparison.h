// Timing the same work on this build of libdazo-editor-native and on earlier builds of it, in
// one run: each measurement is a fresh process of dazo-shape-command-host, which loads the
// build's library and works on a file through the C interface all builds share. The earlier
// builds are named by the environment variable DAZO_REFERENCE_BUILDS, a list of name=library
// separated by ';', for example
//   DAZO_REFERENCE_BUILDS='28da90f=/path/to/old/build/engine/libdazo-editor-native.so'
// Without it, only this build is measured.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace kestro::bench {

struct EditorBuild {
  std::string name;
  std::string library;
};

// This build's library first, then the references in the order named.
const std::vector<EditorBuild>& compared_builds();

// A file in a directory of the run's own, written once per run under `name`.
std::filesystem::path bench_file(const std::string& name, const std::vector<std::uint8_t>& bytes);

// What one host process reports: the milliseconds of each timed piece and where the named layer
// stands after the work ("-" when none); `error` when it failed.
struct HostReport {
  std::vector<double> ms;
  std::string place;
  std::string error;
};

// Runs the host with the build's library, the file and the arguments that follow.
HostReport run_shape_host(const EditorBuild& build, const std::filesystem::path& file,
                          const std::vector<std::string>& arguments);

// `rounds` reports of one build.
std::vector<HostReport> run_reports(const EditorBuild& build, const std::filesystem::path& file,
                                    const std::vector<std::string>& arguments, int rounds);

// `rounds` reports of each build, the builds taken in turns (build 0, 1, ..., then again), so
// that a machine loaded by other work weighs on all of them alike. Indexed [build][round].
std::vector<std::vector<HostReport>> reports_in_turns(const std::filesystem::path& file,
                                                      const std::vector<std::string>& arguments, int rounds);

// The median over rounds of piece `piece` of the reports (failed ones left out); -1 when none.
double median_ms(const std::vector<HostReport>& reports, std::size_t piece);

// "name a.b ms" for each build after the first, with its ratio to this build's time, e.g.
// "28da90f 12.0 ms (ours 1.05x)".
std::string against_builds_text(const std::vector<double>& ms);

}  // namespace kestro::bench
