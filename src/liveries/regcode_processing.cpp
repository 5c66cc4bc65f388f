// The registration index: in-line regcodes from the scanned liveries' ATC
// ids, then the AIG registration codes and the user's regcode files merged
// over them, with the report files InlineRegcodes.txt (clashes between
// scanned liveries) and OfflineRegcodes.txt (what the merge did); and the
// "don't use" titles that the liveries scan skips.
#include "liveries/regcode_processing.h"

#include <exception>
#include <fstream>
#include <system_error>
#include <unordered_set>

#include <fmt/format.h>

#include "foundation/data_file_decrypt.h"
#include "foundation/folder_cleanup.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "foundation/text_files.h"
#include "foundation/text_utils.h"
#include "liveries/livery_data.h"
#include "liveries/scan_reports.h"
#include "shell/status_line.h"

namespace qhv {

// Two passes over the regcode sources work through these shared lists. Before the scan,
// lf_readDontUseTitles takes the entries without registrations as titles to skip; afterwards
// lf_processInlineRegcodes and then lf_processOfflineRegcodes fill regcodeLiveries from those with
// registrations. Their order decides who wins: the in-line pass leaves a taken registration alone,
// while lf_mergeRegcodes overwrites it, so AIG codes beat ATC ids and the user's files beat both.
// The titles stored in the registration index are views from lf_findIndexedTitle and must not
// outlive the title index.
TextHashMap<std::string_view> regcodeLiveries;
std::vector<std::string_view> specialLiveries;
std::vector<std::string> dontUseTitles;
std::vector<std::string> regcodeReportLines;

namespace {

// `specialLiveries` as a set, for the random choice of every match.
std::unordered_set<std::string_view> specialTitles;

// The decrypted AIG codes are a plain copy of an encrypted data file: it is
// removed however the step that made it ends.
class DecryptedFile {
 public:
  // Created before the decryption starts, so that a half-written plain file is removed as well.
  explicit DecryptedFile(std::filesystem::path path) : path_(std::move(path)) {}
  // A copy would remove the file when it went out of scope, while the other object's user may
  // still be reading it.
  DecryptedFile(const DecryptedFile&) = delete;
  DecryptedFile& operator=(const DecryptedFile&) = delete;
  // Destructors are noexcept by default: an exception leaving this one would end the program, even
  // during ordinary scope exit.
  ~DecryptedFile() {
    try {
      gf_removeIfExists(path_);
    } catch (...) {
      // Nothing more can be done for a file that cannot be removed.
    }
  }

