// Timing the same work on this build and on earlier ones, through a host process per run.
#include "build_comparison.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

// Measures a build by starting a host program, catching its standard output through a pipe and
// parsing that into times and a place. The lists built on top hold one report per run, and the
// last two functions reduce them to medians and a line of text. Index 0 is this build throughout,
// and the comparison text relies on that. A failed run is carried along as an error string, then
// as -1 from the median.
extern char** environ;

namespace kestro::bench {
namespace {

// The host is looked for beside the running executable, so the working directory does not matter.
std::filesystem::path host_program() {
  return std::filesystem::read_symlink("/proc/self/exe").parent_path() / "dazo-shape-command-host";
}

std::vector<EditorBuild> builds_from_environment() {
  std::vector<EditorBuild> builds{{"ours", DAZO_EDITOR_LIBRARY}};
  const char* named = std::getenv("DAZO_REFERENCE_BUILDS");
  if (named == nullptr) return builds;
  std::stringstream list(named);
  std::string entry;
  while (std::getline(list, entry, ';')) {
    const std::size_t equals = entry.find('=');
    // Entries without '=', without a name or without a path are passed over silently. The split is
    // at the first '=', so a path may contain further ones.
    if (equals == std::string::npos || equals == 0 || equals + 1 == entry.size()) continue;
    builds.push_back({entry.substr(0, equals), entry.substr(equals + 1)});
  }
  return builds;
}

}  // namespace

const std::vector<EditorBuild>& compared_builds() {
  // The environment is read on the first call only; later changes to the variable have no effect.
  static const std::vector<EditorBuild> builds = builds_from_environment();
  return builds;
}

std::filesystem::path bench_file(const std::string& name, const std::vector<std::uint8_t>& bytes) {
  // Made on the first call; the process id in the name keeps runs that overlap apart.
  static const std::filesystem::path directory = [] {
    const std::filesystem::path made =
        std::filesystem::temp_directory_path() / ("dazo-shape-builds-" + std::to_string(getpid()));
    std::filesystem::create_directories(made);
    return made;
  }();
  const std::filesystem::path path = directory / name;
  // The temporary stream closes at the end of this statement, so the bytes are written out before
  // a host opens the path.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  return path;
}

HostReport run_shape_host(const EditorBuild& build, const std::filesystem::path& file,
                          const std::vector<std::string>& arguments) {
  HostReport report;
  std::vector<std::string> args{host_program().string(), build.library, file.string()};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // These pointers lead into the strings of args, which must not grow or change until the spawn is
  // done.
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int fds[2];
  if (pipe(fds) != 0) {
    report.error = "no pipe";
    return report;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", 0, 0);
  pid_t pid = 0;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write end, or the read loop below would never see the end of the
  // output.
  close(fds[1]);
  if (spawned != 0) {
    close(fds[0]);
    report.error = "the host does not start";
    return report;
  }
  // The pipe is drained before waitpid: a host that fills the pipe would block, and waiting for it
  // first would hang both.
  std::string output;
  char buffer[4096];
  ssize_t got = 0;
  while ((got = read(fds[0], buffer, sizeof buffer)) > 0) output.append(buffer, std::size_t(got));
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
  // For example "ok 12.5 3.1 | 40 60" gives ms = {12.5, 3.1} and place = "40 60".
  std::istringstream in(output);
  std::string word;
  in >> word;
  // Both the word and a zero exit status are required, so a host that prints its result and then
  // crashes counts as failed.
  if (word != "ok" || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    report.error = output.empty() ? "the host stopped (status " + std::to_string(status) + ")" : output;
    return report;
  }
  while (in >> word && word != "|") report.ms.push_back(std::atof(word.c_str()));
  std::getline(in, report.place);
  if (!report.place.empty() && report.place.front() == ' ') report.place.erase(0, 1);
  return report;
}

std::vector<HostReport> run_reports(const EditorBuild& build, const std::filesystem::path& file,
                                    const std::vector<std::string>& arguments, int rounds) {
  std::vector<HostReport> reports;
  for (int round = 0; round < rounds; ++round) reports.push_back(run_shape_host(build, file, arguments));
  return reports;
}

std::vector<std::vector<HostReport>> reports_in_turns(const std::filesystem::path& file,
                                                      const std::vector<std::string>& arguments, int rounds) {
  const std::vector<EditorBuild>& builds = compared_builds();
  std::vector<std::vector<HostReport>> reports(builds.size());
  for (int round = 0; round < rounds; ++round) {
    for (std::size_t b = 0; b < builds.size(); ++b) reports[b].push_back(run_shape_host(builds[b], file, arguments));
  }
  return reports;
}

double median_ms(const std::vector<HostReport>& reports, std::size_t piece) {
  std::vector<double> values;
  for (const HostReport& report : reports) {
    // A report with too few pieces is left out like a failed one. Values 12, 10, 20, 14 sort to
    // 10, 12, 14, 20 and give 13.
    if (report.error.empty() && piece < report.ms.size()) values.push_back(report.ms[piece]);
  }
  if (values.empty()) return -1;
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string against_builds_text(const std::vector<double>& ms) {
  const std::vector<EditorBuild>& builds = compared_builds();
  std::string text;
  for (std::size_t b = 1; b < builds.size() && b < ms.size(); ++b) {
    char line[160];
    // Without a time of our own there is no ratio, so a negative ms[0] marks each reference as
    // failed too.
    if (ms[b] < 0 || ms[0] < 0) {
      std::snprintf(line, sizeof line, "%s%s failed", text.empty() ? "" : ", ", builds[b].name.c_str());
    } else {
      // The ratio is our time over theirs: 12.6 against 12.0 prints 1.05x, and below 1 this build
      // is faster.
      std::snprintf(line, sizeof line, "%s%s %.1f ms (ours %.2fx)", text.empty() ? "" : ", ", builds[b].name.c_str(),
                    ms[b], ms[b] > 0 ? ms[0] / ms[b] : 0.0);
    }
    text += line;
  }
  return text;
}

}  // namespace kestro::bench
