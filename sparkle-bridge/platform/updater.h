// The software updater: checks the feed for updates, downloads, extracts and installs them, and reports
// every step to its user driver.
#pragma once

#include <memory>

#include "platform/bundle.h"
#include "platform/export.h"
#include "platform/update_types.h"
#include "platform/updater_callbacks.h"

namespace platform PLATFORM_API {

// One update session runs at a time, from a check to its end; the steps come from the update service
// (update_service.h) one turn of the main queue after another. Every operation is main-thread only.
class Updater {
 public:
  // The driver's and the delegate's objects must outlive the updater.
  Updater(Bundle host_bundle, Bundle application_bundle, UserDriver user_driver, UpdaterDelegate delegate);
  ~Updater();
  Updater(const Updater&) = delete;
  Updater& operator=(const Updater&) = delete;

  // Starts the updater. On failure returns false and sets `error`, whose description may be empty.
  bool start(Error& error);

  // True once started while no update session is running.
  bool can_check_for_updates() const;

  // Begins a user-initiated session: tells the driver at once, then plays the session's steps. Does
  // nothing when no check can start.
  void check_for_updates();

 private:
  struct Session;

  PLATFORM_INTERNAL static void play_next_step(const std::shared_ptr<Session>& session);
  PLATFORM_INTERNAL static void schedule_next_step(const std::shared_ptr<Session>& session);
  PLATFORM_INTERNAL static void end_session(Session& session);

  Bundle host_bundle_;
  Bundle application_bundle_;
  UserDriver user_driver_;
  UpdaterDelegate delegate_;
  bool started_ = false;
  std::shared_ptr<Session> session_;  // the running session, if any
};

}  // namespace platform
