#include "command_bridge.hpp"

#include <gtest/gtest.h>

#include <optional>

#include "process_commands.hpp"
#include "window_commands.hpp"

namespace tavelo {
namespace {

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
  std::expected<void, std::string> start_dragging() override {
    ++drags;
    return std::unexpected(std::string("no button held"));
  }
  void toggle_maximize() override { ++toggles; }
};

// The shipped configuration, grants and commands, with recording platform controls.
struct shipped_bridge {
  const app_config& config = fixed_config();
  command_dispatcher dispatcher{default_grants()};
  recording_process process;
  recording_window window;
  command_bridge bridge{config, dispatcher};

  shipped_bridge() {
    add_process_commands(dispatcher, process);
    add_window_commands(dispatcher, window);
  }

  nlohmann::json send(std::string_view message, std::string_view page = "tavelo://localhost/index.html") {
    std::optional<std::string> reply;
    bridge.receive("main", page, message, [&](std::string text) { reply = std::move(text); });
    EXPECT_TRUE(reply) << "never replied";
    return nlohmann::json::parse(reply.value_or("null"));
  }
};

nlohmann::json failure(std::string_view message) { return {{"ok", false}, {"error", message}}; }
nlohmann::json success(nlohmann::json value) { return {{"ok", true}, {"value", std::move(value)}}; }

TEST(command_bridge, only_the_apps_own_pages_reach_the_commands) {
  struct page_case {
    std::string_view url;
    bool local;
  };
  for (auto [url, local] : {page_case{"tavelo://localhost/", true}, page_case{"tavelo://localhost", true},
                            page_case{"tavelo://localhost/events?x=1#a", true},
                            page_case{"tavelo://localhost.example.com/", false},
                            page_case{"tavelo://other/", false}, page_case{"https://example.com/", false},
                            page_case{"http://localhost:3100/", false}, page_case{"", false}}) {
    shipped_bridge shell;
    auto reply = shell.send(R"({"command":"process_exit","args":{"code":3}})", url);
    EXPECT_EQ(reply.at("ok").get<bool>(), local) << url << " " << reply.dump();
    EXPECT_EQ(shell.process.exits.size(), local ? 1U : 0U) << url;
  }
}

TEST(command_bridge, shipped_commands_answer_and_refuse_as_the_page_sees_it) {
  shipped_bridge shell;
  EXPECT_EQ(shell.send(R"({"command":"process_exit","args":null})"),
            failure("invalid arguments for command `process_exit`: missing required argument `code`"));
  EXPECT_EQ(shell.send(R"({"command":"process_exit","args":{"code":0}})"), success(nullptr));
  EXPECT_EQ(shell.send(R"({"command":"process_exit","args":{"code":256}})"),
            failure("invalid arguments for command `process_exit`: argument `code` must be 0 to 255"));
  EXPECT_EQ(shell.send(R"({"command":"process_exit","args":{"code":-1}})"),
            failure("invalid arguments for command `process_exit`: argument `code` must be 0 to 255"));
  EXPECT_EQ(shell.process.exits, std::vector<int>{0});

  shell.process.restart_result = std::unexpected(std::string("cannot find the running executable"));
  EXPECT_EQ(shell.send(R"({"command":"process_restart"})"), failure("cannot find the running executable"));
  EXPECT_EQ(shell.send(R"({"command":"window_toggle_maximize","args":{}})"), success(nullptr));
  EXPECT_EQ(shell.send(R"({"command":"window_start_dragging","args":{}})"), failure("no button held"));
  EXPECT_EQ(shell.send(R"({"command":"store_token","args":{}})"), failure("unknown command `store_token`"));
  EXPECT_EQ((std::pair{shell.process.restarts, shell.window.toggles + shell.window.drags}), (std::pair{1, 2}));
}

TEST(command_bridge, malformed_messages_are_refused) {
  shipped_bridge shell;
  for (std::string_view message : {"", "not json", "[]", R"({"args":{}})", R"({"command":5})"}) {
    EXPECT_EQ(shell.send(message), failure("malformed command message")) << message;
  }
  EXPECT_TRUE(shell.process.exits.empty());
}

TEST(command_bridge, script_defines_the_global_once) {
  auto script = bridge_script();
  EXPECT_NE(script.find("window.webkit.messageHandlers.tavelo"), std::string_view::npos);
  EXPECT_NE(script.find("\"__TAVELO__\""), std::string_view::npos);
  EXPECT_NE(script.find("invoke"), std::string_view::npos);
}

}  // namespace
}  // namespace tavelo
