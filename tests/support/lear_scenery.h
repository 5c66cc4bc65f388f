// For runs of the whole program with the airports scan: a user's add-on
// scenery folder holding the two real LEAR airport files, and an airport list
// (the shipped one with LEAR added) in a working folder's input, encrypted
// with the program's default data-file key.
#pragma once

#include <filesystem>
#include <string>

#include "encrypt_stream.h"
#include "foundation/data_file_decrypt.h"
#include "support/testsupport.h"

namespace qhv::test {

// root/"Addon Scenery" with "ARV187 LEAR/scenery/LEAR_ADEX_ARV187.bgl" and its
// general-aviation field LEAV beside it; returns the add-on folder.
inline std::filesystem::path gf_layLearScenery(const std::filesystem::path& root) {
  namespace fs = std::filesystem;
  const fs::path addons = root / "Addon Scenery";
  const fs::path scenery = addons / "ARV187 LEAR" / "scenery";
  fs::create_directories(scenery);
  for (const char* name : {"LEAR_ADEX_ARV187.bgl", "LEAR_ADEX_ARV187_GA.bgl"})
    fs::copy_file(sourceDir() / "tests" / "fixtures" / "scanner" / name, scenery / name,
                  fs::copy_options::overwrite_existing);
  return addons;
}

// Writes inputFolder/airports.enc: the shipped airport list and LEAR.
inline void gf_writeAirportListWithLear(const std::filesystem::path& inputFolder) {
  std::string xml = readFile(sourceDir() / "data" / "airports.xml");
  xml.insert(xml.rfind("</airports>"),
             "  <airport code=\"LEAR\" iata=\"\" lat=\"40.2547\" lon=\"-3.4182\" alt=\"2461\" stands=\"0\" "
             "name=\"Aerodromo de Argavirtual\"/>\n");
  const std::filesystem::path plain = inputFolder / "airports-with-lear.xml";
  writeFile(plain, xml);
  gf_encryptStream(gf_parseDataFileKey(defaultDataFileKeyHex), plain.string(), (inputFolder / "airports.enc").string());
  std::filesystem::remove(plain);
}

}  // namespace qhv::test
