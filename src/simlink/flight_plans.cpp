// The AI flight plans: their folder, their file names and their AceXML text.
#include "simlink/flight_plans.h"

#include <array>
#include <fstream>
#include <optional>
#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "foundation/log.h"
#include "foundation/settings_store.h"

namespace qhv {

namespace fs = std::filesystem;

namespace {

// Indexed by the value of SizeClass.
constexpr std::array<std::string_view, sizeClassCount> flightRulesBySizeClass{
    "VFR",  // Light
    "IFR",  // Buzjets
    "IFR",  // Large
    "IFR",  // Heavy
    "VFR",  // HighPerf
    "VFR",  // Rotorcraft
};

// text as XML character data (&, < and > escaped).
std::string lf_xmlText(std::string_view text) {
  // The copy supplies the terminating NUL that a string_view need not have; text behind an
  // embedded NUL is cut off. format_raw keeps indentation and line breaks out of the result.
  pugi::xml_document document;
  document.append_child(pugi::node_pcdata).set_value(std::string(text).c_str());
  std::ostringstream out;
  document.print(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

void lf_makeFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  // Success is judged by what is there, not by ec, so a folder that already exists passes.
  // symlink_status below does not follow links, so a link whose target is missing counts as an
  // existing path.
  if (fs::is_directory(folder)) return;
  if (fs::exists(fs::symlink_status(folder)))
    throw fs::filesystem_error("flight plan folder: the path exists but is not a folder", folder,
                               std::make_error_code(std::errc::file_exists));
  throw fs::filesystem_error("flight plan folder: cannot create", folder,
                             ec ? ec : std::make_error_code(std::errc::io_error));
}

// path with "..", "." and symbolic links resolved, when it names a file
// directly inside the flight plan folder; nothing otherwise.
std::optional<fs::path> lf_fileInFlightPlanFolder(const fs::path& path) {
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(gf_flightPlanFolder(), ec);
  if (ec) return std::nullopt;
  // The path is made absolute first because weakly_canonical can leave a relative path relative,
  // which would never equal the folder. The plan need not exist yet. With the folder D, D/12.pln
  // passes, while D/sub/12.pln has the parent D/sub and is refused, as is D/../12.pln.
  const fs::path file = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec || !file.has_filename() || file.parent_path() != folder) return std::nullopt;
  return file;
}

}  // namespace

fs::path gf_flightPlanFolder() {
  std::error_code ec;
  const fs::path folder = gf_dataFolder() / FLIGHT_PLAN_FOLDER_NAME;
  const fs::path absolute = fs::absolute(folder, ec);
  return ec ? folder : absolute;
}

void gf_createFlightPlanFolder() {
  const fs::path folder = gf_flightPlanFolder();
  // The data folder gets a call of its own so that an error about it names that folder.
  lf_makeFolder(folder.parent_path());
  lf_makeFolder(folder);
}

fs::path gf_flightPlanPath(int32_t objectId) { return fmt::format("{}.pln", objectId); }

// at() throws std::out_of_range for a value outside the table, where [] would read past its end.
std::string_view gf_flightRules(SizeClass aircraftClass) { return flightRulesBySizeClass.at(static_cast<std::size_t>(aircraftClass)); }

std::string gf_flightPlanText(const AircraftData& aircraft) {
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<SimBase.Document Type=\"AceXML\" version=\"4,3\">\"\n"
      "<FlightPlan.FlightPlan>\n"
      "<FPType>{}</FPType>\n"
      "<DepartureID>{}</DepartureID>\n"
      "<DestinationID>{}</DestinationID>\n"
      "</FlightPlan.FlightPlan>\n"
      "</SimBase.Document>\n",
      gf_flightRules(aircraft.sizeClass), lf_xmlText(aircraft.origin), lf_xmlText(aircraft.destination));
}

bool gf_writeFlightPlan(const fs::path& path, const AircraftData& aircraft) {
  const std::optional<fs::path> file = lf_fileInFlightPlanFolder(path);
  if (!file) {
    gf_logWarning(fmt::format("flight plan {} is not a file of {}, not written", path.string(),
                              gf_flightPlanFolder().string()));
    return false;
  }
  // Opens the resolved path that was checked, not the caller's. Binary mode keeps Windows from
  // turning LF into CR LF.
  std::ofstream out(*file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << gf_flightPlanText(aircraft);
  // Buffered text may be written only here, so the result is read after close, which sets failbit
  // when the last flush fails.
  out.close();
  return !out.fail();
}

void gf_removeFlightPlanFolder() {
  std::error_code ec;
  fs::remove_all(gf_flightPlanFolder(), ec);
  if (ec) gf_log(fmt::format("gf_removeFlightPlanFolder: {}", ec.message()));
}

}  // namespace qhv
