// Values an updater and its user driver exchange: errors, appcast items, update state, the user's
// choices and the callbacks that carry answers back to the updater.
#pragma once

#include <functional>
#include <string>

#include "platform/export.h"

namespace platform PLATFORM_API {

// An error reported by the updater. An empty description means the error carries none.
struct Error {
  std::string localized_description;
};

// An update offered by the feed.
struct AppcastItem {
  std::string display_version;
  bool information_only_update = false;  // the feed points at a web page instead of a download
  bool major_upgrade = false;            // an upgrade the feed marks as major
};

// Where the update session stands when an update is shown.
struct UserUpdateState {
  bool user_initiated = false;
};

// The answer to an offered or downloaded update.
enum class UpdateChoice : int { skip = 0, install = 1, dismiss = 2 };

// Callbacks the updater hands to its user driver. Each may be called once, on the main thread.
using UpdateChoiceReply = std::function<void(UpdateChoice)>;
using Cancellation = std::function<void()>;
using Acknowledgement = std::function<void()>;
using RetryTerminatingApplication = std::function<void()>;

}  // namespace platform
