/*
 * Tests the JSON stores on real files in a temporary folder, at two levels. The store_commands
 * fixture goes through the dispatcher with the shipped grants and checks both the answers and the
 * file on disk. The store_folder tests use json_stores directly to stage damaged files, leftovers
 * of a crash and failing writes. The rule behind them is that memory and disk must agree after
 * each automatic save, and that a failure leaves both as they were. New json_stores objects on the
 * same folder stand for later runs of the program.
 */
#include "json_store.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "store_commands.hpp"

namespace tavelo {
namespace {

namespace fs = std::filesystem;
using namespace std::string_view_literals;

// A fresh folder per test, removed afterwards.
class store_folder : public ::testing::Test {
 protected:
  void SetUp() override {
    auto pattern = (fs::temp_directory_path() / "tavelo-store-XXXXXX").string();
    // mkdtemp writes the chosen name over the X's, so the path is known only after the call and
    // `folder` is set from the changed string.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder = pattern;
  }
  void TearDown() override { fs::remove_all(folder); }

  std::string read(const fs::path& name) const {
    std::ifstream in(folder / name);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }
  void write(const fs::path& name, std::string_view text) const { std::ofstream(folder / name) << text; }
  nlohmann::json on_disk(const fs::path& name) const { return nlohmann::json::parse(read(name)); }

  fs::path folder;
};

// The commands as the page calls them, through the real dispatcher with the real grants.
class store_commands : public store_folder {
 protected:
  void SetUp() override {
    // The base class has to make the folder first, as the stores are built on its path. That is
    // also why `stores` is an optional filled here and not in a constructor.
    store_folder::SetUp();
    stores.emplace(folder);
    add_store_commands(dispatcher, *stores);
  }
  command_result call(const std::string& command, nlohmann::json args) {
    std::optional<command_result> answer;
    dispatcher.dispatch("main", command, args, [&](command_result result) { answer = std::move(result); });
    // Throws if the command has not replied by the time dispatch returns, so these commands must
    // answer at once.
    return answer.value();
  }

