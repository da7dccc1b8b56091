// Process entry: build the fixed context on its own thread, then run the GTK application.
// Every start-up failure is one line on standard error and status 101.

#include <gtk/gtk.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <optional>
#include <string_view>

#include "app_context.hpp"
#include "build_settings.hpp"
#include "shell_app.hpp"
#include "startup_marks.hpp"

namespace {

constexpr int startup_failure_status = 101;

// GTK draws only the window frame and the corner buttons; the page is rendered by WebKit in
// software. GTK's cairo renderer skips a GL context and its buffers: about 75 MiB less memory
// and a faster first frame (bench/shell). A value the user set for GTK still wins.
constexpr const char* gtk_renderer = "cairo";

int fail(const char* what, const std::string& why) {
  std::fprintf(stderr, "%s: %s\n", what, why.c_str());
  return startup_failure_status;
}

// Release builds read no arguments; test builds accept exactly the automation switch.
tavelo::linux_shell::run_options read_options([[maybe_unused]] int argc, [[maybe_unused]] char** argv) {
  tavelo::linux_shell::run_options options;
  if constexpr (tavelo::build_settings::automation) {
    for (int i = 1; i < argc; ++i) {
      if (std::string_view(argv[i]) == "--automation") options.automation = true;
    }
  }
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  tavelo::linux_shell::startup_mark("main");
  auto options = read_options(argc, argv);

  std::optional<std::expected<tavelo::app_context, std::string>> built;
  auto started = tavelo::run_on_sized_thread(tavelo::context_thread_stack, [&built] {
    try {
      built.emplace(tavelo::build_app_context());
    } catch (const std::exception& error) {
      built.emplace(std::unexpected(std::string(error.what())));
    }
  });
  if (!started) return fail("failed to create a thread with an 8 MiB stack", started.error());
  if (!built || !*built) return fail("the generated context failed during creation", built ? built->error() : "");
  const auto& context = **built;
  tavelo::linux_shell::startup_mark("context-built");

  g_setenv("GSK_RENDERER", gtk_renderer, FALSE);
  // The window class the desktop entry's StartupWMClass names.
  g_set_prgname(context.config.identifier.c_str());
  if (!gtk_init_check()) return fail("error while running the application", "cannot open a display");
  tavelo::linux_shell::startup_mark("gtk-ready");
  std::expected<int, std::string> status;
  std::optional<std::string> relaunch_path;
  {
    tavelo::linux_shell::shell_app app(context, options);
    status = app.run();
    relaunch_path = app.relaunch_path();
  }
  if (!status) return fail("error while running the application", status.error());
  // The application, its window and its web processes are gone before the new copy starts.
  if (relaunch_path)
    return fail("error while restarting the application", tavelo::linux_shell::relaunch(*relaunch_path));
  return *status;
}
