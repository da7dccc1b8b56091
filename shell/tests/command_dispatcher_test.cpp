/*
 * Tests the dispatcher on its own, with small commands in place of the shell's. dispatcher_fixture
 * registers the commands and notes each handler that runs; its call method sends one command and
 * returns the single reply. A parameterized suite covers refusals, where the exact message matters
 * and no handler may have run. The plain tests cover accepted calls, a reply that comes after
 * dispatch has returned, and a name registered twice.
 */
#include "command_dispatcher.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace tavelo {
namespace {

// A dispatcher with one granted command taking `key` (text) and an optional `count` (integer),
// one ungranted command, and one own command; it records which handlers ran.
struct dispatcher_fixture {
  // make_grants is static because it runs here, while the fixture is still being built and `ran`
  // does not exist yet.
  command_dispatcher dispatcher{make_grants()};
  std::vector<std::string> ran;

  // The handlers capture `this`, so a fixture must stay where it was built; a copy's handlers
  // would write to the original.
  dispatcher_fixture() {
    dispatcher.add_sync(
        "lookup",
        {{.name = "key", .kind = arg_kind::text}, {.name = "count", .kind = arg_kind::integer, .required = false}},
        command_scope::granted, [this](const command_args& args) -> command_result {
          ran.push_back("lookup");
          // -1 marks an absent count, so the result shows whether the optional argument arrived:
          // "a:3" with it, "a:-1" without.
          return args.text("key") + ":" + std::to_string(args.has("count") ? args.integer("count") : -1);
        });
    dispatcher.add_sync("secret", {}, command_scope::granted, [this](const command_args&) -> command_result {
      ran.push_back("secret");
      return nullptr;
    });
    // Has no entry in make_grants on purpose: the scope alone must let it through.
    dispatcher.add_sync("own", {{.name = "flag", .kind = arg_kind::boolean}}, command_scope::own,
                        [this](const command_args& args) -> command_result {
                          ran.push_back("own");
                          return args.boolean("flag");
                        });
  }

  static command_grants make_grants() {
    command_grants grants;
    grants.allow("main", "lookup");
    // Granted to another window, so a call from "main" is refused for lack of a grant and not
    // because the command is unknown.
    grants.allow("other", "secret");
    return grants;
  }

