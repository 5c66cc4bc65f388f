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

// TEXT as XML character data (&, < and > escaped).
std::string lf_xmlText(std::string_view TEXT) {
  pugi::xml_document document;
  document.append_child(pugi::node_pcdata).set_value(std::string(TEXT).c_str());
  std::ostringstream out;
  document.print(out, "", pugi::format_raw | pugi::format_no_declaration);
  return out.str();
}

void lf_makeFolder(const fs::path& FOLDER) {
  std::error_code ec;
  fs::create_directories(FOLDER, ec);
  if (fs::is_directory(FOLDER)) return;
  if (fs::exists(fs::symlink_status(FOLDER)))
    throw fs::filesystem_error("flight plan folder: the path exists but is not a folder", FOLDER,
                               std::make_error_code(std::errc::file_exists));
  throw fs::filesystem_error("flight plan folder: cannot create", FOLDER,
                             ec ? ec : std::make_error_code(std::errc::io_error));
}

// PATH with "..", "." and symbolic links resolved, when it names a file
// directly inside the flight plan folder; nothing otherwise.
std::optional<fs::path> lf_fileInFlightPlanFolder(const fs::path& PATH) {
  std::error_code ec;
  const fs::path folder = fs::weakly_canonical(gf_flightPlanFolder(), ec);
  if (ec) return std::nullopt;
  const fs::path file = fs::weakly_canonical(fs::absolute(PATH, ec), ec);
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
  lf_makeFolder(folder.parent_path());
  lf_makeFolder(folder);
}

fs::path gf_flightPlanPath(int32_t OBJECT_ID) { return fmt::format("{}.pln", OBJECT_ID); }

std::string_view gf_flightRules(SizeClass CLASS) { return flightRulesBySizeClass.at(static_cast<std::size_t>(CLASS)); }

std::string gf_flightPlanText(const AircraftData& AIRCRAFT) {
  return fmt::format(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<SimBase.Document Type=\"AceXML\" version=\"4,3\">\"\n"
      "<FlightPlan.FlightPlan>\n"
      "<FPType>{}</FPType>\n"
      "<DepartureID>{}</DepartureID>\n"
      "<DestinationID>{}</DestinationID>\n"
      "</FlightPlan.FlightPlan>\n"
      "</SimBase.Document>\n",
      gf_flightRules(AIRCRAFT.sizeClass), lf_xmlText(AIRCRAFT.origin), lf_xmlText(AIRCRAFT.destination));
}

bool gf_writeFlightPlan(const fs::path& PATH, const AircraftData& AIRCRAFT) {
  const std::optional<fs::path> file = lf_fileInFlightPlanFolder(PATH);
  if (!file) {
    gf_logWarning(fmt::format("flight plan {} is not a file of {}, not written", PATH.string(),
                              gf_flightPlanFolder().string()));
    return false;
  }
  std::ofstream out(*file, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  out << gf_flightPlanText(AIRCRAFT);
  out.close();
  return !out.fail();
}

void gf_removeFlightPlanFolder() {
  std::error_code ec;
  fs::remove_all(gf_flightPlanFolder(), ec);
  if (ec) gf_log(fmt::format("gf_removeFlightPlanFolder: {}", ec.message()));
}

}  // namespace qhv
