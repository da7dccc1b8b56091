#include "command_bridge.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "process_commands.hpp"
#include "window_commands.hpp"

namespace tavelo {
namespace {

// Records exit calls instead of ending the process, so the test can go on after a successful
// process_exit. restart_result starts as success, the default of std::expected<void>, until a test
// replaces it.
struct recording_process final : process_control {
  std::vector<int> exits;
  int restarts = 0;
  std::expected<void, std::string> restart_result;
  void exit(int status) override { exits.push_back(status); }
  std::expected<void, std::string> restart() override {
    ++restarts;
    return restart_result;
  }
};

struct recording_window final : window_control {
  int drags = 0;
  int toggles = 0;
  // Counts the call before failing, so a test can tell a handler that ran and failed from a
  // command that was refused.
  std::expected<void, std::string> start_dragging() override {
    ++drags;
    return std::unexpected(std::string("no button held"));
  }
  void toggle_maximize() override { ++toggles; }
};

// 32 characters, the same length new_frame_key gives.
constexpr std::string_view test_key = "0123456789abcdef0123456789abcdef";

// A message as window.__TAVELO__ sends it: signed with the page's key.
std::string signed_message(std::string_view command, const nlohmann::json& args) {
  return nlohmann::json{{"key", test_key}, {"command", command}, {"args", args}}.dump();
}

// Takes a page through a whole load, so `url` is the committed address and no load is pending.
page_state committed(std::string url) {
  page_state page;
  page.load_started();
  page.load_committed(std::move(url));
  page.load_finished();
  return page;
}

// The shipped configuration, grants and commands, with recording platform controls.
struct shipped_bridge {
  const app_config& config = fixed_config();
  command_dispatcher dispatcher{default_grants()};
  recording_process process;
  recording_window window;
  // Members are built in declaration order, so the configuration and the dispatcher must stand
  // above the bridge that is given them.
  command_bridge bridge{config, dispatcher, std::string(test_key)};

  shipped_bridge() {
    add_process_commands(dispatcher, process);
    add_window_commands(dispatcher, window);
  }

