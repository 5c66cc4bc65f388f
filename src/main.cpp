// Process entry of Quillhaven_P3D: answers --help and --version, installs
// the subsystems' implementations of the shell's run services, then runs the
// program.
#include <algorithm>
#include <cstdio>

#include "app/program_wiring.h"
#include "shell/command_line.h"
#include "shell/entry.h"

int main(int argc, char** argv) {
  using namespace qhv;
  if (const auto answer = gf_answerCommandLine({argv + std::min(argc, 1), argv + argc})) {
    std::fputs(answer->toStdout.c_str(), stdout);
    std::fputs(answer->toStderr.c_str(), stderr);
    return answer->exitCode;
  }
  gf_installProgramServices();
  return wWinMain();
}
