// Status and error texts with their priority and ageing rules.
#include "shell/status_line.h"

#include <algorithm>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/stop_flags.h"
#include "platform/utf_convert.h"
#include "shell/window_bands.h"

namespace qhv {

namespace {

// Holds one status text and one error text behind statusMutex and requests a repaint whenever
// either is written. Setting an error empties the status, and gf_setStatus returns early while an
// error stands, so the two are never filled together. gf_ageStatus advances the tick count against
// which a status's stamp is measured. The echo, the log and the repaint request run with the mutex
// held, so an echo or repaint handler that calls back into these functions would deadlock.
constexpr int statusLifetime_S = 25;

std::mutex statusMutex;
std::string statusText;
std::string errorText;
const UserError* errorEntry = nullptr;  // the user error that errorText shows, if it is one
int statusStamp = 0;
int statusTicks = 0;
std::function<void(bool, std::string_view)> statusEcho;

}  // namespace

std::mutex& gf_statusMutex() { return statusMutex; }

void gf_setStatus(std::string_view text, bool log) {
  std::lock_guard lock(statusMutex);
  if (!errorText.empty()) return;
  // Shown texts are made valid UTF-8 once, here.
  statusText = gf_validUtf8(text);
  // Stamp 0 means nothing to age, so a text set before the first tick gets stamp 1 and expires at
  // tick 26; one set at tick 10 expires at tick 35.
  statusStamp = text.empty() ? 0 : std::max(statusTicks, 1);
  if (log && !text.empty() && !gf_stopping()) gf_log(statusText);
  if (statusEcho && !text.empty()) statusEcho(false, statusText);
  gf_invalidateBand(Band::status);
}

void gf_clearStatus() { gf_setStatus("", true); }

namespace {

void lf_setError(std::string_view text, const UserError* entry) {
  std::lock_guard lock(statusMutex);
  statusText.clear();
  statusStamp = 0;
  errorText = gf_validUtf8(text);
  errorEntry = entry;
  if (!gf_stopping()) gf_log(fmt::format("Error {}", errorText));
  if (statusEcho) statusEcho(true, errorText);
  gf_invalidateBand(Band::status);
}

}  // namespace

void gf_setError(std::string_view text) { lf_setError(text, nullptr); }

void gf_setUserError(const UserErrorException& error) { lf_setError(error.what(), &error.error()); }

void gf_clearError() {
  std::lock_guard lock(statusMutex);
  errorText.clear();
  errorEntry = nullptr;
  gf_invalidateBand(Band::status);
}

void gf_drawStatusLine() { gf_invalidateBand(Band::status); }

void gf_ageStatus() {
  bool expired = false;
  {
    // The inner scope releases the mutex before gf_clearStatus locks it again; std::mutex is not
    // recursive.
    std::lock_guard lock(statusMutex);
    ++statusTicks;
    expired = statusStamp > 0 && statusTicks - statusStamp >= statusLifetime_S;
  }
  if (expired) gf_clearStatus();
}

void gf_resetStatusLine() {
  std::lock_guard lock(statusMutex);
  statusText.clear();
  errorText.clear();
  errorEntry = nullptr;
  statusStamp = 0;
  statusTicks = 0;
  gf_invalidateBand(Band::status);
}

StatusSnapshot gf_statusSnapshot() {
  std::lock_guard lock(statusMutex);
  return {statusText, errorText, statusStamp, statusTicks, errorEntry};
}

void gf_setStatusEcho(std::function<void(bool, std::string_view)> echo) {
  std::lock_guard lock(statusMutex);
  statusEcho = std::move(echo);
}

}  // namespace qhv
