// The refused creations, the hexid livery cache and the no-match list.
#include "liveries/creation_failures.h"

#include <algorithm>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/stop_flags.h"
#include "foundation/user_errors.h"
#include "shell/status_line.h"

namespace qhv {

namespace {

constexpr std::string_view SIMULATOR_SHORT_NAME = "P3D";
constexpr std::string_view ERROR_MARK = "===> ";

}  // namespace

std::string CreationFailures::cachedLivery(uint32_t hexid) {
  const auto it = liveryCache_.find(hexid);
  if (it == liveryCache_.end()) return {};
  // A title can be refused after it was cached, and creationFailed leaves the cache alone, so the
  // check is made here at each lookup. Erasing the entry makes this lookup a modifying call.
  if (isFailedLivery(it->second)) {
    liveryCache_.erase(it);
    return {};
  }
  return it->second;
}

// Overwrites an earlier title for the same hexid. A refused title is accepted here and dropped by
// the next cachedLivery.
void CreationFailures::cacheLivery(uint32_t hexid, std::string_view title) { liveryCache_[hexid] = std::string(title); }

void CreationFailures::clearLiveryCache() { liveryCache_.clear(); }

void CreationFailures::creationFailed(const AircraftData& aircraft) {
  if (gf_stopping()) return;
  gf_setStatus(fmt::format("{} '{}' could not be created by your Sim!", aircraft.callsign, aircraft.liveryTitle),
               true);
  failedTitles_.emplace_back(aircraft.liveryTitle);
  // The view must be of the string just stored in the deque, since the aircraft's own title need
  // not outlive this call.
  failedLiveries_.push_back(failedTitles_.back());
  // A set, so a repeated type and airline gives one summary line, though each refusal counts
  // towards the limit below.
  failedCreationKeys_.insert(aircraft.type + " " + aircraft.airline);
  // The list never shrinks: with 19 titles this returns, with 20 or more it throws, after the
  // refusal has been recorded.
  if (failedLiveries_.size() < MAX_REFUSED_LIVERIES) return;
  const std::string text =
      fmt::format("There are too many liveries that could not be created by {}!", SIMULATOR_SHORT_NAME);
  gf_log(fmt::format("\n{}Error {}, {}\n", ERROR_MARK, TOO_MANY_REFUSALS.code, text));
  throw gf_userError<TOO_MANY_REFUSALS>(text);
}

bool CreationFailures::isFailedLivery(std::string_view title) const {
  // Compares the whole text, letter case included.
  return std::find(failedLiveries_.begin(), failedLiveries_.end(), title) != failedLiveries_.end();
}

std::vector<std::string> CreationFailures::failedLiveryLines() const {
  std::vector<std::string> lines;
  lines.reserve(failedCreationKeys_.size());
  // The set yields the keys in sorted order, not in the order of refusal.
  for (const std::string& key : failedCreationKeys_) lines.push_back("  " + key);
  return lines;
}

void CreationFailures::logNoMatchList() const {
  if (failedModels_.empty() || !LOG.value) return;
  gf_log("\nNo match found for:");
  for (const std::string& key : failedModels_) gf_log(key);
  gf_log("");
}

void CreationFailures::resetForRun() {
  // Refusals carry over: after 12 in one run, the eighth of the next throws.
  liveryCache_.clear();
  failedModels_.clear();
}

CreationFailures& gf_creationFailures() {
  // Built on the first call and shared by the free functions below.
  static CreationFailures failures;
  return failures;
}

std::string gf_cachedLivery(uint32_t hexid) { return gf_creationFailures().cachedLivery(hexid); }

void gf_creationFailed(const AircraftData& aircraft) { gf_creationFailures().creationFailed(aircraft); }

std::vector<std::string> gf_failedLiveryLines() { return gf_creationFailures().failedLiveryLines(); }

void gf_logNoMatchList() { gf_creationFailures().logNoMatchList(); }

}  // namespace qhv
