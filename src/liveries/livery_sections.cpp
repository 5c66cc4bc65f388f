// The processing of one [fltsim.N] section into at most one livery, for the
// ordinary aircraft.cfg files and for those of the IVAO model-matching set.
#include "liveries/livery_sections.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "foundation/log.h"
#include "foundation/text_utils.h"
#include "liveries/aircraft_cfg.h"
#include "liveries/cfg_text.h"
#include "liveries/regcode_processing.h"
#include "liveries/scan_reports.h"
#include "liveries/windows_path_lookup.h"
#include "refdata/aircraft_database.h"

namespace qhv {

namespace {

namespace fs = std::filesystem;

// An atc_id part of exactly 12 characters passes; a 13th makes lf_validAtcId reject the whole
// value.
constexpr std::size_t MAX_ATC_ID_PART_CHARS = 12;
// Handled apart from invalid codes: when gf_isIcaoAirline does not accept RFO, lf_readFltsimKeys
// stores it and refuses the section, so the section is dropped without a line about a missing
// airline.
constexpr std::string_view RFO_AIRLINE = "RFO";
constexpr std::string_view PRIVATE_AIRLINE = "PVT";
constexpr std::string_view GENERIC_AIRLINE = "ZZZ";

// The lines that count: trailing empty lines and comment lines dropped.
std::size_t lf_usedLineCount(const std::vector<std::string>& lines) {
  // Works backwards from the end and stops at the first line that counts, so a comment line
  // between two keys stays in the range and still goes through the key tests. For a title line,
  // "//x" and an empty line the count is 1.
  std::size_t count = lines.size();
  while (count > 0 && (lines[count - 1].empty() || lines[count - 1].starts_with("//"))) --count;
  return count;
}

bool lf_contains(std::string_view text, std::string_view part) { return text.find(part) != std::string_view::npos; }

void lf_upperAscii(std::string& text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
}

// The value of a path key (model, texture, sim) as the simulator reads it: a
// comment after "//" or ";" is no part of a file or folder name (real files
// carry "model=long //clean,long"). Titles keep such comments: the simulator
// takes the whole value as the title.
std::string lf_pathValue(const std::string& value) {
  // npos is the largest size_t, so std::min picks the earlier of two markers and also the only one
  // present. "long //clean,long" gives 5, and the cut "long " is trimmed to "long".
  const std::size_t comment = std::min(value.find("//"), value.find(';'));
  if (comment == std::string::npos) return value;
  return gf_trim(std::string_view(value).substr(0, comment));
}

// The three files a section names, looked up the way Windows would. Throws
// std::filesystem::filesystem_error when the file system cannot tell what a
// path is.
struct SectionPaths {
  // These are references, not copies: what the cache returned must outlive this struct, and the
  // first result must stay valid while the later lookups run. The callers keep their
  // SectionLookups in scope for as long as they read the paths.
  const FoundPath& modelFolder;
  const FoundPath& textureFolder;
  const FoundPath& flightModel;
};

SectionPaths lf_sectionPaths(WindowsPathCache& cache, const std::string& model, const std::string& texture,
                             const std::string& sim) {
  // A key the section lacks is not caught here: it gives the bare names "model.", "texture." or
  // ".air", and the callers' type checks decide. model=long looks up "model.long".
  return {cache.find("model." + lf_pathValue(model)), cache.find("texture." + lf_pathValue(texture)),
          cache.find(lf_pathValue(sim) + ".air")};
}

bool lf_isFolder(const FoundPath& found) { return found.type == fs::file_type::directory; }
bool lf_isFile(const FoundPath& found) { return found.type == fs::file_type::regular; }

// The path lookups of a section: the file's own, or a cache of the section's
// when it comes alone.
class SectionLookups {
 public:
  // Binds to the cache passed with the section when there is one, so that lookups are shared
  // between sections; own_ is built in either case. Do not copy this object: the copy's cache_
  // would still refer to the original's own_.
  explicit SectionLookups(const CfgSection& section) : own_(section.folder), cache_(section.paths ? *section.paths : own_) {}
  WindowsPathCache& cache() { return cache_; }