  // The callback writes to a local variable, so the reply has to arrive before receive returns; a
  // later one would reach a dead reference.
  nlohmann::json send_raw(std::string_view message, const page_state& page) {
    std::optional<std::string> reply;
    bridge.receive("main", page, message, [&](std::string text) {
      EXPECT_FALSE(reply) << "replied twice";
      reply = std::move(text);
    });
    EXPECT_TRUE(reply) << "never replied";
    // The fallback keeps a missing reply a plain test failure: "null" parses, where an empty
    // optional would throw.
    return nlohmann::json::parse(reply.value_or("null"));
  }
  nlohmann::json send(std::string_view command, const nlohmann::json& args,
                      const page_state& page = committed("tavelo://localhost/index.html")) {
    return send_raw(signed_message(command, args), page);
  }
};

nlohmann::json failure(std::string_view message) { return {{"ok", false}, {"error", message}}; }
nlohmann::json success(nlohmann::json value) { return {{"ok", true}, {"value", std::move(value)}}; }

// The near misses each differ in one part of the address: a longer host, another host, a user
// name, a port or another scheme. The empty address stands for a page without one.
TEST(command_bridge, only_the_apps_own_pages_reach_the_commands) {
  struct page_case {
    std::string_view url;
    bool local;
  };
  for (auto [url, local] :
       {page_case{"tavelo://localhost/", true}, page_case{"tavelo://localhost", true},
        page_case{"tavelo://localhost/events?x=1#a", true}, page_case{"tavelo://localhost.example.com/", false},
        page_case{"tavelo://other/", false}, page_case{"https://example.com/", false},
        page_case{"tavelo://evil@localhost/", false}, page_case{"tavelo://localhost:8080/", false},
        page_case{"http://localhost:3100/", false}, page_case{"", false}}) {
    // A new shell for each address, so the exit count belongs to this case alone.
    shipped_bridge shell;
    auto reply = shell.send("process_exit", {{"code", 3}}, committed(std::string(url)));
    EXPECT_EQ(reply.at("ok").get<bool>(), local) << url << " " << reply.dump();
    EXPECT_EQ(shell.process.exits.size(), local ? 1U : 0U) << url;
  }
}

// The view's address changes as soon as a load starts, while the old document still runs and
// can still post; only the committed document may call, and nobody while a load is pending.
TEST(command_bridge, only_the_committed_page_is_trusted) {
  struct load_case {
    std::string_view name;
    // Applied to a fresh page_state just before the command is sent; the events decide which
    // document, if any, may call.
    std::function<void(page_state&)> events;
    bool allowed;
  };
  auto own = std::string("tavelo://localhost/index.html");
  auto foreign = std::string("https://example.com/");
  for (const auto& [name, events, allowed] : std::vector<load_case>{
           {"nothing shown yet", [](page_state&) {}, false},
           {"own page committed", [&](page_state& page) { page.load_committed(own); }, true},
           {"own page, then a load to another page starts",
            [&](page_state& page) {
              page.load_committed(own);
              // From here the own page is still committed, yet it loses access until the load
              // commits or finishes.
              page.load_started();
            },
            false},
           {"own page, a load starts and fails",
            [&](page_state& page) {
              page.load_committed(own);
              page.load_started();
              // Finishing without a commit means the old document stayed, so it may call again.
              page.load_finished();
            },
            true},
           {"own page committed, still loading its resources",
            [&](page_state& page) {
              page.load_started();
              // The commit alone ends the pending state; the page need not wait for load_finished
              // before it can call.
              page.load_committed(own);
            },
            true},
           {"a foreign page committed",
            [&](page_state& page) {
              page.load_committed(own);
              page.load_started();
              page.load_committed(foreign);
              page.load_finished();
            },
            false},
       }) {
    shipped_bridge shell;
    page_state page;
    events(page);
    auto reply = shell.send("process_exit", {{"code", 0}}, page);
    EXPECT_EQ(reply.at("ok").get<bool>(), allowed) << name << " " << reply.dump();
    EXPECT_EQ(shell.process.exits.size(), allowed ? 1U : 0U) << name;
  }
}

TEST(command_bridge, shipped_commands_answer_and_refuse_as_the_page_sees_it) {
  shipped_bridge shell;
  // Null arguments are treated as none given, so the answer names the missing argument rather than
  // a wrong type.
  EXPECT_EQ(shell.send("process_exit", nullptr),
            failure("invalid arguments for command `process_exit`: missing required argument `code`"));
  EXPECT_EQ(shell.send("process_exit", {{"code", 0}}), success(nullptr));
  // 256 and -1 lie just outside both ends of the accepted range.
  EXPECT_EQ(shell.send("process_exit", {{"code", 256}}),
            failure("invalid arguments for command `process_exit`: argument `code` must be 0 to 255"));
  EXPECT_EQ(shell.send("process_exit", {{"code", -1}}),
            failure("invalid arguments for command `process_exit`: argument `code` must be 0 to 255"));
  // The two out-of-range codes never reached process_control; only the 0 did.
  EXPECT_EQ(shell.process.exits, std::vector<int>{0});

  shell.process.restart_result = std::unexpected(std::string("cannot find the running executable"));
  EXPECT_EQ(shell.send("process_restart", nullptr), failure("cannot find the running executable"));
  EXPECT_EQ(shell.send("window_toggle_maximize", nlohmann::json::object()), success(nullptr));
  EXPECT_EQ(shell.send("window_start_dragging", nlohmann::json::object()), failure("no button held"));
  EXPECT_EQ(shell.send("store_token", nlohmann::json::object()), failure("unknown command `store_token`"));
  // One restart, and two window calls made of one toggle and one drag. The failed restart and drag
  // count too, since their handlers did run.
  EXPECT_EQ((std::pair{shell.process.restarts, shell.window.toggles + shell.window.drags}), (std::pair{1, 2}));
}

TEST(command_bridge, malformed_and_unsigned_messages_are_refused) {
  shipped_bridge shell;
  auto page = committed("tavelo://localhost/");
  auto key = std::string(test_key);
  // The first two do not parse; "[]" is valid JSON but not an object.
  for (std::string_view message : {"", "not json", "[]"}) {
    EXPECT_EQ(shell.send_raw(message, page), failure("malformed command message")) << message;
  }
  // With the right key, a missing or non-text command is a malformed message, not an unsigned one.
  EXPECT_EQ(shell.send_raw(R"({"key":")" + key + R"(","args":{}})", page), failure("malformed command message"));
  EXPECT_EQ(shell.send_raw(R"({"key":")" + key + R"(","command":5})", page), failure("malformed command message"));
  // What a frame that posts to the channel directly can send: no key, or a guess.
  auto unsigned_refusal = failure("native commands are available only through window.__TAVELO__ of the app's own page");
  // These are well formed apart from the key: missing, empty, of the wrong type, and the right key
  // without its first character.
  for (const auto& message :
       std::vector<std::string>{R"({"command":"process_exit","args":{"code":0}})",
                                R"({"key":"","command":"process_exit","args":{"code":0}})",
                                R"({"key":0,"command":"process_exit","args":{"code":0}})",
                                R"({"key":")" + key.substr(1) + R"(","command":"process_exit","args":{"code":0}})"}) {
    EXPECT_EQ(shell.send_raw(message, page), unsigned_refusal) << message;
  }
  EXPECT_TRUE(shell.process.exits.empty());
}

TEST(command_bridge, each_run_signs_with_its_own_key) {
  auto first = new_frame_key();
  auto second = new_frame_key();
  EXPECT_EQ(first.size(), 32U);
  // Would fail if the key were a constant or derived from something fixed for the whole run.
  EXPECT_NE(first, second);
  command_dispatcher dispatcher{default_grants()};
  command_bridge bridge{fixed_config(), dispatcher, first};
  auto script = bridge.page_script();
  // The script must carry this bridge's key as a string constant, and the placeholder it replaces
  // must be gone.
  EXPECT_NE(script.find("const key = \"" + first + "\";"), std::string::npos);
  EXPECT_EQ(script.find("@KEY@"), std::string::npos);
}

}  // namespace
}  // namespace tavelo
