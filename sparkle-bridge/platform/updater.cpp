// The updater: one update session at a time, played step by step on the main queue.
#include "platform/updater.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/main_queue.h"
#include "platform/main_thread_check.h"
#include "platform/update_service_internal.h"

namespace platform {

// Plays a scripted update session against a user driver, at most one step per turn of the main
// queue. check_for_updates copies the script into a Session shared by the updater, the queued
// turns and the driver's callbacks. play_next_step hands one step to the driver, then queues the
// next turn, ends the session or waits for an answer. end_session is the single way out: it marks
// the session ended, after which late turns and answers do nothing, and lets the updater check
// again.
struct Updater::Session {
  Updater* updater = nullptr;  // valid until the session ends
  std::vector<UpdateEvent> steps;
  std::size_t next_step = 0;
  bool ended = false;
};

namespace {

// Wraps `answer` so it runs at most once, on the main thread, and only while `session` has not ended.
// A second call is a fault of the caller and stops the process, like any misuse of a platform callback.
template <class Session, class... Args, class Answer>
std::function<void(Args...)> once_while_running(const char* what, std::shared_ptr<Session> session, Answer answer) {
  // The flag is on the heap because std::function is copyable: all copies of one callback share
  // it, so calling two different copies also counts as calling twice.
  auto called = std::make_shared<bool>(false);
  return [what, session = std::move(session), called, answer = std::move(answer)](Args... args) {
    require_main_thread(what);
    if (*called) {
      std::fprintf(stderr, "platform: %s was called twice\n", what);
      std::abort();
    }
    *called = true;
    // An answer that arrives after the session ended still uses up the callback but is otherwise
    // dropped, so nothing is recorded for it.
    if (!session->ended) {
      answer(std::forward<Args>(args)...);
    }
  };
}

}  // namespace

Updater::Updater(Bundle host_bundle, Bundle application_bundle, UserDriver user_driver, UpdaterDelegate delegate)
    : host_bundle_(std::move(host_bundle)),
      application_bundle_(std::move(application_bundle)),
      user_driver_(std::move(user_driver)),
      delegate_(std::move(delegate)) {
  require_main_thread("Updater");
  change_record([](UpdateServiceRecord& record) {
    ++record.updaters_created;
    ++record.updaters_alive;
  });
}

Updater::~Updater() {
  if (session_) {
    end_session(*session_);
  }
  change_record([](UpdateServiceRecord& record) { --record.updaters_alive; });
}

bool Updater::start(Error& error) {
  require_main_thread("Updater::start");
  if (std::optional<Error> failure = scripted_start_failure()) {
    error = std::move(*failure);
    return false;
  }
  // Reached only on success; a failed start leaves the flag as it was, so the caller can try
  // again.
  started_ = true;
  return true;
}

bool Updater::can_check_for_updates() const {
  require_main_thread("Updater::can_check_for_updates");
  return started_ && !session_;
}

void Updater::check_for_updates() {
  require_main_thread("Updater::check_for_updates");
  if (!can_check_for_updates()) {
    return;
  }
  auto session = std::make_shared<Session>();
  session->updater = this;
  session->steps = scripted_update_events();
  // Set before the driver is told, so a check started from inside the driver's callback is refused
  // by can_check_for_updates.
  session_ = session;
  change_record([](UpdateServiceRecord& record) {
    ++record.checks_started;
    record.session_running = true;
  });
  // The driver may cancel before this call returns. The turn queued below then finds the session
  // ended and plays nothing. Driver operations are called without testing for empty, so each one a
  // script reaches must be set.
  user_driver_.show_user_initiated_update_check(
      once_while_running<Session>("check cancellation", session, [session] {
        change_record([](UpdateServiceRecord& record) { ++record.cancellations; });
        end_session(*session);
      }));
  schedule_next_step(session);
}

void Updater::end_session(Session& session) {
  // Several paths can end the same session, for example a cancellation made inside a driver call
  // that is itself followed by end_session. Only the first one counts.
  if (session.ended) {
    return;
  }
  session.ended = true;
  if (session.updater->session_.get() == &session) {
    session.updater->session_.reset();
  }
  session.updater = nullptr;
  change_record([](UpdateServiceRecord& record) { record.session_running = false; });
}

void Updater::schedule_next_step(const std::shared_ptr<Session>& session) {
  dispatch_async_main([session] { play_next_step(session); });
}

void Updater::play_next_step(const std::shared_ptr<Session>& session) {
  // With two steps, next_step is 2 after the second, and a further turn returns here without
  // ending the session. can_check_for_updates then stays false until a callback or the destructor
  // ends it.
  if (session->ended || session->next_step == session->steps.size()) {
    return;
  }
  // The index moves on before the driver is called, so whichever turn is queued next, now or from
  // a later reply, plays the following step.
  const UpdateEvent step = session->steps[session->next_step++];
  Updater& updater = *session->updater;
  UserDriver& driver = updater.user_driver_;
  auto acknowledgement_ending_session = [&session] {
    return once_while_running<Session>("acknowledgement", session, [session] {
      change_record([](UpdateServiceRecord& record) { ++record.acknowledgements; });
      end_session(*session);
    });
  };
  auto download_cancellation = [&session] {
    return once_while_running<Session>("download cancellation", session, [session] {
      change_record([](UpdateServiceRecord& record) { ++record.cancellations; });
      end_session(*session);
    });
  };

  std::visit(
      [&](const auto& event) {
        using Event = std::decay_t<decltype(event)>;
        if constexpr (std::is_same_v<Event, UpdateFound>) {
          driver.show_update_found(
              event.item, UserUpdateState{true},
              once_while_running<Session, UpdateChoice>("update found reply", session, [session](UpdateChoice choice) {
                change_record([choice](UpdateServiceRecord& record) { record.update_found_replies.push_back(choice); });
                if (choice == UpdateChoice::install) {
                  // No turn is queued until the driver replies with install, so the script stands
                  // still while the user decides.
                  schedule_next_step(session);
                } else {
                  end_session(*session);
                }
              }));
        } else if constexpr (std::is_same_v<Event, NoUpdateFound>) {
          // Nothing is queued after this step, so any steps that follow it in the script are not
          // played.
          driver.show_update_not_found(Error{"You are up to date."}, acknowledgement_ending_session());
        } else if constexpr (std::is_same_v<Event, UpdaterFailed>) {
          driver.show_updater_error(event.error, acknowledgement_ending_session());
        } else if constexpr (std::is_same_v<Event, UpdateAborted>) {
          // The delegate operation is optional, and calling an empty std::function would throw.
          if (updater.delegate_.updater_did_abort_with_error) {
            updater.delegate_.updater_did_abort_with_error(updater, event.error);
          }
          end_session(*session);
        } else if constexpr (std::is_same_v<Event, DownloadStarted>) {
          // This cancellation stays usable until the session ends, so it also works during the
          // extraction steps.
          driver.show_download_initiated(download_cancellation());
          schedule_next_step(session);
        } else if constexpr (std::is_same_v<Event, DownloadLengthKnown>) {
          driver.show_download_did_receive_expected_content_length(event.expected_length);
          schedule_next_step(session);
        } else if constexpr (std::is_same_v<Event, DownloadReceived>) {
          driver.show_download_did_receive_data_of_length(event.length);
          schedule_next_step(session);
        } else if constexpr (std::is_same_v<Event, ExtractionStarted>) {
          driver.show_download_did_start_extracting_update();
          schedule_next_step(session);
        } else if constexpr (std::is_same_v<Event, ExtractionProgressed>) {
          driver.show_extraction_received_progress(event.progress);
          schedule_next_step(session);
        } else if constexpr (std::is_same_v<Event, ReadyToInstall>) {
          driver.show_ready_to_install_and_relaunch(once_while_running<Session, UpdateChoice>(
              "ready to install reply", session, [session](UpdateChoice choice) {
                change_record(
                    [choice](UpdateServiceRecord& record) { record.ready_to_install_replies.push_back(choice); });
                if (choice != UpdateChoice::install) {
                  end_session(*session);
                  return;
                }
                // The installation is reported on a later turn, and a kept cancellation may end
                // the session in between, hence the check inside. This turn does not go through
                // next_step: for a script of ReadyToInstall then UpdateInstalled, an install reply
                // shows the installation and ends the session, and UpdateInstalled is not played.
                dispatch_async_main([session] {
                  if (session->ended) {
                    return;
                  }
                  change_record([](UpdateServiceRecord& record) { ++record.installations_reported; });
                  session->updater->user_driver_.show_installing_update(false, [] {});
                  end_session(*session);
                });
              }));
        } else if constexpr (std::is_same_v<Event, UpdateInstalled>) {
          driver.show_update_installed_and_relaunched(event.relaunched, acknowledgement_ending_session());
        } else if constexpr (std::is_same_v<Event, InstallationDismissed>) {
          driver.dismiss_update_installation();
          end_session(*session);
        }
      },
      step);
}

}  // namespace platform
