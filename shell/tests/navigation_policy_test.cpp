/*
 * Runs tables of addresses through `decide_navigation` and checks whether the window loads a page,
 * hands it to the system or refuses it, once for a packed build and once with the dev server on. A
 * verdict rests on the address together with where it would open and whether a person asked for
 * it. The last test covers the other way out of the app: it sends `open_url` through a real
 * dispatcher to a fake opener, so both the reply and the addresses that reached the opener can be
 * checked.
 */
#include "navigation_policy.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "link_commands.hpp"

namespace tavelo {
namespace {

// Short names keep a table row readable as address, target, gesture, verdict.
constexpr auto frame = navigation_target::frame;
constexpr auto popup = navigation_target::new_window;
constexpr auto load = navigation_verdict::load;
constexpr auto outside = navigation_verdict::open_outside;
constexpr auto refuse = navigation_verdict::refuse;

// Field order matters twice: the tables fill it by position, and `expect_verdicts` unpacks it by
// position under the shorter name `gesture`.
struct navigation_case {
  std::string_view url;
  navigation_target target;
  bool user_gesture;
  navigation_verdict verdict;
};

app_config with_dev_server(bool on) {
  auto config = fixed_config();
  config.use_dev_server = on;
  return config;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a verdict is added. The final return covers a value outside the listed ones.
std::string_view name_of(navigation_verdict verdict) {
  switch (verdict) {
    case navigation_verdict::load:
      return "load";
    case navigation_verdict::open_outside:
      return "open outside";
    case navigation_verdict::refuse:
      return "refuse";
  }
  return "?";
}

// Uses EXPECT rather than ASSERT, so a wrong row is reported and the remaining rows still run. The
// message repeats the address, target and gesture, because a failure's line number is the same for
// every row.
void expect_verdicts(const app_config& config, const std::vector<navigation_case>& cases) {
  for (const auto& [url, target, gesture, verdict] : cases) {
    auto decided = decide_navigation(config, {.url = url, .target = target, .user_gesture = gesture});
    EXPECT_EQ(decided, verdict) << url << " target " << static_cast<int>(target) << " gesture " << gesture << ": got "
                                << name_of(decided) << ", expected " << name_of(verdict);
  }
}

TEST(navigation_policy, the_window_shows_only_the_apps_own_pages) {
  expect_verdicts(with_dev_server(false), {
                                              // The app's own origin, by any route.
                                              {"tavelo://localhost/index.html", frame, false, load},
                                              {"tavelo://localhost/events/12?tab=1#top", frame, true, load},
                                              // Links a person follows leave the app for the system's handler.
                                              {"https://example.com/help", frame, true, outside},
                                              {"http://example.com/", frame, true, outside},
                                              {"mailto:support@example.com?subject=Hi", frame, true, outside},
                                              {"tel:+15550100100", frame, true, outside},
                                              {"https://example.com/terms", popup, true, outside},
                                              // A page a script sends the window to, with nobody asking, goes nowhere.
                                              {"https://example.com/", frame, false, refuse},
                                              {"tel:+15550100100", frame, false, refuse},
                                              {"https://example.com/", popup, false, refuse},
                                              // Look-alikes of the app's origin are other sites.
                                              {"tavelo://localhost.example.com/", frame, true, refuse},
                                              {"tavelo://other/", frame, true, refuse},
                                              {"tavelo://localhost:8080/", frame, false, refuse},
                                              {"tavelo://user@localhost/", frame, false, refuse},
                                              // The dev server is an ordinary web site in a packed build.
                                              {"http://localhost:3100/", frame, false, refuse},
                                              // Other schemes are never loaded nor handed out.
                                              {"file:///etc/passwd", frame, true, refuse},
                                              {"data:text/html,<p>x</p>", frame, true, refuse},
                                              {"javascript:alert(1)", frame, true, refuse},
                                              {"about:blank", frame, true, refuse},
                                              {"blob:tavelo://localhost/4b2c", frame, true, refuse},
                                              {"ftp://example.com/file", frame, true, refuse},
                                              {"x-scheme-handler:run", frame, true, refuse},
                                              {"https://", frame, true, refuse},
                                              {"", frame, true, refuse},
                                              // One window: the app's own pages do not open a second one.
                                              {"tavelo://localhost/index.html", popup, true, refuse},
                                          });
}

// The whole origin counts, port included: 3100 loads with no gesture, while 3101 is an ordinary
// site and goes outside on a gesture. With the dev server on, 3100 is one of the app's own pages,
// so its popup is refused instead of being handed to the system.
TEST(navigation_policy, development_builds_also_show_the_dev_server) {
  expect_verdicts(with_dev_server(true), {
                                             {"http://localhost:3100/", frame, false, load},
                                             {"http://localhost:3100/events?x=1", frame, true, load},
                                             {"http://localhost:3101/", frame, true, outside},
                                             {"http://localhost:3100/", popup, true, refuse},
                                             {"tavelo://localhost/index.html", frame, false, load},
                                         });
}

// Records what it was asked to open and answers with `result`.
struct recording_opener final : link_opener {
  // Kept in call order, since the test compares the whole list at its end.
  std::vector<std::string> opened;
  // A default-made expected<void, ...> holds success, so the opener reports success until a test
  // stores an error here.
  std::expected<void, std::string> result;
  // Records before replying, so an open that fails is still listed. The reply is made before this
  // returns, which `call` in the test below relies on.
  void open(const std::string& url, done_reply done) override {
    opened.push_back(url);
    done(result);
  }
};

// The opener is declared before the dispatcher and so outlives it. The handler has to reach this
// same object, because the test changes `result` after the command is registered and reads
// `opened` afterwards.
TEST(navigation_policy, open_url_hands_only_external_links_to_the_system) {
  recording_opener opener;
  // The grants are left empty, and calls from "main" are still expected to reach `open_url`.
  command_dispatcher dispatcher{command_grants{}};
  add_link_commands(dispatcher, opener);
  // Turns the callback into a return value. That works because the reply comes before `dispatch`
  // returns; the callback writes to a local that is gone after this lambda ends.
  auto call = [&](const nlohmann::json& args) {
    std::optional<command_result> answer;
    dispatcher.dispatch("main", "open_url", args, [&](command_result result) { answer = std::move(result); });
    // ASSERT macros cannot be used in a function that returns a value, so a missing reply is
    // recorded here and replaced by an error below, which keeps the empty optional from being
    // read.
    EXPECT_TRUE(answer) << "never replied";
    return answer.value_or(std::unexpected(std::string("no reply")));
  };

  // Success carries a JSON null, as opening a link has no result to give back.
  EXPECT_EQ(call({{"url", "https://example.com/help"}}), command_result(nullptr));
  EXPECT_EQ(call({{"url", "mailto:support@example.com"}}), command_result(nullptr));
  EXPECT_EQ(call({{"url", "tel:+15550100100"}}), command_result(nullptr));
  // The refusal quotes the address exactly as it was passed. The app's own page is refused here
  // too, although the window itself would load it, and "/relative/path" has no scheme to accept.
  for (std::string_view refused : {"file:///etc/passwd", "tavelo://localhost/index.html", "javascript:alert(1)",
                                   "/relative/path", "x-scheme-handler:run"}) {
    EXPECT_EQ(call({{"url", refused}}),
              command_result(std::unexpected("`open_url` opens only http, https, mailto and tel addresses, not " +
                                             std::string(refused))));
  }
  // A missing argument has its own message, distinct from the one for an address with a refused
  // scheme.
  EXPECT_EQ(call(nlohmann::json::object()),
            command_result(std::unexpected(
                std::string("invalid arguments for command `open_url`: missing required argument `url`"))));
  // From here the opener fails, and its text must come back to the caller unchanged.
  opener.result = std::unexpected(std::string("no application handles https"));
  EXPECT_EQ(call({{"url", "https://example.com/"}}),
            command_result(std::unexpected(std::string("no application handles https"))));
  // Four entries: the three accepted links and the one whose open failed. The five refused
  // addresses and the call without a `url` must have left nothing here.
  EXPECT_EQ(opener.opened, (std::vector<std::string>{"https://example.com/help", "mailto:support@example.com",
                                                     "tel:+15550100100", "https://example.com/"}));
}

}  // namespace
}  // namespace tavelo
