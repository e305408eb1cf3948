// Running the bridge's work on the main thread, from whichever thread the host calls.
#pragma once

// Runs `work` on the main thread and returns its result: at once when already there, otherwise by
// waiting until the main thread has run it. An exception from `work`, or a failure to hand it over,
// gives 0.
int dazo_run_on_main_thread(int (*work)()) noexcept;
