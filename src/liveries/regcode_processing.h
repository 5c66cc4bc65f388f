// The registration index of the livery matching: the registrations that the
// scanned liveries carry themselves (their ATC ids, "in-line"), then those of
// the AIG registration codes and of the user's regcode files ("offline"),
// each later source overriding an earlier one. Also the liveries reserved for
// their own registrations ("special") and the "don't use" titles that the
// liveries scan skips. Built on the control thread during the liveries
// start-up; read without locks afterwards.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "liveries/livery_indexes.h"
#include "refdata/regcodes.h"

namespace qhv {

// Registration -> title view into `airlineIndex`.
extern TextHashMap<std::string_view> regcodeLiveries;
// Titles reserved for their registrations; the random choice avoids them.
// Filled only by lf_mergeRegcodes, which keeps the lookup below in step.
extern std::vector<std::string_view> specialLiveries;
// Titles the liveries scan must skip; filled before the scan, emptied after.
extern std::vector<std::string> dontUseTitles;
// The lines of OfflineRegcodes.txt of the last offline processing.
extern std::vector<std::string> regcodeReportLines;

inline const std::filesystem::path aigRegcodesEncPath{"input/AIG-regcodes.enc"};
// InlineRegcodes.txt is `inlineRegcodesFile` of the scan reports.
inline const std::filesystem::path offlineRegcodesFile{"output/info/OfflineRegcodes.txt"};

// Appends the titles of every regcode entry without registrations, from the
// AIG codes and the user's files, to `dontUseTitles`.
void lf_readDontUseTitles();

// Enters the ATC id of every livery of `liveriesList` into `regcodeLiveries`
// (the first livery keeps a registration); clashes go to InlineRegcodes.txt.
void lf_processInlineRegcodes();

// Merges the AIG codes, then the user's files, into `regcodeLiveries` and
// writes OfflineRegcodes.txt. Without a decryptable AIG-regcodes.enc the
// user's files are merged alone, and the status line says which file is
// missing or damaged and how it comes back.
void lf_processOfflineRegcodes();

// Merges entries in order: a registration goes to the entry's title when that
// title is installed; special entries reserve their title. Adds the report
// lines of replaced registrations and a closing count line.
void lf_mergeRegcodes(const std::vector<RegcodeEntry>& entries);

// Writes each text followed by a line feed to path (created or truncated),
// bytes unchanged. False when the file cannot be opened or written.
bool lf_writeLineList(const std::vector<std::string>& lines, const std::filesystem::path& path);

// Whether title is one of `specialLiveries` (a hash lookup).
bool gf_isSpecialLivery(std::string_view title);

// Empties the registration index and the special liveries (part of the
// emptying of the livery indexes).
void gf_clearRegcodeIndex();

}  // namespace qhv
