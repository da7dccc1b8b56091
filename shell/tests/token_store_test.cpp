/*
 * Exercises a token_store from three sides: the move of an earlier JSON token file into the
 * credential store, the ordering of its operations, and the page commands layered on top. Each
 * test sets up a fake credential store, and often a scratch file, before building the token_store,
 * then compares the answers with what is left in the fake and on disk. The fake has to outlive the
 * token_store, so it is declared first. Helpers turn the callback interface into return values,
 * which works while the fake answers at once.
 */
#include "token_store.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <set>
#include <string>

#include "token_commands.hpp"

namespace tavelo {
namespace {

using lookup_result = std::expected<std::optional<std::string>, std::string>;

// An in-memory credential store. Calls answer at once unless `deferred` is set; then they wait in
// `pending` until the test releases them, as a store answering over IPC would.
struct fake_credentials final : credential_store {
  std::map<std::string, std::string> items;
  // Failure is chosen per key, so one write can succeed while another fails and a migration ends
  // half done.
  std::set<std::string> failing_writes;
  bool failing_lookups = false;
  bool failing_clear = false;
  bool deferred = false;
  std::vector<std::function<void()>> pending;
  // Filled when a call arrives, not when it is answered, so the order of calls can be read while
  // answers are still held back.
  std::vector<std::string> calls;

  // The closures passed in read the failure flags and `items` when they run, so a deferred call
  // sees the state at release time, not at call time.
  void answer(std::function<void()> work) {
    if (deferred) {
      pending.push_back(std::move(work));
    } else {
      work();
    }
  }
  // Running one piece of work may start the next operation, which appends to `pending`, so the
  // loop tests for emptiness anew each round. The work is moved out and erased before it runs,
  // because an append can reallocate the vector and leave a reference to its front dangling.
  void release_all() {
    while (!pending.empty()) {
      auto work = std::move(pending.front());
      pending.erase(pending.begin());
      work();
    }
  }

  // Key and reply are captured by copy, since a deferred closure runs after the reference
  // parameter may be gone. A failing lookup answers with an error, while an absent key is a
  // success holding nullopt; the tests depend on telling these apart.
  void lookup(const std::string& key, lookup_reply reply) override {
    calls.push_back("lookup " + key);
    answer([this, key, reply] {
      if (failing_lookups) return reply(std::unexpected(std::string("the keyring is locked")));
      auto found = items.find(key);
      reply(found == items.end() ? std::nullopt : std::optional(found->second));
    });
  }
  void store(const std::string& key, const std::string& value, done_reply reply) override {
    calls.push_back("store " + key);
    answer([this, key, value, reply] {
      // A failed write returns before `items` is touched, so an earlier value under the same key
      // survives.
      if (failing_writes.contains(key)) return reply(std::unexpected("cannot write " + key));
      items[key] = value;
      reply({});
    });
  }
  void clear_all(done_reply reply) override {
    calls.push_back("clear");
    answer([this, reply] {
      if (failing_clear) return reply(std::unexpected(std::string("cannot clear")));
      items.clear();
      reply({});
    });
  }
};

// Its own directory for the earlier token file, removed afterwards.
struct earlier_file_dir {
  std::filesystem::path dir;
  std::filesystem::path file;

