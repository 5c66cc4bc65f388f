// The airports to be learned offline: after a scan, copies of the generated
// stand files of thirdparty airports go to tblo and are packed into
// tblo/tblo.zip, which the user mails to the maker. The copies are removed
// only once the archive has been written and read back whole.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qhv {

// The stems of the regular files directly in airports/my_thirdparty whose
// extension is ".XML" in any letter case and whose stem has four
// characters, in name order; none when the folder is missing.
std::vector<std::string> gf_listMyThirdpartyFiles();

// The whole content of the file at PATH; none when it cannot be read.
std::optional<std::string> readFileBytes(const std::filesystem::path& path);

// Packs every regular file directly in tblo into ZIP_PATH (an old one
// removed first), logging each step with "[zip] ". True when every file was
// added, at least one, and the archive, read back, holds exactly those files
// with their bytes. added gets the number of files packed.
bool gf_zipFolder(const std::filesystem::path& zipPath, int32_t& added);

// The result of collecting tblo.
struct TbloResult {
  int32_t copied = 0;  // generated files copied to tblo
  int32_t zipped = 0;  // of them packed into tblo.zip
  bool ready = false;  // tblo.zip was made and read back
};

// For each stem of a generated thirdparty file that IS_KNOWN_AIRPORT
// accepts: copies it to tblo and, when the airport is also linked (its
// archived file has fewer stands), removes it from airports/my_thirdparty.
// Then zips tblo and, when that succeeded, removes the copies.
TbloResult gf_collectTblo(const std::vector<std::string>& stems,
                          const std::function<bool(std::string_view icao)>& isKnownAirport);

}  // namespace qhv
