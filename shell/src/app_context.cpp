/*
 * Does the start-up work that precedes the event loop, and can run work on a stack of a chosen
 * size. The builder stops at the first problem: updater settings are checked before the context is
 * assembled, and the entry page is looked up last. The thread runner blocks its caller until the
 * work has ended, so its result comes back as a plain return value.
 */
#include "app_context.hpp"

#include <pthread.h>

#include <cstring>
#include <exception>

namespace tavelo {
namespace {

constexpr std::string_view entry_key = "/index.html";

void* run_work(void* work) {
  (*static_cast<const std::function<void()>*>(work))();
  return nullptr;
}

}  // namespace

std::expected<app_context, std::string> build_app_context() {
  const auto& config = fixed_config();
  if (auto valid = validate_updater_config(config.updater); !valid) return std::unexpected(valid.error());
  app_context context{.config = config, .files = packed_files(embedded_ui_table()), .grants = default_grants()};
  // Without the entry page every request would fail; a damaged build should stop here instead.
  if (!config.use_dev_server && !context.files.lookup(entry_key)) {
    return std::unexpected(std::string("the packed interface has no entry page (") + std::string(entry_key) + ")");
  }
  return context;
}

std::expected<void, std::string> run_on_sized_thread(std::size_t stack_size, const std::function<void()>& work) {
  pthread_attr_t attributes;
  if (int failed = pthread_attr_init(&attributes); failed != 0) return std::unexpected(std::strerror(failed));
  int failed = pthread_attr_setstacksize(&attributes, stack_size);
  pthread_t thread{};
  if (failed == 0) failed = pthread_create(&thread, &attributes, run_work, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attributes);
  if (failed != 0) return std::unexpected(std::strerror(failed));
  // `work` is passed by address only, so the caller's object must outlive the thread; joining here
  // ensures that.
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace tavelo