  // mkdtemp overwrites the X characters in place, so it needs the writable buffer of a non-const
  // string. Only the directory is created; `file` is just a path until a test writes it, which is
  // how the case without an earlier file comes about.
  earlier_file_dir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tavelo-tokens-XXXXXX").string();
    dir = mkdtemp(pattern.data());
    file = dir / "auth.json";
  }
  ~earlier_file_dir() { std::filesystem::remove_all(dir); }

  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // next line of the test runs.
  void write(const std::string& text) const { std::ofstream(file, std::ios::binary) << text; }
};

// Requires a fake that answers at once: the callback writes to a local by reference, which is gone
// after the return. The outer optional separates "never answered" from an answer that holds no
// token.
lookup_result get(token_store& tokens, const std::string& key) {
  std::optional<lookup_result> answer;
  tokens.get(key, [&](lookup_result result) { answer = std::move(result); });
  EXPECT_TRUE(answer) << "no answer for " << key;
  return answer.value_or(std::unexpected(std::string("no answer")));
}

std::expected<void, std::string> run(const std::function<void(token_store::done_reply)>& call) {
  std::optional<std::expected<void, std::string>> answer;
  call([&](std::expected<void, std::string> result) { answer = std::move(result); });
  EXPECT_TRUE(answer) << "no answer";
  return answer.value_or(std::unexpected(std::string("no answer")));
}

// The defaults let a row state only what matters to it. Rows use designated initializers, which
// must follow the order of these fields.
struct migration_case {
  std::string name;
  std::optional<std::string> file_text = {};  // nullopt: no earlier file
  std::map<std::string, std::string> items_before = {};
  std::set<std::string> failing_writes = {};
  bool failing_lookups = false;
  std::map<std::string, lookup_result> reads = {};  // what get answers afterwards, key by key
  // Compared as a whole with the fake's items, so the default demands an empty store and a stray
  // entry fails the case.
  std::map<std::string, std::string> items_after = {};
  bool file_kept = false;
};

class token_migration : public testing::TestWithParam<migration_case> {};

TEST_P(token_migration, moves_the_earlier_file_before_the_first_command) {
  const auto& c = GetParam();
  earlier_file_dir dir;
  if (c.file_text) dir.write(*c.file_text);
  fake_credentials credentials;
  credentials.items = c.items_before;
  credentials.failing_writes = c.failing_writes;
  credentials.failing_lookups = c.failing_lookups;
  token_store tokens(credentials, dir.file);

  // The reads come before the other checks, so at least one command has gone through when the
  // items and the file are inspected. They run in key order, as `reads` is a sorted map.
  for (const auto& [key, expected] : c.reads) EXPECT_EQ(get(tokens, key), expected) << key;
  EXPECT_EQ(credentials.items, c.items_after);
  EXPECT_EQ(std::filesystem::exists(dir.file), c.file_kept);
}

const std::string both_tokens = "{\n  \"accessToken\": \"a1\",\n  \"refreshToken\": \"r1\"\n}";

// In the failing write case "a1" reaches the store but "r1" does not, so the file stays and "r1"
// is still answered from its contents, while the number 5 reads as null. Malformed and non-object
// files leave nothing stored, yet are expected to be deleted, since `file_kept` stays false. The
// case names become test names, so they must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    cases, token_migration,
    testing::Values(migration_case{.name = "all_moved_deletes_the_file",
                                   .file_text = both_tokens,
                                   .reads = {{"accessToken", "a1"}, {"refreshToken", "r1"}},
                                   .items_after = {{"accessToken", "a1"}, {"refreshToken", "r1"}}},
                    migration_case{.name = "an_item_already_stored_wins",
                                   .file_text = both_tokens,
                                   .items_before = {{"accessToken", "newer"}},
                                   .reads = {{"accessToken", "newer"}, {"refreshToken", "r1"}},
                                   .items_after = {{"accessToken", "newer"}, {"refreshToken", "r1"}}},
                    migration_case{.name = "a_failing_write_keeps_the_file_and_serves_its_strings",
                                   .file_text = R"({"accessToken": "a1", "refreshToken": "r1", "count": 5})",
                                   .failing_writes = {"refreshToken"},
                                   .reads = {{"accessToken", "a1"}, {"refreshToken", "r1"}, {"count", std::nullopt}},
                                   .items_after = {{"accessToken", "a1"}},
                                   .file_kept = true},
                    migration_case{
                        .name = "values_that_are_not_strings_read_as_null",
                        .file_text = R"({"accessToken": 5, "refreshToken": null, "other": {"a": "b"}, "empty": ""})",
                        .reads = {{"accessToken", std::nullopt},
                                  {"refreshToken", std::nullopt},
                                  {"other", std::nullopt},
                                  {"empty", ""}},
                        .items_after = {{"empty", ""}}},
                    migration_case{.name = "a_malformed_file_counts_as_empty",
                                   .file_text = R"({"accessToken": "a1", )",
                                   .reads = {{"accessToken", std::nullopt}}},
                    migration_case{.name = "a_file_that_is_not_an_object_counts_as_empty",
                                   .file_text = R"(["accessToken", "a1"])",
                                   .reads = {{"accessToken", std::nullopt}}},
                    migration_case{.name = "no_file_changes_nothing",
                                   .items_before = {{"accessToken", "a0"}},
                                   .reads = {{"accessToken", "a0"}, {"refreshToken", std::nullopt}},
                                   .items_after = {{"accessToken", "a0"}}},
                    // A locked or absent store is an error, never "no token", and the file waits for a
                    // run in which the store answers.
                    migration_case{.name = "an_unreachable_store_keeps_the_file_and_reads_fail",
                                   .file_text = both_tokens,
                                   .failing_lookups = true,
                                   .reads = {{"accessToken", std::unexpected(std::string("the keyring is locked"))}},
                                   .file_kept = true}),
    [](const auto& info) { return info.param.name; });

TEST(token_store, an_unreadable_file_counts_as_empty) {
  earlier_file_dir dir;
  std::filesystem::create_directory(dir.file);  // exists, but cannot be read as a file
  fake_credentials credentials;
  token_store tokens(credentials, dir.file);
  EXPECT_EQ(get(tokens, "accessToken"), lookup_result(std::nullopt));
  EXPECT_TRUE(credentials.items.empty());
}