  // Works only for handlers that reply before dispatch returns, since the callback refers to a
  // local variable. A handler that replies later has its own test below.
  command_result call(std::string_view window, std::string_view command, const nlohmann::json& args) {
    std::optional<command_result> answer;
    dispatcher.dispatch(window, command, args, [&](command_result result) {
      EXPECT_FALSE(answer) << "replied twice";
      answer = std::move(result);
    });
    EXPECT_TRUE(answer) << "never replied";
    // Gives the caller an error result to compare when no reply came, instead of throwing on the
    // empty optional.
    return answer.value_or(std::unexpected(std::string("no reply")));
  }
};

struct refusal_case {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores.
  std::string name;
  std::string window;
  std::string command;
  nlohmann::json args;
  std::string message;
};

class dispatcher_refusals : public testing::TestWithParam<refusal_case> {};

TEST_P(dispatcher_refusals, refuses_before_any_handler_runs) {
  dispatcher_fixture fixture;
  const auto& c = GetParam();
  auto result = fixture.call(c.window, c.command, c.args);
  // Has to stop the test, because the next line reads error(), which requires a refusal. The dump
  // is evaluated only when a value came back by mistake.
  ASSERT_FALSE(result) << result->dump();
  EXPECT_EQ(result.error(), c.message);
  // Shows that grants and arguments are checked before the handler, not inside it.
  EXPECT_TRUE(fixture.ran.empty());
}

// The cases go from an unknown name over missing grants to bad arguments. A null `key` counts as
// missing, while an optional argument that is present must still have the right type. The last
// case shows that an own command skips the grant but not the argument check.
INSTANTIATE_TEST_SUITE_P(
    cases, dispatcher_refusals,
    testing::Values(
        refusal_case{"unknown_command", "main", "nope", nullptr, "unknown command `nope`"},
        refusal_case{"granted_to_another_window_only", "main", "secret", nullptr,
                     "command `secret` is not allowed for window `main`"},
        refusal_case{
            "unknown_window", "popup", "lookup", {{"key", "a"}}, "command `lookup` is not allowed for window `popup`"},
        refusal_case{"missing_argument", "main", "lookup", nlohmann::json::object(),
                     "invalid arguments for command `lookup`: missing required argument `key`"},
        refusal_case{"no_arguments_at_all", "main", "lookup", nullptr,
                     "invalid arguments for command `lookup`: missing required argument `key`"},
        refusal_case{"null_counts_as_missing",
                     "main",
                     "lookup",
                     {{"key", nullptr}},
                     "invalid arguments for command `lookup`: missing required argument `key`"},
        refusal_case{"mistyped_text",
                     "main",
                     "lookup",
                     {{"key", 5}},
                     "invalid arguments for command `lookup`: argument `key` must be a string, got number"},
        refusal_case{"mistyped_optional",
                     "main",
                     "lookup",
                     {{"key", "a"}, {"count", "2"}},
                     "invalid arguments for command `lookup`: argument `count` must be an integer, got string"},
        refusal_case{"fraction_is_not_an_integer",
                     "main",
                     "lookup",
                     {{"key", "a"}, {"count", 1.5}},
                     "invalid arguments for command `lookup`: argument `count` must be an integer, got number"},
        refusal_case{"arguments_not_an_object", "main", "lookup", nlohmann::json::array({"a"}),
                     "invalid arguments for command `lookup`: expected an object of named arguments, got array"},
        refusal_case{"own_command_mistyped",
                     "main",
                     "own",
                     {{"flag", "yes"}},
                     "invalid arguments for command `own`: argument `flag` must be a boolean, got string"}),
    [](const auto& info) { return info.param.name; });

TEST(dispatcher, passes_checked_arguments_and_the_handler_value) {
  dispatcher_fixture fixture;
  // `extra` is not declared by the command, and the call succeeds all the same.
  EXPECT_EQ(fixture.call("main", "lookup", {{"key", "a"}, {"count", 3}, {"extra", true}}), nlohmann::json("a:3"));
  // An empty string is a given argument, unlike null, so the handler runs and returns an empty key
  // with the -1 for no count.
  EXPECT_EQ(fixture.call("main", "lookup", {{"key", ""}}), nlohmann::json(":-1"));
  // The program's own commands need no grant entry.
  EXPECT_EQ(fixture.call("main", "own", {{"flag", true}}), nlohmann::json(true));
  EXPECT_EQ(fixture.ran, (std::vector<std::string>{"lookup", "lookup", "own"}));
}

TEST(dispatcher, a_handler_may_reply_later) {
  command_grants grants;
  grants.allow("main", "slow");
  command_dispatcher dispatcher(grants);
  command_reply pending;
  // Keeps the reply and returns without using it, as a command waiting for other work would.
  dispatcher.add({.name = "slow",
                  .args = {},
                  .scope = command_scope::granted,
                  .handler = [&](const command_args&, command_reply reply) { pending = std::move(reply); }});
  std::optional<command_result> answer;
  dispatcher.dispatch("main", "slow", nullptr, [&](command_result result) { answer = std::move(result); });
  // dispatch has returned by now and must not have made up an answer of its own.
  ASSERT_FALSE(answer);
  pending(std::unexpected(std::string("failed later")));
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->error(), "failed later");
}

TEST(dispatcher, registering_a_name_twice_is_refused) {
  dispatcher_fixture fixture;
  // The second registration asks for own scope. If it replaced the first, a command that needs a
  // grant would become one that needs none.
  EXPECT_THROW(fixture.dispatcher.add_sync("lookup", {}, command_scope::own,
                                           [](const command_args&) -> command_result { return nullptr; }),
               std::logic_error);
}

}  // namespace
}  // namespace tavelo