  // Declared before the dispatcher, so it is destroyed after it and the registered commands do not
  // outlive their stores.
  std::optional<json_stores> stores;
  command_dispatcher dispatcher{default_grants()};
};

TEST_F(store_commands, each_command_answers_and_writes_as_it_should) {
  const nlohmann::json s = {{"path", "settings.json"}};
  // Adds the store's path to a step's own arguments, so that each step names only what is special
  // to it.
  auto with = [&](nlohmann::json more) {
    more.update(s);
    return more;
  };
  struct step {
    std::string command;
    nlohmann::json args;
    nlohmann::json answer;
    nlohmann::json disk;  // the file afterwards; null: no file
  };
  // One sequence on one store: each step builds on the state the earlier ones left, so their order
  // matters. Loading alone creates no entries. A key stored with null exists for store_has and
  // store_length, though store_get answers null for a missing key too. Keys, values and entries
  // come in key order, not in the order they were set. Deleting an absent key answers false
  // without failing.
  const step steps[] = {
      {"store_get_store", s, nullptr, nullptr},
      {"store_load", s, nullptr, nullptr},
      {"store_get_store", s, "settings.json", nullptr},
      {"store_length", s, 0, nullptr},
      {"store_set", with({{"key", "theme"}, {"value", "dark"}}), nullptr, {{"theme", "dark"}}},
      {"store_set",
       with({{"key", "columns"}, {"value", {{"name", true}, {"size", 3}}}}),
       nullptr,
       {{"theme", "dark"}, {"columns", {{"name", true}, {"size", 3}}}}},
      {"store_set",
       with({{"key", "empty"}, {"value", nullptr}}),
       nullptr,
       {{"theme", "dark"}, {"columns", {{"name", true}, {"size", 3}}}, {"empty", nullptr}}},
      {"store_get", with({{"key", "columns"}}), {{"name", true}, {"size", 3}}, nullptr},
      {"store_get", with({{"key", "missing"}}), nullptr, nullptr},
      {"store_has", with({{"key", "empty"}}), true, nullptr},
      {"store_has", with({{"key", "missing"}}), false, nullptr},
      {"store_length", s, 3, nullptr},
      {"store_keys", s, {"columns", "empty", "theme"}, nullptr},
      {"store_values", s, {{{"name", true}, {"size", 3}}, nullptr, "dark"}, nullptr},
      {"store_entries", s,
       nlohmann::json::array({nlohmann::json::array({"columns", {{"name", true}, {"size", 3}}}),
                              nlohmann::json::array({"empty", nullptr}), nlohmann::json::array({"theme", "dark"})}),
       nullptr},
      {"store_delete", with({{"key", "empty"}}), true, {{"theme", "dark"}, {"columns", {{"name", true}, {"size", 3}}}}},
      {"store_delete", with({{"key", "empty"}}), false, nullptr},
      {"store_clear", s, nullptr, nlohmann::json::object()},
      {"store_keys", s, nlohmann::json::array(), nullptr},
      {"store_set", with({{"key", "n"}, {"value", 1}}), nullptr, {{"n", 1}}},
      {"store_reset", s, nullptr, nlohmann::json::object()},
      {"store_save", s, nullptr, nlohmann::json::object()},
  };
  for (const auto& [command, args, answer, disk] : steps) {
    auto got = call(command, args);
    // Stops at the first failed step, as the following ones would run on a wrong state.
    ASSERT_TRUE(got.has_value()) << command << " " << args << ": " << got.error();
    EXPECT_EQ(*got, answer) << command << " " << args;
    // A null `disk` skips the comparison, so such a step says nothing about the file.
    if (!disk.is_null()) {
      EXPECT_EQ(on_disk("settings.json"), disk) << "after " << command << " " << args;
    }
  }
}

TEST_F(store_commands, without_auto_save_only_save_writes_and_reload_drops_unsaved_changes) {
  write("drafts.json", R"({"kept": 1})");
  const nlohmann::json s = {{"path", "drafts.json"}};
  // With autoSave off, changes stay in memory until store_save; the default `d` is there for the
  // reset at the end.
  ASSERT_TRUE(call("store_load", {{"path", "drafts.json"}, {"autoSave", false}, {"defaults", {{"d", 0}}}}));
  EXPECT_EQ(*call("store_get", {{"path", "drafts.json"}, {"key", "kept"}}), 1) << "the file wins over defaults";
  ASSERT_TRUE(call("store_set", {{"path", "drafts.json"}, {"key", "new"}, {"value", 2}}));
  EXPECT_EQ(on_disk("drafts.json"), (nlohmann::json{{"kept", 1}})) << "a set alone writes nothing";
  ASSERT_TRUE(call("store_reload", s));
  // The reload went back to the file, which never had `new`.
  EXPECT_EQ(*call("store_has", {{"path", "drafts.json"}, {"key", "new"}}), false);
  ASSERT_TRUE(call("store_set", {{"path", "drafts.json"}, {"key", "new"}, {"value", 3}}));
  ASSERT_TRUE(call("store_save", s));
  // `d` is not written: after the reload the store held what the file had, and only `new` was
  // added.
  EXPECT_EQ(on_disk("drafts.json"), (nlohmann::json{{"kept", 1}, {"new", 3}}));
  ASSERT_TRUE(call("store_reset", s));
  EXPECT_EQ(*call("store_entries", s), nlohmann::json::array({nlohmann::json::array({"d", 0})}))
      << "reset goes back to the defaults";

  // Another run sees what was saved.
  json_stores next(folder);
  ASSERT_TRUE(next.load("drafts.json", {}));
  // The reset was not saved, so the file still has the values from store_save and not the
  // defaults.
  EXPECT_EQ((*next.find("drafts.json"))->contents(), (nlohmann::json{{"kept", 1}, {"new", 3}}));
}

TEST_F(store_commands, refuses_what_it_cannot_do_with_a_reason) {
  struct refusal {
    std::string command;
    nlohmann::json args;
    std::string error;
  };
  // Three layers refuse here: commands on a store that was not loaded, the dispatcher's argument
  // check, and the check of the name. "../x.json" is refused for its first dot; "a/../../x.json"
  // starts with a letter and is caught by its slashes.
  const refusal refusals[] = {
      {"store_get",
       {{"path", "never.json"}, {"key", "a"}},
       "the store `never.json` is not loaded; load it with `store_load` first"},
      {"store_set",
       {{"path", "never.json"}, {"key", "a"}, {"value", 1}},
       "the store `never.json` is not loaded; load it with `store_load` first"},
      {"store_get", {{"path", "x.json"}}, "invalid arguments for command `store_get`: missing required argument `key`"},
      {"store_load",
       {{"path", "x.json"}, {"defaults", 3}},
       "invalid arguments for command `store_load`: argument `defaults` must be an object, got number"},
      {"store_load", {{"path", "../x.json"}}, "the store name `../x.json` must not start with '.'"},
      {"store_load",
       {{"path", "a/../../x.json"}},
       "the store name `a/../../x.json` may hold only letters, digits, '.', '_' and '-' (no folders)"},
      {"store_get_store",
       {{"path", "/etc/passwd"}},
       "the store name `/etc/passwd` may hold only letters, digits, '.', '_' and '-' (no folders)"},
  };
  for (const auto& [command, args, error] : refusals) {
    auto got = call(command, args);
    ASSERT_FALSE(got.has_value()) << command << " " << args;
    EXPECT_EQ(got.error(), error) << command << " " << args;
  }
  EXPECT_TRUE(fs::is_empty(folder)) << "no refused command left a file";
}

TEST(store_names, a_name_never_leaves_the_folder_or_names_the_shells_own_files) {
  const std::string_view good[] = {"settings.json", "a", "view-state_2.json", "UPPER.JSON", "x.y.z"};
  for (auto name : good) EXPECT_TRUE(check_store_name(name)) << name;
  // One character over the limit; the last line of the test takes a name of exactly the limit, so
  // the bound is inclusive.
  const std::string long_name(max_store_name_length + 1, 'a');
  // The sv suffix keeps the text after the NUL. As a plain literal the name would end at "nul",
  // which is acceptable. "auth.json" holds only permitted characters and must be refused all the
  // same.
  const std::string_view hostile[] = {
      "",          ".",         "..",          "../settings.json", "/etc/passwd",   "a/b.json",
      "a\\b.json", ".hidden",   ".x.json.abc", "auth.json",        "nul\0x.json"sv, "tab\t.json",
      "sp ace",    "~/.bashrc", "é.json",      "x.json\n",         "%2e%2e%2fx",    long_name,
  };
  for (auto name : hostile) {
    EXPECT_FALSE(check_store_name(name)) << "[" << std::string(name) << "]";
  }
  EXPECT_TRUE(check_store_name(std::string(max_store_name_length, 'a')));
}

TEST_F(store_folder, a_corrupt_file_is_reported_by_name_and_left_alone) {
  // "[1, 2]" is valid JSON, but a store must be an object. The binary text gives its length
  // because it starts with a NUL and would otherwise be an empty string.
  const std::pair<std::string, std::string> cases[] = {
      {"truncated.json", R"({"theme": "da)"},
      {"array.json", "[1, 2]"},
      {"empty.json", ""},
      {"binary.json", std::string("\x00\xff{", 3)},
  };
  for (const auto& [name, text] : cases) {
    write(name, text);
    json_stores stores(folder);
    auto loaded = stores.load(name, {});
    ASSERT_FALSE(loaded) << name;
    // The message must hold the full path, so that a user can find the damaged file.
    EXPECT_NE(loaded.error().find((folder / name).string()), std::string::npos) << loaded.error();
    EXPECT_FALSE(stores.loaded(name)) << "a bad file gives no store to write over it";
    EXPECT_EQ(read(name), text) << "the file is kept as it was";
  }
}

TEST_F(store_folder, reload_of_a_file_gone_bad_keeps_the_contents) {
  json_stores stores(folder);
  ASSERT_TRUE(stores.load("s.json", {}));
  auto* store = *stores.find("s.json");
  // Saved at once, so file and memory agree before the file is spoiled behind the store's back.
  ASSERT_TRUE(store->set("a", 1));
  write("s.json", "{not json");
  auto reloaded = store->reload();
  ASSERT_FALSE(reloaded);
  EXPECT_NE(reloaded.error().find("s.json"), std::string::npos);
  // The new text has to be parsed before the old contents are given up.
  EXPECT_EQ(store->contents(), (nlohmann::json{{"a", 1}}));
  // The failed reload must not write the good contents back over the file either.
  EXPECT_EQ(read("s.json"), "{not json");
}

TEST_F(store_folder, a_half_written_temporary_file_never_replaces_the_store) {
  json_stores stores(folder);
  ASSERT_TRUE(stores.load("s.json", {}));
  // Leaves a complete s.json with `a` as 1; the leftover below holds 2, so the loaded value tells
  // which file was read.
  ASSERT_TRUE((*stores.find("s.json"))->set("a", 1));
  // What a crash between writing and renaming leaves: a temporary file beside the store.
  write(".s.json.Ab12Cd", R"({"a": 2, "b")");
  json_stores after_crash(folder);
  ASSERT_TRUE(after_crash.load("s.json", {}));
  auto* store = *after_crash.find("s.json");
  EXPECT_EQ(store->contents(), (nlohmann::json{{"a", 1}}));
  ASSERT_TRUE(store->set("b", 2)) << "a leftover temporary file does not block later writes";
  EXPECT_EQ(on_disk("s.json"), (nlohmann::json{{"a", 1}, {"b", 2}}));
  // The later write may leave the old leftover in place but must not add a temporary file of its
  // own.
  for (const auto& entry : fs::directory_iterator(folder)) {
    auto name = entry.path().filename().string();
    EXPECT_TRUE(name == "s.json" || name == ".s.json.Ab12Cd") << "a write left " << name;
  }
}

TEST_F(store_folder, a_failed_write_keeps_the_old_file_and_the_old_contents) {
  json_stores stores(folder);
  ASSERT_TRUE(stores.load("s.json", {}));
  auto* store = *stores.find("s.json");
  ASSERT_TRUE(store->set("a", 1));
  // The store's file turned into a folder behind its back: the rename cannot replace it.
  fs::remove(folder / "s.json");
  // A file cannot be renamed over a folder, and the folder inside keeps this one from being
  // removed as empty. The write therefore gets as far as the last step and fails there.
  fs::create_directories(folder / "s.json" / "inside");
  auto failed = store->set("a", 2);
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().find("s.json"), std::string::npos) << failed.error();
  // The old value 1 must be back or never have been replaced; otherwise the page would read a 2
  // that is lost on the next start.
  EXPECT_EQ(store->contents(), (nlohmann::json{{"a", 1}})) << "memory does not claim what the disk lacks";
  for (const auto& entry : fs::directory_iterator(folder)) {
    // Temporary files start with a dot, as in the crash test above, while the folder now named
    // s.json does not.
    EXPECT_NE(entry.path().filename().string().front(), '.') << "the failed write removed its temporary file";
  }
}

}  // namespace
}  // namespace tavelo
