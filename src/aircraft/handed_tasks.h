// Work that another thread hands to the control thread, because it touches
// what the control thread owns (the stands of the park airport, the park-
// airport list). The SimClient thread hands it over; the control thread
// carries it out at its next step. A task handed with the key of a task that
// still waits replaces it, so a thread that hands the same work again and
// again never piles it up.
#pragma once

#include <cstddef>
#include <functional>
#include <string_view>

namespace qhv {

// Any thread.
void gf_handToControlThread(std::string_view key, std::function<void()> task);
// Control thread: runs every waiting task in the order they were first
// handed. An exception of one task is logged and the others still run.
void gf_runHandedTasks();
// Drops every waiting task (the run reset).
void gf_clearHandedTasks();
// The number of tasks waiting (tests).
std::size_t gf_handedTaskCount();

}  // namespace qhv
