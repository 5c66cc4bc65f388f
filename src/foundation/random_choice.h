// The program's random choices: a random index, a shuffle and a random
// variation of a value, all drawn from `randomEngine`, one Mersenne twister
// per thread seeded once from the system's random device (runs are not
// repeatable). The index and the shuffle follow the RANDOM setting; the
// variation always varies.
#pragma once

#include <cstddef>
#include <random>
#include <span>
#include <string>

namespace qhv {

// The calling thread's engine, created and seeded on the thread's first use.
inline thread_local std::mt19937 randomEngine{std::random_device{}()};

// A random index below count; 0 when RANDOM is off or count is below 2.
std::size_t gf_randomIndex(std::size_t count);

// Shuffles texts in place when RANDOM is on and there are at least two.
void gf_shuffle(std::span<std::string> texts);

// value moved up or down (even chance) by percent of itself; value itself
// when percent is 0 or negative.
double gf_randomVariation(double value, double percent);

}  // namespace qhv
