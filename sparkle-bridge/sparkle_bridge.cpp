// The bridge object's delegate operation.
#include "sparkle_bridge.h"

#include "bridge_state.h"

void DAZOSparkleBridge::updater_did_abort_with_error(platform::Updater&, const platform::Error& error) {
  dazo_set_error_or(error.localized_description, kUpdateFailedText);
}
