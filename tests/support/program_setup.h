// A complete installation for runs of the program in tests: a working folder
// with docs, the shipped data files and a SimConnect.cfg naming a port that
// no simulator serves, a per-user folder with the registry
// file and parameters.xml, and a simulator folder with one aircraft of
// installed liveries that lfolder0 names.
#pragma once

#include <filesystem>
#include <map>
#include <string>

namespace qhv::test {

struct ProgramSetup {
  std::filesystem::path work;       // the working folder
  std::filesystem::path config;     // XDG_CONFIG_HOME
  std::filesystem::path simulator;  // the simulator's install folder
  // The environment for ProgramRun: headless, with its own folders and lock.
  std::map<std::string, std::string> environment() const;
};

// Builds the installation below root; extraParameters are added to
// parameters.xml (name -> value).
ProgramSetup gf_makeProgramSetup(const std::filesystem::path& root,
                                 const std::map<std::string, std::string>& extraParameters = {});

}  // namespace qhv::test
