#pragma once
// Everything start-up builds before the event loop exists: configuration, packed files, grants.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>

#include "app_config.hpp"
#include "command_grants.hpp"
#include "packed_files.hpp"

namespace tavelo {

struct app_context {
  const app_config& config;
  packed_files files;
  command_grants grants;
};

std::expected<app_context, std::string> build_app_context();

// Stack of the thread that builds the context: room for deep recursion in the decoders and
// JSON readers that run on it, as on the main thread of the platforms we ship on.
inline constexpr std::size_t context_thread_stack = std::size_t{8} * 1024 * 1024;

// Runs work on a new thread with the given stack size and joins it before returning; fails only
// when the thread cannot be created.
std::expected<void, std::string> run_on_sized_thread(std::size_t stack_size, const std::function<void()>& work);

}  // namespace tavelo
