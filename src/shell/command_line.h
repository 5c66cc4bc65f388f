// The program's command line: it takes no options but the two every Linux
// program answers, --help (a short usage) and --version; any other argument
// is refused with the usage.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qhv {

struct CommandLineAnswer {
  int exitCode = 0;
  std::string toStdout;
  std::string toStderr;
};

// Nothing when the program is to start (no arguments); otherwise what to
// print and the exit status to end with.
std::optional<CommandLineAnswer> gf_answerCommandLine(const std::vector<std::string>& arguments);

}  // namespace qhv
