// A working folder for the reading of park-airport stands: the test
// database of the parking tests, the shipped airport list once per test
// program (EHAM with an archived stand file of code 1 and LFPG of code 2),
// an open log, and the settings the readers change put back afterwards.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "encrypt_stream.h"
#include "foundation/data_file_decrypt.h"
#include "foundation/log.h"
#include "foundation/parameter_catalogue.h"
#include "aircraft/park_airport_state.h"
#include "refdata/aircraft_database.h"
#include "refdata/airport_list.h"
#include "shell/run_services.h"
#include "support/idle_services.h"
#include "support/testsupport.h"

namespace qhv::test {

inline std::filesystem::path parkingFixturePath(const std::string& name) {
  return sourceDir() / "tests" / "fixtures" / "parking" / name;
}

inline const DataFileKey& parkingTestKey() {
  static const DataFileKey key =
      gf_parseDataFileKey("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
  return key;
}

// The shipped list with stand codes for EHAM (1) and LFPG (2); read once.
inline void ensureParkingAirportList() {
  if (!gf_airportList().empty()) return;
  std::string xml = readFile(sourceDir() / "data" / "airports.xml");
  for (const auto& [code, standsCode] : {std::pair{"EHAM", "1"}, std::pair{"LFPG", "2"}}) {
    const std::size_t at = xml.find(std::string("code=\"") + code + "\"");
    ASSERT_NE(at, std::string::npos) << code;
    const std::size_t stands = xml.find("stands=\"0\"", at);
    xml.replace(stands, 10, std::string("stands=\"") + standsCode + "\"");
  }
  std::filesystem::create_directories("input");
  writeFile("input/airports-parking.xml", xml);
  gf_encryptStream(parkingTestKey(), "input/airports-parking.xml", "input/airports.enc");
  std::filesystem::remove("input/airports-parking.xml");
  ASSERT_TRUE(gf_readAirports(parkingTestKey()));
}

class ParkAirportFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The park airport's work refreshes the engine's counts in the window.
    installIdleServices();
    cwd_.emplace(dir_.path());
    gf_openLogAt(dir_ / "Log.txt");
    std::filesystem::create_directories("input");
    gf_encryptStream(parkingTestKey(), parkingFixturePath("dbase-parking.xml").string(), "input/dbase.enc");
    gf_readDbase(parkingTestKey());
    ensureParkingAirportList();
    for (const char* folder : {"airports/my_thirdparty", "airports/my_ORBX", "airports/learned/stock",
                               "airports/learned/simaddon", "airports/learned/thirdparty"})
      std::filesystem::create_directories(folder);
  }

  void TearDown() override {
    gf_closeLog();
    cwd_.reset();
    gf_resetServices();
  }

  std::string log() {
    gf_flushLog();
    return readFile(dir_ / "Log.txt");
  }

  // STATE with the park airport CODE set, as the park-airport code sets it.
  static ParkAirportState parkAirportAt(const std::string& code) {
    ParkAirportState state;
    if (const Airport* airport = gf_findAirport(code)) state.currentParkAirport = *airport;
    state.currentParkAirport.code = code;
    return state;
  }

  TempDir dir_;
  std::optional<ScopedCwd> cwd_;
};

}  // namespace qhv::test