 private:
  std::filesystem::path path_;
};

// Callers hold a DecryptedFile for aigRegcodesXmlFile before calling this. On false they go on
// without the AIG entries.
bool lf_decryptAigRegcodes() {
  return gf_streamDecrypt(aigRegcodesEncPath, aigRegcodesXmlFile, gf_parseDataFileKey(DATA_FILE_KEY.value.get()));
}

// Appends the titles of the entries without registrations; their number.
std::size_t lf_appendDontUseTitles(std::vector<RegcodeEntry>& entries) {
  std::size_t count = 0;
  for (RegcodeEntry& entry : entries) {
    if (!entry.regs.empty()) continue;
    // The title is moved out, so the entry is of no further use; both callers drop their vector
    // right after the count is logged.
    dontUseTitles.push_back(std::move(entry.title));
    ++count;
  }
  return count;
}

void lf_logException(const std::exception& error) { gf_logWarning(fmt::format("exception: {}", error.what())); }

// Writes lines to the report file, creating its folder; false (with a
// warning) when that fails.
bool lf_writeReport(const std::vector<std::string>& lines, const std::filesystem::path& path) {
  // The error code is not looked at: a folder that could not be made shows up when
  // lf_writeLineList fails to open the file.
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  if (lf_writeLineList(lines, path)) return true;
  gf_logWarning(fmt::format("could not write {}", path.string()));
  return false;
}

}  // namespace

void lf_readDontUseTitles() {
  try {
    // Lives to the end of the try block, so the plain file is still there while gf_readAigRegcodes
    // reads it.
    const DecryptedFile decrypted(aigRegcodesXmlFile);
    if (lf_decryptAigRegcodes()) {
      std::vector<RegcodeEntry> entries;
      gf_readAigRegcodes(entries, aigRegcodesXmlFile);
      const std::size_t count = lf_appendDontUseTitles(entries);
      gf_log(fmt::format("{} don't use title{} read", count, gf_pluralS(count)));
    }
  } catch (const std::exception& error) {
    lf_logException(error);
  }
  // A try block of its own, so that an exception from the AIG codes does not keep the user's files
  // from being read.
  try {
    if (gf_countFiles(myRegcodesFolder) > 0) {
      std::vector<RegcodeEntry> entries;
      gf_readRegcodeFiles(myRegcodesFolder, entries);
      const std::size_t count = lf_appendDontUseTitles(entries);
      gf_log(fmt::format("{} don't use title{} read from files in {}", count, gf_pluralS(count),
                         myRegcodesFolder.string()));
    }
  } catch (const std::exception& error) {
    lf_logException(error);
  }
}

void lf_processInlineRegcodes() {
  std::vector<std::string> lines;
  for (const LiveryData& livery : liveriesList) {
    if (livery.atcid.empty()) continue;
    // The index needs a view that lasts, so the title is looked up in the title index; a view of
    // livery.title would dangle once liveriesList changed.
    const std::string_view title = lf_findIndexedTitle(livery.title);
    if (title.empty()) {
      lines.push_back(fmt::format("==> [{:3} {:4}] {} '{}' not available, system error, should not happen?",
                                  livery.airl, livery.type, livery.atcid, livery.title));
      continue;
    }
    const auto [entry, inserted] = regcodeLiveries.try_emplace(livery.atcid, title);
    // The same title meeting its own registration again is no clash. With N1 held by 'A', a livery
    // 'B' with N1 gives a report line and N1 stays with 'A'.
    if (!inserted && entry->second != title) {
      lines.push_back(fmt::format("{} '{}' => already in use by '{}'", livery.atcid, title, entry->second));
    }
  }
  if (lines.empty()) return;
  if (lf_writeReport(lines, inlineRegcodesFile)) {
    gf_log(fmt::format("{} in-line regcode clashes, see '{}'", lines.size(), inlineRegcodesFile.string()));
  }
}

void lf_processOfflineRegcodes() {
  // lf_mergeRegcodes only appends, so the lines of an earlier run have to go first.
  regcodeReportLines.clear();
  try {
    // Without decryptable AIG codes the user's own files still count, and
    // the report of an earlier start does not stay.
    if (const DecryptedFile decrypted(aigRegcodesXmlFile); lf_decryptAigRegcodes()) {
      regcodeReportLines.push_back(fmt::format("Processing file {}", aigRegcodesXmlFile.string()));
      std::vector<RegcodeEntry> entries;
      // On false the entries that were read are still merged; the report line only says that the
      // result may be incomplete.
      if (!gf_readAigRegcodes(entries, aigRegcodesXmlFile)) {
        regcodeReportLines.push_back(fmt::format("There were errors processing the AIG-regcode file '{}', see Log.txt",
                                                 aigRegcodesXmlFile.string()));
      }
      lf_mergeRegcodes(entries);
    } else {
      gf_setStatus(fmt::format("{}: the AIG liveries are chosen without their registration codes; {}",
                               gf_dataFileFault(aigRegcodesEncPath), DATA_FILE_REMEDY),
                   true);
    }
    if (gf_countFiles(myRegcodesFolder) > 0) {
      regcodeReportLines.push_back(fmt::format("Processing files in {}", myRegcodesFolder.string()));
      std::vector<RegcodeEntry> entries;
      if (!gf_readRegcodeFiles(myRegcodesFolder, entries)) {
        gf_setStatus(fmt::format("There were errors processing the regcode files in folder '{}', see Log.txt",
                                 myRegcodesFolder.string()),
                     true);
      }
      lf_mergeRegcodes(entries);
    }
    // Removed before writing, so that no old report remains when there is nothing to report or the
    // new one cannot be written.
    gf_removeIfExists(offlineRegcodesFile);
    if (!regcodeReportLines.empty() && lf_writeReport(regcodeReportLines, offlineRegcodesFile)) {
      gf_log(
          fmt::format("Offline regcode files processed, results can be found in '{}'", offlineRegcodesFile.string()));
    }
    if (!specialLiveries.empty()) gf_log(fmt::format("{} special liveries", specialLiveries.size()));
  } catch (const std::exception& error) {
    lf_logException(error);
  }
}

void lf_mergeRegcodes(const std::vector<RegcodeEntry>& entries) {
  std::size_t added = 0;
  std::size_t replaced = 0;
  std::size_t special = 0;
  for (const RegcodeEntry& entry : entries) {
    // These are the "don't use" entries, which lf_readDontUseTitles handles.
    if (entry.regs.empty()) continue;
    const std::string_view title = lf_findIndexedTitle(entry.title);
    // A title that is not installed is passed over without a report line, and its registrations
    // keep their present owner.
    if (title.empty()) continue;
    for (const std::string& registration : entry.regs) {
      // With N1 held by 'A', an entry 'B' for N1 and N2 adds N2 and moves N1 to 'B': added 1,
      // replaced 1. A registration that already has this title counts as neither.
      const auto [stored, inserted] = regcodeLiveries.try_emplace(registration, title);
      if (inserted) {
        ++added;
      } else if (stored->second != title) {
        regcodeReportLines.push_back(
            fmt::format("   regcode {} for '{}', instead of the same for '{}'", registration, title, stored->second));
        stored->second = title;
        ++replaced;
      }
    }
    if (entry.special) {
      // The list and the set must be filled together, since gf_isSpecialLivery asks only the set.
      // A title reserved by two entries is in the list twice and in the set once.
      specialLiveries.push_back(title);
      specialTitles.insert(title);
      ++special;
    }
  }
  std::string line = fmt::format("{} new regcode{} added", added, gf_pluralS(added));
  if (replaced > 0) line += fmt::format(", {} regcode{} replaced", replaced, gf_pluralS(replaced));
  if (special > 0) line += fmt::format(", {} regcode{} defined as special", special, gf_pluralS(special));
  regcodeReportLines.push_back(std::move(line));
}

bool lf_writeLineList(const std::vector<std::string>& lines, const std::filesystem::path& path) {
  // Binary mode keeps each '\n' a single byte on Windows too.
  std::ofstream file(path, std::ios::binary | std::ios::out | std::ios::trunc);
  if (!file.is_open()) return false;
  for (const std::string& line : lines) file << line << '\n';
  // Closed before the check because buffered text may reach the disk only now; a full disk would
  // otherwise go unnoticed.
  file.close();
  return !file.fail();
}

bool gf_isSpecialLivery(std::string_view title) { return specialTitles.contains(title); }

void gf_clearRegcodeIndex() {
  // All three hold views into the title index and are emptied together; dontUseTitles and the
  // report lines own their text and stay.
  regcodeLiveries.clear();
  specialLiveries.clear();
  specialTitles.clear();
}

}  // namespace qhv
