/*
 * Builds a complete on-disk installation below one root and describes the environment that makes a
 * child process use it. gf_makeProgramSetup first fixes the three folders, then fills them with
 * the aircraft, the connection file, the registry file and the parameters. environment() derives
 * its values from the same config folder, so the files and the variables agree.
 */
#include "support/program_setup.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

#include <fmt/format.h>

#include "support/testsupport.h"

namespace qhv::test {

namespace fs = std::filesystem;

// ProgramRun removes a variable whose value is empty, so DISPLAY is unset. The runtime folder is
// config's parent, the root itself, so runs with different roots don't share it.
std::map<std::string, std::string> ProgramSetup::environment() const {
  return {{"DISPLAY", ""}, {"XDG_CONFIG_HOME", config.string()}, {"XDG_RUNTIME_DIR", config.parent_path().string()}};
}

ProgramSetup gf_makeProgramSetup(const fs::path& root, const std::map<std::string, std::string>& extraParameters) {
  ProgramSetup setup{root / "work", root / "config", root / "Prepar3D v5"};
  fs::create_directories(setup.work / "docs");
  // Copying throws if a target file already exists, so each call needs a fresh root.
  fs::copy(sourceDir() / "input", setup.work / "input", fs::copy_options::recursive);

  const fs::path aircraft = setup.simulator / "SimObjects" / "Airplanes" / "QHV_A320";
  fs::create_directories(aircraft / "model");
  // The folder suffix matches the texture= entry in aircraft.cfg: texture=AAL selects texture.AAL.
  fs::create_directories(aircraft / "texture.AAL");
  fs::create_directories(aircraft / "texture.DAL");
  writeFile(aircraft / "air.air", "");
  writeFile(aircraft / "aircraft.cfg",
            "[General]\natc_model=A320\n\n"
            "[fltsim.0]\ntitle=QHV Airbus A320 American Airlines\nsim=air\nmodel=\ntexture=AAL\n"
            "atc_parking_codes=AAL\natc_id=N101AA\n\n"
            "[fltsim.1]\ntitle=QHV Airbus A320 Delta Air Lines\nsim=air\nmodel=\ntexture=DAL\n"
            "atc_parking_codes=DAL\natc_id=N301DN\n\n");

  // A simulator endpoint that nothing serves: the program waits for its
  // simulator whatever else runs on this machine (a stand-in on the default
  // port, for one).
  writeFile(setup.work / "SimConnect.cfg",
            fmt::format("[SimConnect]\nProtocol=IPv4\nAddress=127.0.0.1\nPort={}\n", freeTcpPort()));
  writeFile(setup.config / "registry.ini",
            fmt::format("[HKLM\\SOFTWARE\\Lockheed Martin\\Prepar3D v5]\nSetupPath={}/\n", setup.simulator.string()));
  std::map<std::string, std::string> parameters{{"lfolder0", (setup.simulator / "SimObjects" / "Airplanes").string()},
                                                {"SCAN_AIRPORTS", "false"}};
  // Assignment replaces a default: SCAN_AIRPORTS given as "true" yields one element, not two.
  for (const auto& [name, value] : extraParameters) parameters[name] = value;
  std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<parameters>\n";
  for (const auto& [name, value] : parameters)
    xml += fmt::format("  <parameter name=\"{}\" value=\"{}\" />\n", name, value);
  writeFile(setup.config / "Quillhaven_P3D" / "parameters.xml", xml + "</parameters>\n");
  return setup;
}

}  // namespace qhv::test
