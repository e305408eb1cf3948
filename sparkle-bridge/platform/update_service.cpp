// The update service's script, the open standard window and the record of what happened.
#include "platform/update_service.h"

#include <mutex>
#include <utility>

#include "platform/main_thread_check.h"
#include "platform/update_service_internal.h"

namespace platform {
namespace {

// Holds the one process-wide state behind a single mutex: the script for later checks, the start
// failure, the open window's reply and the record. Readers return copies, so a running session
// keeps the script it began with. open_standard_prompt stores a reply, and answer_standard_prompt
// takes it out and calls it.
struct ServiceState {
  std::mutex mutex;
  std::vector<UpdateEvent> events;
  std::optional<Error> start_failure;
  UpdateChoiceReply open_prompt_reply;
  UpdateServiceRecord record;
};

// Never destroyed: updaters may still report while the process exits.
ServiceState& service() {
  static ServiceState* const state = new ServiceState;
  return *state;
}

}  // namespace

void set_update_events(std::vector<UpdateEvent> events) {
  ServiceState& state = service();
  std::lock_guard lock(state.mutex);
  state.events = std::move(events);
}

void set_start_failure(std::optional<Error> failure) {
  ServiceState& state = service();
  std::lock_guard lock(state.mutex);
  state.start_failure = std::move(failure);
}

UpdateServiceRecord update_service_record() {
  ServiceState& state = service();
  std::lock_guard lock(state.mutex);
  return state.record;
}

bool answer_standard_prompt(UpdateChoice choice) {
  require_main_thread("answer_standard_prompt");
  ServiceState& state = service();
  UpdateChoiceReply reply;
  {
    std::lock_guard lock(state.mutex);
    // Emptying the slot makes a second answer return false. The reply is called only after the
    // lock is released, because an updater's reply goes through change_record, which locks the
    // same non-recursive mutex.
    reply = std::exchange(state.open_prompt_reply, nullptr);
  }
  if (!reply) {
    return false;
  }
  reply(choice);
  return true;
}

std::vector<UpdateEvent> scripted_update_events() {
  ServiceState& state = service();
  std::lock_guard lock(state.mutex);
  return state.events;
}

std::optional<Error> scripted_start_failure() {
  ServiceState& state = service();
  std::lock_guard lock(state.mutex);
  return state.start_failure;
}

void change_record(const std::function<void(UpdateServiceRecord&)>& change) {
  ServiceState& state = service();
  std::lock_guard lock(state.mutex);
  // Runs with the mutex held, so `change` must not call this service's functions, or it would
  // deadlock.
  change(state.record);
}

void open_standard_prompt(StandardPrompt prompt, UpdateChoiceReply reply) {
  ServiceState& state = service();
  std::lock_guard lock(state.mutex);
  state.record.standard_prompts.push_back(std::move(prompt));
  // A newer prompt replaces an unanswered reply, while the record keeps both prompts.
  state.open_prompt_reply = std::move(reply);
}

}  // namespace platform
