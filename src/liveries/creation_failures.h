// What the program remembers about aircraft it could not put into the
// simulator. Every livery title the simulator refused to create is kept for
// the life of the process, so that the livery matching never picks it again
// and the livery remembered per aircraft (the hexid livery cache) is dropped;
// at the 20th refusal the run stops with error 81. The aircraft types and
// airlines refused are kept for the matching summary, and the model keys for
// which no livery matched (the no-match list) for one run, for the log.
// Everything here belongs to the control thread and carries no lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "aircraft/aircraft_records.h"

namespace qhv {

// The refusal that raises error 81; refusals count over all runs.
inline constexpr std::size_t MAX_REFUSED_LIVERIES = 20;

class CreationFailures {
 public:
  CreationFailures() = default;
  // The refused titles are viewed where they are kept: a copy would view the
  // original's; a move keeps them in place.
  CreationFailures(const CreationFailures&) = delete;
  CreationFailures& operator=(const CreationFailures&) = delete;
  CreationFailures(CreationFailures&&) = default;
  CreationFailures& operator=(CreationFailures&&) = default;

  // ---- the hexid livery cache (owned copies of the titles)

  // The title last chosen for hexid; empty when there is none. A title the
  // simulator refused is forgotten and gives empty.
  std::string cachedLivery(uint32_t hexid);
  void cacheLivery(uint32_t hexid, std::string_view title);
  void forgetLivery(uint32_t hexid) { liveryCache_.erase(hexid); }
  void clearLiveryCache();
  std::size_t cachedLiveryCount() const { return liveryCache_.size(); }

  // ---- refusals

  // The simulator refused to create aircraft (its creation_failed event).
  // Nothing while a stop flag is set. Shows and logs the status, remembers
  // the title and the type and airline; the 20th refusal logs error 81 and
  // throws UserErrorException 81.
  void creationFailed(const AircraftData& aircraft);
  // Every refused title, in the order refused (a title refused twice is there
  // twice). The views stay valid for the life of this object, whatever
  // becomes of the livery indexes; the span until the next refusal.
  std::span<const std::string_view> failedLiveries() const { return failedLiveries_; }
  bool isFailedLivery(std::string_view title) const;
  // One line per refused type and airline: two blanks, the type, a blank and
  // the airline.
  std::vector<std::string> failedLiveryLines() const;

  // ---- the no-match list of this run

  void addFailedModel(const std::string& modelKey) { failedModels_.insert(modelKey); }
  bool isFailedModel(const std::string& modelKey) const { return failedModels_.contains(modelKey); }
  const std::set<std::string>& failedModels() const { return failedModels_; }
  // With LOG on and a list that is not empty: "\nNo match found for:", one
  // line per model key, an empty line.
  void logNoMatchList() const;

  // The run reset: the livery cache and the no-match list are emptied; the
  // refusals stay.
  void resetForRun();

 private:
  std::unordered_map<uint32_t, std::string> liveryCache_;
  // The refused titles themselves: a deque keeps them in place as it grows.
  std::deque<std::string> failedTitles_;
  std::vector<std::string_view> failedLiveries_;
  std::set<std::string> failedCreationKeys_;
  std::set<std::string> failedModels_;
};

// The program's one record.
CreationFailures& gf_creationFailures();

// The same on the program's record.
std::string gf_cachedLivery(uint32_t hexid);
void gf_creationFailed(const AircraftData& aircraft);
std::vector<std::string> gf_failedLiveryLines();
void gf_logNoMatchList();

}  // namespace qhv
