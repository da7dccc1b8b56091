#pragma once
// The whole service: options in, a running server out.
#include "app/options.hpp"

namespace tavelo::app {

// Opens the database, migrates, seeds, serves until a stop signal. Answers the exit status.
int run_service(const options& opts);

}  // namespace tavelo::app
