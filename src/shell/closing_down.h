// The end of every run: stop the run's threads, clean up, then restart the
// run after a countdown or end the program, by the recorded exit reason.
#pragma once

namespace qhv {

// The last call of every control thread.
void lf_closingDown();
// "Restarting after {} second{}" once a second for restartDelay seconds; headless
// only the first of them, since every status is a printed line there.
void restartCountdown();
// Every run-scoped value back to its start value.
void resetRunState();

}  // namespace qhv
