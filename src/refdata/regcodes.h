// Registration codes that tie an installed livery to the real aircraft that
// wear it: the AIG registration codes (decrypted by the caller to
// input/AIG-regcodes.xml) and the user's own regcode files (*.TXT in
// input/my_regcodes). The readers only read; the livery processing decides
// what the entries do.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "foundation/program_paths.h"

namespace qhv {

struct RegcodeEntry {
  std::string title;               // the livery title exactly as in aircraft.cfg
  std::vector<std::string> regs;   // empty: a "don't use" title
  bool special = false;            // reserved for its registrations
};


// Appends the entries of the AIG registration codes file to list. False when
// the file could not be loaded or a title repeated the one before it.
bool gf_readAigRegcodes(std::vector<RegcodeEntry>& list, const std::filesystem::path& xmlPath = aigRegcodesXmlFile);

// Appends the entries of every *.TXT file (any letter case) directly in
// folder, in name order, to list. Each line is "title",
// "title;registrations" or "title;registrations;#". False when a line was
// refused or reading failed.
bool gf_readRegcodeFiles(const std::filesystem::path& folder, std::vector<RegcodeEntry>& list);

}  // namespace qhv
