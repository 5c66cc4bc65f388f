// The named folders and files of the working folder that the program's paths
// are built from. All are relative to the working folder; the per-user data
// folder and parameters.xml are in settings_store.h.
#pragma once

#include <filesystem>

namespace qhv {

inline const std::filesystem::path docsFolder{"docs"};
inline const std::filesystem::path manualFile = docsFolder / "Manual.pdf";
inline const std::filesystem::path inputFolder{"input"};
inline const std::filesystem::path aigRegcodesXmlFile = inputFolder / "AIG-regcodes.xml";
inline const std::filesystem::path myRegcodesFolder = inputFolder / "my_regcodes";
// Left by older versions; the migration removes it.
inline const std::filesystem::path oldAirportsXmlFile = inputFolder / "airports_p3d.xml";
inline const std::filesystem::path outputFolder{"output"};
inline const std::filesystem::path outputInfoFolder = outputFolder / "info";
inline const std::filesystem::path outputErrorsFolder = outputFolder / "errors";
inline const std::filesystem::path liveriesScannedFile = outputFolder / "LiveriesScanned.xml";
inline const std::filesystem::path airportsFolder{"airports"};
inline const std::filesystem::path learnedFolder = airportsFolder / "learned";
inline const std::filesystem::path learnedStockFolder = learnedFolder / "stock";
inline const std::filesystem::path learnedSimaddonFolder = learnedFolder / "simaddon";
inline const std::filesystem::path learnedThirdpartyFolder = learnedFolder / "thirdparty";
inline const std::filesystem::path myParkAirportsFile = airportsFolder / "my_park_airports.txt";
inline const std::filesystem::path tbloFolder{"tblo"};
inline const std::filesystem::path tbloZipFile = tbloFolder / "tblo.zip";

}  // namespace qhv
