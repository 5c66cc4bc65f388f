// The status and error line of the main window's bottom band. Any thread sets
// it; an error has priority and stays until cleared, and a status ages out 25
// simulator seconds after it was set. Statuses marked for the log also go to
// Log.txt, so the log holds what the user saw.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/user_errors.h"

namespace qhv {

// Guards the status values; an outer lock to the log's mutex.
std::mutex& gf_statusMutex();

void gf_setStatus(std::string_view text, bool log);
void gf_clearStatus();
void gf_setError(std::string_view text);
// The error line shows a user error; its table entry stays with the text.
void gf_setUserError(const UserErrorException& error);
void gf_clearError();
// Repaint the status band now (long operations on the control thread).
void gf_drawStatusLine();

// One simulator second: counts it and clears a status that is 25 s old.
void gf_ageStatus();
// Back to the start of a run: no texts, no seconds counted.
void gf_resetStatusLine();

struct StatusSnapshot {
  std::string statusText;
  std::string errorText;
  int statusStamp = 0;
  int statusTicks = 0;
  const UserError* userError = nullptr;  // the entry of the error shown, when it is a user error
};
StatusSnapshot gf_statusSnapshot();

// Receives every status and error text that is shown (the headless program
// writes them to standard output). Called under the status mutex.
void gf_setStatusEcho(std::function<void(bool isError, std::string_view text)> echo);

}  // namespace qhv
