// Fuzz target: a stand file (archived, generated, handmade, learned or a
// third party's), read as the park airport's reader does: its parameters
// block and every parkpos with its uses.
#include <pugixml.hpp>

#include "foundation/user_errors.h"
#include "foundation/version.h"
#include "fuzz_support.h"
#include "parking/stand_file.h"

using namespace qhv;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pugi::xml_document document;
  if (!document.load_buffer(data, size)) return 0;
  for (const char* name : {"icao", "name", "version", "handmade", "thirdparty"}) readStringParameter(document, name);
  for (const char* name : {"altitude", "parkings", "radius"}) readIntParameter(document, name);
  for (const char* name : {"handmade", "cargo", "heli"}) readBoolParameter(document, name);
  if (const auto version = readStringParameter(document, "version")) VersionData parsed(*version);
  std::vector<Stand> stands;
  try {
    readParkpositions(document, stands);
  } catch (const UserErrorException&) {
    // A parking position that appears twice.
  }
  return 0;
}
