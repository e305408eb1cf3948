// The update service's side that the updater and the standard driver use: the script and the record.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "platform/update_service.h"

namespace platform {

std::vector<UpdateEvent> scripted_update_events();
std::optional<Error> scripted_start_failure();

// Applies `change` to the record under the service's lock.
void change_record(const std::function<void(UpdateServiceRecord&)>& change);

// Keeps `reply` as the open standard window's answer and records the prompt.
void open_standard_prompt(StandardPrompt prompt, UpdateChoiceReply reply);

}  // namespace platform
