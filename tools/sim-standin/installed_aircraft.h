// The aircraft installed in the stand-in's installation folder: every title
// of a [fltsim.N] section of the aircraft.cfg files below <install>/SimObjects,
// with the model data of its file (ATC model, static CG height and pitch, and
// whether the [General] category makes it a helicopter).
// Files may be UTF-8 (with or without BOM) or UTF-16 (LE or BE, with or
// without BOM); folder and file names are matched without regard to case.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qhv::simstandin {

inline constexpr double DEFAULT_STATIC_CG_HEIGHT_FT = 8.0;
inline constexpr double DEFAULT_STATIC_PITCH_DEG = 0.5;

struct InstalledModel {
  std::string title;
  std::string atcModel;
  double staticCgHeightFt = DEFAULT_STATIC_CG_HEIGHT_FT;
  double staticPitchDeg = DEFAULT_STATIC_PITCH_DEG;
  // "category=Rotorcraft" (or "Helicopter"): created as a helicopter.
  bool rotorcraft = false;
  std::filesystem::path file;
};

class InstalledAircraft {
 public:
  // Scans <install>/SimObjects; a missing folder gives an empty list.
  static InstalledAircraft scan(const std::filesystem::path& install);

  // The models of one aircraft.cfg text (already read from file).
  static std::vector<InstalledModel> parseAircraftCfg(std::string_view bytes, const std::filesystem::path& file);

  void add(InstalledModel model);
  // Matched without regard to ASCII case; null when not installed.
  const InstalledModel* find(std::string_view title) const;
  std::size_t size() const { return models_.size(); }

 private:
  std::vector<InstalledModel> models_;
  std::unordered_map<std::string, std::size_t> byTitle_;
};

// The bytes of a text file as UTF-8: BOMs removed, UTF-16 converted.
std::string gf_textAsUtf8(std::string_view bytes);

}  // namespace qhv::simstandin
