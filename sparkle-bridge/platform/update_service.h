// The update service behind the updater: what a check finds, whether starting the updater fails, who
// answers the standard windows, and a record of what the updater and its driver were told and answered.
//
// On a real system the feed, the download, the installer and the user stand here. Programs that embed
// the updater (and their tests) set the service up and read its record; the updater's clients never
// see it.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "platform/export.h"
#include "platform/update_types.h"

namespace platform PLATFORM_API {

// Steps of an update session, each reported to the user driver (or the delegate) on its own turn of the
// main queue, in order.
struct UpdateFound {  // waits for the reply; install goes on, any other choice ends the session
  AppcastItem item;
};
struct NoUpdateFound {};  // ends the session when acknowledged
struct UpdaterFailed {    // ends the session when acknowledged
  Error error;
};
struct UpdateAborted {  // told to the delegate; ends the session
  Error error;
};
struct DownloadStarted {};
struct DownloadLengthKnown {
  std::uint64_t expected_length = 0;
};
struct DownloadReceived {
  std::uint64_t length = 0;
};
struct ExtractionStarted {};
struct ExtractionProgressed {
  double progress = 0;
};
// Waits for the reply; install reports the installation on the next turn and ends the session, any other
// choice ends it at once.
struct ReadyToInstall {};
struct UpdateInstalled {  // ends the session when acknowledged
  bool relaunched = true;
};
struct InstallationDismissed {};  // ends the session

using UpdateEvent = std::variant<UpdateFound, NoUpdateFound, UpdaterFailed, UpdateAborted, DownloadStarted,
                                 DownloadLengthKnown, DownloadReceived, ExtractionStarted, ExtractionProgressed,
                                 ReadyToInstall, UpdateInstalled, InstallationDismissed>;

// What every later check plays, in order. A session whose steps run out waits, as for a server that has
// not answered yet, until it is cancelled. Starts empty.
PLATFORM_API void set_update_events(std::vector<UpdateEvent> events);

// Makes every later start fail with `failure` (nothing: starts succeed, the initial setting).
PLATFORM_API void set_start_failure(std::optional<Error> failure);

// An update handed to the standard driver's window.
struct StandardPrompt {
  AppcastItem item;
  UserUpdateState state;
};

struct UpdateServiceRecord {
  int updaters_created = 0;
  int updaters_alive = 0;
  int standard_drivers_alive = 0;
  int checks_started = 0;
  bool session_running = false;
  std::vector<UpdateChoice> update_found_replies;      // answers to UpdateFound, in order
  std::vector<UpdateChoice> ready_to_install_replies;  // answers to ReadyToInstall, in order
  int acknowledgements = 0;
  int cancellations = 0;
  int installations_reported = 0;  // installations shown to the driver after an install answer
  std::vector<StandardPrompt> standard_prompts;  // every window the standard driver showed
};

// A copy of the record so far. Any thread.
PLATFORM_API UpdateServiceRecord update_service_record();

// Answers the standard driver's open window with `choice`, as its user would; false when no window is
// open. Main thread only.
PLATFORM_API bool answer_standard_prompt(UpdateChoice choice);

}  // namespace platform
