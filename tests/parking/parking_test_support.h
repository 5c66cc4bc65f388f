// Helpers of the static-parking tests: the parking test database read into
// the process-wide tables, and small stands and aircraft.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "encrypt_stream.h"
#include "foundation/data_file_decrypt.h"
#include "foundation/time_texts.h"
#include "aircraft/stand_records.h"
#include "refdata/aircraft_database.h"
#include "support/testsupport.h"

namespace qhv::test {

// Reads tests/fixtures/parking/dbase-parking.xml as the aircraft database.
inline void loadParkingDbase() {
  static const DataFileKey key = gf_parseDataFileKey("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
  // Declared before the folder change because locals are destroyed in reverse order: the change of
  // folder ends before the temporary folder does.
  TempDir dir;
  ScopedCwd cwd(dir.path());
  std::filesystem::create_directories("input");
  gf_encryptStream(key, (sourceDir() / "tests" / "fixtures" / "parking" / "dbase-parking.xml").string(), "input/dbase.enc");
  // Finds input/dbase.enc through the working folder, so it has to run while cwd is in force.
  gf_readDbase(key);
}

// Slots are half hours counted from midnight, so at(2, 20) is weekday 2 at 10:00.
inline WeekTime at(int32_t weekday, int32_t slot) { return {weekday, slot}; }

// Call signs and the real flag keep StandOption's defaults; a test that needs them sets them on
// the result, as addStand of the static parking fixture does.
inline StandOption makeUse(std::string registration, int32_t weekday, const std::string& hours, int32_t number,
                           int32_t source = OPTION_SOURCE_BASE, std::string airline = "KLM", std::string type = "B738") {
  StandOption option;
  option.registration = std::move(registration);
  option.airline = std::move(airline);
  option.type = std::move(type);
  option.weekday = weekday;
  option.slots = gf_hours2bitset(hours);
  option.number = number;
  option.source = source;
  return option;
}

}  // namespace qhv::test
