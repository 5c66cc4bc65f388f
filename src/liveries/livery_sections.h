// The processing of one [fltsim.N] section of an aircraft.cfg or sim.cfg
// file: its keys are read, the livery's airline, registration and cargo flag
// decided, the model, texture and flight-model files it names checked, "don't
// use" titles and titles already taken in this scan refused, and at most one
// LiveryData made. Whatever a section lacks is reported, with its header
// line, in the scan's report lists. Runs inside the file tasks, on many
// threads at once; the set of taken titles is the one shared state it writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "liveries/livery_data.h"
#include "liveries/windows_path_lookup.h"

namespace qhv {

// The titles registered in the current scan, shared by all file tasks; it
// makes titles unique across the scan. Emptied after the scan.
class ScannedTitles {
 public:
  // True when title was not registered yet (it is now).
  bool insert(const std::string& title);
  void clear();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::unordered_set<std::string> titles_;
};
inline ScannedTitles scannedTitles;

// The lines of one section, the first being its header line as in the file,
// and where it comes from.
struct CfgSection {
  int32_t lfolderIndex = 0;
  const std::vector<std::string>& lines;
  const std::string& type;                   // the file's ICAO type code
  const std::filesystem::path& file;         // the aircraft.cfg or sim.cfg
  const std::filesystem::path& folder;       // the folder the file is in
  // The path lookups of the file's sections; null: the section's own.
  WindowsPathCache* paths = nullptr;
};

// An ordinary section: a list with at most one livery.
LiveryList lf_procesFltSimSection(const CfgSection& section);
// A section of the IVAO model-matching set: a livery whose airline is empty
// when the section was refused.
LiveryData lf_processIvaoSection(const CfgSection& section);

// Registers title and returns the livery; returns the empty record when the
// title was registered already.
LiveryData lf_makeLiveryData(int32_t lfolderIndex, const std::string& airline, const std::string& type, bool cargo,
                             const std::string& title, const std::string& atcId);

// Whether an atc_id value is valid: every comma part non-empty, at most 12
// characters and without "*". registration gets the registration to keep:
// the only part, or empty when there are several.
bool lf_validAtcId(std::string_view value, std::string& registration);

// Whether the regcode sources mark title as not to be used.
bool lf_isDontUseTitle(const std::string& title);

}  // namespace qhv