 private:
  // Must stay declared before cache_, since members are initialized in declaration order and
  // cache_ may bind to it.
  WindowsPathCache own_;
  WindowsPathCache& cache_;
};

// The title as read, trimmed; trimmed tells whether trimming removed anything.
std::string lf_trimmedTitle(const std::string& value, bool& trimmed) {
  std::string title = gf_trim(value);
  // Trimming can only remove characters, so comparing the lengths is enough to detect a change.
  trimmed = title.size() != value.size();
  return title;
}

// The texts of a section's origin in report lines.
struct SectionTexts {
  std::string file;
  std::string folder;
  // Refers into section.lines, so the section must outlive these texts; file and folder are
  // copies.
  const std::string& header;
};

SectionTexts lf_sectionTexts(const CfgSection& section) {
  // front() needs at least one line; both public section functions return early on an empty
  // section before they get here.
  return {section.file.string(), section.folder.string(), section.lines.front()};
}

// A section whose files the file system cannot tell about (a texture name
// too long for it, for instance) is reported and skipped; the file's other
// sections go on.
void lf_addSkippedSection(const SectionTexts& texts, const fs::filesystem_error& error) {
  lf_addIncompleteSection(fmt::format("{} {} skipped: {}", texts.folder, texts.header, error.what()));
}

// The airline of an IVAO title, which as a whole reads the type code, optional
// blanks, three word characters and anything without a line end (letter case
// aside); empty when the title does not read so.
std::string lf_ivaoTitleAirline(std::string_view title, std::string_view type) {
  // With type B738 the title "B738 DLH Lufthansa" passes here, start becomes 5 and the result is
  // "DLH". "B738DLH" gives the same, with start 4. What follows the three characters is not
  // checked except for line ends, and whether the code is a real airline is left to the caller.
  if (!gf_continuesWith(title, 0, type)) return {};
  const std::size_t start = gf_skipCfgSpaces(title, type.size());
  if (title.size() - start < 3 || !std::all_of(title.begin() + static_cast<std::ptrdiff_t>(start),
                                               title.begin() + static_cast<std::ptrdiff_t>(start + 3), gf_isWordChar)) {
    return {};
  }
  if (title.find_first_of("\r\n", start + 3) != std::string_view::npos) return {};
  return std::string(title.substr(start, 3));
}

}  // namespace

// --- shared helpers ----------------------------------------------------------

bool ScannedTitles::insert(const std::string& title) {
  // Test and insertion happen under one lock, so of two file tasks that bring the same title at
  // the same moment just one gets true.
  std::lock_guard lock(mutex_);
  return titles_.insert(title).second;
}

void ScannedTitles::clear() {
  std::lock_guard lock(mutex_);
  titles_.clear();
}

std::size_t ScannedTitles::size() const {
  // The count is a snapshot: once the lock is released, a running file task may add another title.
  std::lock_guard lock(mutex_);
  return titles_.size();
}

LiveryData lf_makeLiveryData(int32_t lfolderIndex, const std::string& airline, const std::string& type, bool cargo,
                             const std::string& title, const std::string& atcId) {
  // Claims the title as a side effect, and an empty livery tells the caller that it was taken
  // already. Call this only after the other rules have accepted the section; a section rejected
  // after the claim would block its title for a later, usable one.
  if (!scannedTitles.insert(title)) return {};
  return LiveryData{airline, type, title, atcId, lfolderIndex, cargo};
}

// Valid and having a registration are two different results. "D-AIAB" is valid and sets
// registration to it; "N1,N2" is valid but leaves registration empty, as no single one can be
// chosen; "N*" is invalid. registration is overwritten in each case.
bool lf_validAtcId(std::string_view value, std::string& registration) {
  const std::vector<std::string> parts = gf_split(value, ',');
  const bool valid = std::all_of(parts.begin(), parts.end(), [](const std::string& p) {
    return !p.empty() && p != " " && p.size() <= MAX_ATC_ID_PART_CHARS && !lf_contains(p, "*");
  });
  registration = (valid && parts.size() == 1) ? parts.front() : std::string();
  return valid;
}

bool lf_isDontUseTitle(const std::string& title) {
  // An exact, case-sensitive comparison without a lock: lf_scanLiveries reads the list before it
  // starts the first file task and waits for the tasks before the scan's lists are cleared.
  return std::find(dontUseTitles.begin(), dontUseTitles.end(), title) != dontUseTitles.end();
}

// --- ordinary sections -------------------------------------------------------

namespace {

// The model, sim and texture keys of a line: the first line of each key counts.
void lf_takeFirstFileKey(const std::string& line, std::string& model, std::string& sim, std::string& texture) {
  // The pairs hold pointers, so copying them in the loop still writes to the caller's strings.
  for (auto [key, value] : {std::pair{CfgKey::model, &model}, std::pair{CfgKey::sim, &sim},
                            std::pair{CfgKey::texture, &texture}}) {
    // A key that has its value is passed over, so a second model, sim or texture line is ignored,
    // whereas a second title line refuses the section.
    if (!value->empty()) continue;
    if (std::string found = lf_keyValue(line, key); !found.empty()) {
      *value = std::move(found);
      return;
    }
  }
}

// The keys of an ordinary section as the rules read them.
struct FltsimKeys {
  std::string title, airline, parkingTypes, atcId, model, sim, texture;
  // Once set, the reading loop ends and the other fields may be only partly filled; the section
  // must yield no livery.
  bool refused = false;
};

// Reads the keys; a rule that refuses the section reports and stops.
FltsimKeys lf_readFltsimKeys(const CfgSection& section, const SectionTexts& texts) {
  FltsimKeys keys;
  // Separate flags rather than tests for an empty string: a value that trimming or tidying reduces
  // to nothing still counts as the section's one key.
  bool titleFound = false;
  bool parkingTypesFound = false;
  const std::size_t count = lf_usedLineCount(section.lines);
  for (std::size_t i = 0; i < count && !keys.refused; ++i) {
    const std::string& line = section.lines[i];
    if (std::string value = lf_keyValue(line, CfgKey::title); !value.empty()) {
      if (titleFound) {
        lf_addIncompleteSection(fmt::format("{} {} has more than one title key", texts.folder, texts.header));
        keys.refused = true;
        continue;
      }
      bool trimmed = false;
      keys.title = lf_trimmedTitle(value, trimmed);
      titleFound = true;
      if (trimmed) {
        gf_log(fmt::format("There are spaces around title: \"{}\"", value));
        gf_log(fmt::format("removed spaces around: \"{}\" -> \"{}\"", value, keys.title));
      }
      continue;
    }
    // Stays open until a code is accepted: after an invalid one the airline is still empty, so a
    // later atc_parking_codes line can supply it. Once it is set, any further line containing the
    // key's name refuses the section.
    if (keys.airline.empty()) {
      if (std::string value = lf_keyValue(line, CfgKey::atc_parking_codes); !value.empty()) {
        // Only the first entry of the list names the airline; the others are ignored.
        std::string airline = gf_splitAndTrim(value).front();
        if (airline.size() == 4 && (airline[3] == 'X' || airline[0] == 'C')) airline.resize(3);
        if (gf_isIcaoAirline(airline)) {
          keys.airline = std::move(airline);
        } else if (airline == RFO_AIRLINE) {
          keys.airline = std::move(airline);
          keys.refused = true;
        } else {
          // Reported but not refused: lf_fltsimLivery may still find an airline through the
          // registration or fall back to PVT.
          lf_addInvalidAirline(airline, texts.file, texts.header);
        }
        continue;
      }
    } else if (lf_contains(line, "atc_parking_codes")) {
      lf_addIncompleteSection(fmt::format("{} {} has more than one atc_parking_codes key", texts.folder, texts.header));
      keys.refused = true;
      continue;
    }
    if (!parkingTypesFound) {
      if (std::string value = lf_keyValue(line, CfgKey::atc_parking_types); !value.empty()) {
        gf_tidyCommaList(value);
        // Upper case lets the later search for "CARGO" match whatever the letter case in the file.
        lf_upperAscii(value);
        keys.parkingTypes = std::move(value);
        parkingTypesFound = true;
        continue;
      }
    } else if (lf_contains(line, "atc_parking_types")) {
      lf_addIncompleteSection(fmt::format("{} {} has more than one atc_parking_types key", texts.folder, texts.header));
      keys.refused = true;
      continue;
    }
    if (keys.atcId.empty()) {
      if (std::string value = lf_keyValue(line, CfgKey::atc_id); !value.empty()) {
        // Without a ';' find returns npos and substr keeps the whole value; "D-AIAB;spare" becomes
        // "D-AIAB".
        const std::string cut = value.substr(0, value.find(';'));
        std::string registration;
        if (lf_validAtcId(cut, registration)) {
          // Empty when the value lists several registrations. The next atc_id line is then read as
          // if it were the first, and not reported as a duplicate.
          keys.atcId = std::move(registration);
        } else {
          lf_addIncompleteSection(fmt::format("invalid atc_id={} in: {}", cut, keys.title));
        }
        continue;
      }
    } else if (lf_contains(line, "atc_id=")) {
      // The '=' in the searched text keeps longer key names such as atc_id_color from counting as
      // a second atc_id.
      lf_addIncompleteSection(fmt::format("{}, {}, has more than one atc_id key", texts.folder, texts.header));
      keys.refused = true;
      continue;
    }
    lf_takeFirstFileKey(line, keys.model, keys.sim, keys.texture);
  }
  return keys;
}

LiveryList lf_fltsimLivery(const CfgSection& section) {
  const SectionTexts texts = lf_sectionTexts(section);
  FltsimKeys keys = lf_readFltsimKeys(section, texts);
  // Only a report, not a rejection: the section goes on to the fallback below. It comes before the
  // refusal test, so a section refused for a duplicate key can get this line as well.
  if (keys.airline.empty()) {
    lf_addIncompleteSection(
        fmt::format("{} {} icao_airline is missing, or it has invalid info ", texts.file, texts.header));
  }
  if (keys.refused) return {};

  SectionLookups lookups(section);
  try {
    // The lookups touch the file system and can throw, for instance on an overlong name; the
    // handler then gives up this section alone.
    const SectionPaths paths = lf_sectionPaths(lookups.cache(), keys.model, keys.texture, keys.sim);
    if (!lf_isFolder(paths.modelFolder) || !lf_isFolder(paths.textureFolder) || !lf_isFile(paths.flightModel)) {
      lf_addIncompleteSection(paths.modelFolder.path.string() + " or related path does not exist: " + texts.header);
      return {};
    }
  } catch (const fs::filesystem_error& e) {
    lf_addSkippedSection(texts, e);
    return {};
  }
  if (keys.title.empty()) {
    lf_addIncompleteSection(fmt::format("{} {} misses title", texts.folder, texts.header));
    return {};
  }
  // Dropped without a report and before lf_makeLiveryData, so the title is not claimed.
  if (lf_isDontUseTitle(keys.title)) return {};
  // A generic livery stands for no particular aircraft, so it carries no registration.
  if (keys.airline == GENERIC_AIRLINE) keys.atcId.clear();

  // Fallback for a missing airline. A registration found in the database gives its record's
  // airline, whatever the size. Otherwise a heavy type is rejected, while other sizes become PVT.
  // With no registration at all, a non-heavy type also takes the one found in its title, if any.
  if (keys.airline.empty()) {
    const bool heavy = gf_getSizeClass(section.type) == SizeClass::Heavy;
    if (!keys.atcId.empty()) {
      if (const DbaseRecord* record = gf_findDbaseRecord(keys.atcId)) {
        keys.airline = record->airl;
      } else if (heavy) {
        lf_addIncompleteSection(
            fmt::format("'{}' '{}' has no airline and regcode not in dbase", texts.folder, texts.header));
        return {};
      } else {
        keys.airline = PRIVATE_AIRLINE;
      }
    } else if (heavy) {
      lf_addIncompleteSection(fmt::format("'{}' '{}' has no airline and no regcode info", texts.folder, texts.header));
      return {};
    } else {
      keys.airline = PRIVATE_AIRLINE;
      keys.atcId = gf_findRegcodeInTitle(keys.title).value_or(std::string());
    }
  }

  // A substring search over the tidied list, so "GATE,CARGO" sets the flag and an empty list
  // leaves it false.
  const bool cargo = lf_contains(keys.parkingTypes, "CARGO");
  // The last step that can reject, because it claims the title for the rest of the scan.
  LiveryData livery = lf_makeLiveryData(section.lfolderIndex, keys.airline, section.type, cargo, keys.title, keys.atcId);
  if (livery.empty()) {
    lf_addIncompleteSection(fmt::format("{} {} title '{}' already exists", texts.folder, texts.header, keys.title));
    return {};
  }
  LiveryList result;
  result.push_back(std::move(livery));
  return result;
}

}  // namespace

LiveryList lf_procesFltSimSection(const CfgSection& section) {
  if (section.lines.empty()) return {};
  try {
    return lf_fltsimLivery(section);
  } catch (const std::exception& e) {
    gf_log(fmt::format("Exception in lf_procesFltSimSection: {}, file: {}", e.what(), section.file.string()));
    // Passed on after logging, so that the caller can tell a failure from a section that merely
    // has no livery.
    throw;
  }
}

// --- IVAO sections -----------------------------------------------------------

namespace {

// Has no airline or parking types, unlike FltsimKeys: the airline comes from the title or the
// database, and the livery's cargo flag is set to false.
struct IvaoKeys {
  std::string title, atcId, model, sim, texture;
  bool refused = false;
};

IvaoKeys lf_readIvaoKeys(const CfgSection& section, const SectionTexts& texts) {
  IvaoKeys keys;
  bool titleFound = false;
  bool parkingTypesFound = false;
  const std::size_t count = lf_usedLineCount(section.lines);
  for (std::size_t i = 0; i < count && !keys.refused; ++i) {
    const std::string& line = section.lines[i];
    if (std::string value = lf_keyValue(line, CfgKey::title); !value.empty()) {
      if (titleFound) {
        lf_addIncompleteSection(texts.folder + " " + texts.header + " has more than one title key");
        keys.refused = true;
        continue;
      }
      bool trimmed = false;
      keys.title = lf_trimmedTitle(value, trimmed);
      titleFound = true;
      if (trimmed) gf_log(fmt::format("removed spaces around title '{}' --> '{}'", value, keys.title));
      continue;
    }
    if (!parkingTypesFound) {
      // The value itself is dropped; the key is tracked only so that a second one refuses the
      // section.
      if (!lf_keyValue(line, CfgKey::atc_parking_types).empty()) {
        parkingTypesFound = true;
        continue;
      }
    } else if (lf_contains(line, "atc_parking_types")) {
      lf_addIncompleteSection(texts.folder + " " + texts.header + " has more than one atc_parking_types key");
      keys.refused = true;
      continue;
    }
    if (keys.atcId.empty()) {
      if (std::string value = lf_keyValue(line, CfgKey::atc_id); !value.empty()) {
        std::string registration;
        if (lf_validAtcId(value, registration)) {
          keys.atcId = std::move(registration);
        } else {
          lf_addIncompleteSection(fmt::format("invalid atc_id={} in {}", value, keys.title));
        }
        continue;
      }
    } else if (lf_contains(line, "atc_id=")) {
      lf_addIncompleteSection(fmt::format("{}, {}, has more than one atc_id key", texts.folder, texts.header));
      keys.refused = true;
      continue;
    }
    // Reached only by lines that no test above took, which here includes atc_parking_codes lines,
    // as this reader does not evaluate them.
    lf_takeFirstFileKey(line, keys.model, keys.sim, keys.texture);
  }
  return keys;
}

// The livery of a section whose airline is decided; reports a taken title.
LiveryData lf_ivaoLivery(const CfgSection& section, const SectionTexts& texts, const std::string& airline,
                         const IvaoKeys& keys) {
  LiveryData livery = lf_makeLiveryData(section.lfolderIndex, airline, section.type, false, keys.title, keys.atcId);
  if (livery.empty()) {
    lf_addIncompleteSection(texts.folder + " " + texts.header + " title already exists: " + keys.title);
  }
  // Empty when the title was taken; the caller hands it on as "no livery".
  return livery;
}

}  // namespace

// Rejections come back as an empty livery. Apart from file system errors in the path lookups,
// exceptions go straight to the caller without a log line here.
LiveryData lf_processIvaoSection(const CfgSection& section) {
  if (section.lines.empty()) return {};
  const SectionTexts texts = lf_sectionTexts(section);
  IvaoKeys keys = lf_readIvaoKeys(section, texts);
  if (keys.refused) return {};

  SectionLookups lookups(section);
  // Holds a copy of the path, so the report after the try block does not depend on the cache's
  // references.
  std::optional<fs::path> missing;
  try {
    const SectionPaths paths = lf_sectionPaths(lookups.cache(), keys.model, keys.texture, keys.sim);
    // Checked in the order model, flight model, texture, and only the first one missing is
    // reported.
    if (!lf_isFolder(paths.modelFolder)) {
      missing = paths.modelFolder.path;
    } else if (!lf_isFile(paths.flightModel)) {
      missing = paths.flightModel.path;
    } else if (!lf_isFolder(paths.textureFolder)) {
      missing = paths.textureFolder.path;
    }
  } catch (const fs::filesystem_error& e) {
    lf_addSkippedSection(texts, e);
    return {};
  }
  if (missing) {
    lf_addIncompleteSection(missing->string() + " " + texts.header + " does not exist");
    return {};
  }
  if (keys.title.empty()) {
    lf_addIncompleteSection(texts.folder + " " + texts.header + " misses title");
    return {};
  }
  if (lf_isDontUseTitle(keys.title)) return {};

  // A code in the title settles the matter: if it is not a known airline the section is rejected,
  // even when its registration is in the database.
  if (const std::string airline = lf_ivaoTitleAirline(keys.title, section.type); !airline.empty()) {
    if (!gf_isIcaoAirline(airline)) {
      lf_addInvalidAirline(airline, texts.file, texts.header);
      return {};
    }
    if (airline == GENERIC_AIRLINE) keys.atcId.clear();
    return lf_ivaoLivery(section, texts, airline, keys);
  }
  // The title names no airline, so the registration's database record must supply it. There is no
  // PVT fallback as for ordinary sections: an unknown or absent registration ends in a report and
  // no livery.
  if (!keys.atcId.empty()) {
    if (const DbaseRecord* record = gf_findDbaseRecord(keys.atcId)) {
      return lf_ivaoLivery(section, texts, record->airl, keys);
    }
    lf_addIncompleteSection(texts.folder + " " + texts.header + " misses airlinecode in title: " + keys.title +
                            ", and regcode unknown " + keys.atcId);
    return {};
  }
  lf_addIncompleteSection(texts.folder + " " + texts.header + " misses airlinecode in title: " + keys.title +
                          ", and no regcode");
  return {};
}

}  // namespace qhv