TEST(token_store, migration_runs_once_and_before_a_first_store) {
  earlier_file_dir dir;
  dir.write(R"({"accessToken": "old"})");
  fake_credentials credentials;
  token_store tokens(credentials, dir.file);
  // The file's "old" must not survive here: the caller's "new" has to be the final value whichever
  // entry the migration handled.
  EXPECT_TRUE(run([&](auto done) { tokens.store("accessToken", "new", done); }));
  EXPECT_EQ(credentials.items, (std::map<std::string, std::string>{{"accessToken", "new"}}));

  dir.write(R"({"refreshToken": "late"})");  // a file appearing later in the run is not read
  EXPECT_EQ(get(tokens, "refreshToken"), lookup_result(std::nullopt));
  // A migration that moves everything deletes its file, so a file still present shows that the
  // second one was left alone.
  EXPECT_TRUE(std::filesystem::exists(dir.file));
}

TEST(token_store, clear_removes_the_kept_file_and_its_entries_even_when_the_store_fails) {
  for (bool clear_fails : {false, true}) {
    SCOPED_TRACE(clear_fails ? "store fails to clear" : "store clears");
    earlier_file_dir dir;
    dir.write(both_tokens);
    fake_credentials credentials;
    credentials.items = {{"other", "x"}};
    // This failing write makes the migration keep the file, which sets up the state that clear has
    // to undo.
    credentials.failing_writes = {"refreshToken"};
    credentials.failing_clear = clear_fails;
    token_store tokens(credentials, dir.file);
    // Confirms that "r1" is being served from the kept file; without that, the null expected after
    // clear would prove nothing.
    ASSERT_EQ(get(tokens, "refreshToken"), lookup_result("r1"));

    auto cleared = run([&](auto done) { tokens.clear(done); });
    EXPECT_EQ(cleared.has_value(), !clear_fails);
    EXPECT_FALSE(std::filesystem::exists(dir.file));
    EXPECT_EQ(get(tokens, "refreshToken"), lookup_result(std::nullopt));
    // Before clear the fake holds "other" and the migrated "accessToken". A successful clear
    // empties it; a failing one leaves both, although the file and its "r1" are gone either way.
    EXPECT_EQ(credentials.items.empty(), !clear_fails);
  }
}

TEST(token_store, operations_wait_for_the_one_before) {
  fake_credentials credentials;
  credentials.deferred = true;
  // With no earlier file there are no migration calls, so `calls` lists just the four operations
  // below.
  token_store tokens(credentials, std::nullopt);
  std::vector<std::string> answers;
  tokens.store("accessToken", "a1", [&](auto done) { answers.push_back(done ? "stored" : done.error()); });
  // The answer has two layers, an error or an optional string; both an error and an absent token
  // are recorded as "missing".
  tokens.get("accessToken", [&](auto found) { answers.push_back(found && *found ? **found : "missing"); });
  tokens.clear([&](auto done) { answers.push_back(done ? "cleared" : done.error()); });
  tokens.get("accessToken", [&](auto found) { answers.push_back(found && *found ? **found : "missing"); });

  // Only the first call has reached the store; each later one starts when the one before answered.
  EXPECT_EQ(credentials.calls, (std::vector<std::string>{"store accessToken"}));
  // One release is enough for all four operations, as each answer queues the next call while the
  // loop is still running.
  credentials.release_all();
  EXPECT_EQ(credentials.calls,
            (std::vector<std::string>{"store accessToken", "lookup accessToken", "clear", "lookup accessToken"}));
  EXPECT_EQ(answers, (std::vector<std::string>{"stored", "a1", "cleared", "missing"}));
}

// The commands as the page calls them: arguments named exactly, values and errors as the page
// reads them.
TEST(token_commands, answer_through_the_dispatcher) {
  fake_credentials credentials;
  credentials.failing_writes = {"broken"};
  token_store tokens(credentials, std::nullopt);
  command_dispatcher dispatcher{command_grants{}};
  add_token_commands(dispatcher, tokens);
  // Like the helpers above, this needs the answer before dispatch returns, because the callback
  // writes to a local.
  auto call = [&](std::string_view command, const nlohmann::json& args) {
    std::optional<command_result> answer;
    dispatcher.dispatch("main", command, args, [&](command_result result) { answer = std::move(result); });
    EXPECT_TRUE(answer) << command;
    return answer.value_or(std::unexpected(std::string("no answer")));
  };
  EXPECT_EQ(call("get_token", {{"key", "accessToken"}}), command_result(nullptr));
  EXPECT_EQ(call("store_token", {{"key", "accessToken"}, {"value", ""}}), command_result(nullptr));
  // An empty string is a stored value and comes back as "", distinct from the null given for an
  // absent key two calls earlier.
  EXPECT_EQ(call("get_token", {{"key", "accessToken"}}), command_result(""));
  EXPECT_EQ(call("store_token", {{"key", "broken"}, {"value", "x"}}),
            command_result(std::unexpected(std::string("cannot write broken"))));
  EXPECT_EQ(call("store_token", {{"key", "accessToken"}}),
            command_result(std::unexpected(
                std::string("invalid arguments for command `store_token`: missing required argument `value`"))));
  EXPECT_EQ(call("clear_tokens", nullptr), command_result(nullptr));
  // The store held the empty "accessToken" until now, so this shows that the command reached it.
  EXPECT_TRUE(credentials.items.empty());
}

}  // namespace
}  // namespace tavelo
