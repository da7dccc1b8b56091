#pragma once
// When a limited caller may try again, said the way a person would read it in a refusal.
#include <cstdint>
#include <string>

namespace tavelo {

// "try again in 40 seconds", "try again in 1 minute", "try again in 12 minutes": whole units,
// rounded up, so that trying at the time said always works.
std::string try_again_in(std::int64_t wait_ms);

}  // namespace tavelo
