// The program's wiring: the subsystems' implementations of the shell's run
// services (start-up work, feed, engine, simulator link, liveries) and the
// SimConnect calls on the program's one connection, installed once before
// the program runs. The process entry calls it; a test checks that nothing is
// left at its default.
#pragma once

namespace qhv {

void gf_installProgramServices();

}  // namespace qhv
