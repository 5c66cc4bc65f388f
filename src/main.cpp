// Process entry of Quillhaven_P3D: installs the subsystems' services into
// the shell and runs the program.
#include "shell/entry.h"

int main() { return qhv::wWinMain(); }
