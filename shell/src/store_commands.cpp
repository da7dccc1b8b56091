/*
 * Exposes the JSON stores as synchronous commands, all in the granted scope. Loading a store and
 * asking whether one is loaded go to the collection directly; the other commands share a wrapper
 * that declares the path argument, finds the loaded store and only then runs the command's own
 * function. Errors travel back as text, and operations with nothing to return answer null. The
 * handlers hold the collection by reference, so it must outlive them.
 */
#include "store_commands.hpp"

#include <utility>

namespace tavelo {
namespace {

const arg_spec path_arg{.name = "path", .kind = arg_kind::text};
const arg_spec key_arg{.name = "key", .kind = arg_kind::text};

// Turns a result without a value into a command answer: success becomes JSON null, and failure
// keeps its error text.
command_result null_or_error(std::expected<void, std::string> done) {
  if (!done) return std::unexpected(std::move(done.error()));
  return nullptr;
}

// Runs `read` on the loaded store named by the `path` argument.
template <typename Read>
command_result with_store(json_stores& stores, const command_args& args, Read read) {
  // When the store is not found, its error is the answer and read never runs. The result holds a
  // pointer, hence the double dereference below.
  auto store = stores.find(args.text("path"));
  if (!store) return std::unexpected(std::move(store.error()));
  return read(**store, args);
}

// A command of one store whose answer comes from `read`.
template <typename Read>
void add_store_command(command_dispatcher& dispatcher, json_stores& stores, std::string name,
                       std::vector<arg_spec> args, Read read) {
  // The path goes in front of the command's own arguments, so store_get declares path and then
  // key.
  args.insert(args.begin(), path_arg);
  // read is captured by copy because the parameter is gone once registration returns, while stores
  // is captured by reference so that handlers see stores loaded later.
  dispatcher.add_sync(std::move(name), std::move(args), command_scope::granted,
                      [&stores, read](const command_args& args) { return with_store(stores, args, read); });
}

}  // namespace

void add_store_commands(command_dispatcher& dispatcher, json_stores& stores) {
  dispatcher.add_sync("store_load",
                      {path_arg,
                       {.name = "autoSave", .kind = arg_kind::boolean, .required = false},
                       {.name = "defaults", .kind = arg_kind::object, .required = false}},
                      command_scope::granted, [&stores](const command_args& args) -> command_result {
                        // Arguments left out keep the values of store_options: auto-save on and an
                        // empty object as defaults.
                        store_options options;
                        if (args.has("autoSave")) options.auto_save = args.boolean("autoSave");
                        // The has check must come first, since at throws for a missing key.
                        if (args.has("defaults")) options.defaults = args.json().at("defaults");
                        return null_or_error(stores.load(args.text("path"), std::move(options)));
                      });
  dispatcher.add_sync("store_get_store", {path_arg}, command_scope::granted,
                      [&stores](const command_args& args) -> command_result {
                        auto name = args.text("path");
                        // Without this check a malformed name would answer null, just like a valid
                        // name that is not loaded. Here it is an error instead.
                        if (auto valid = check_store_name(name); !valid) return std::unexpected(valid.error());
                        // The answer is the store's name, not its contents, or null when it is not
                        // loaded.
                        return stores.loaded(name) ? nlohmann::json(name) : nlohmann::json(nullptr);
                      });

  add_store_command(dispatcher, stores, "store_get", {key_arg},
                    [](const json_store& store, const command_args& args) -> command_result {
                      auto found = store.contents().find(args.text("key"));
                      // A missing key and a key stored as null both answer null; store_has tells
                      // them apart.
                      return found == store.contents().end() ? nlohmann::json(nullptr) : *found;
                    });
  add_store_command(dispatcher, stores, "store_has", {key_arg},
                    [](const json_store& store, const command_args& args) -> command_result {
                      return store.contents().contains(args.text("key"));
                    });
  // A value of null is stored as null; leaving it out is the same as sending null.
  add_store_command(dispatcher, stores, "store_set",
                    {key_arg, {.name = "value", .kind = arg_kind::any, .required = false}},
                    [](json_store& store, const command_args& args) -> command_result {
                      // The value is taken from the raw JSON arguments because it may be of any
                      // type.
                      auto value = args.has("value") ? args.json().at("value") : nlohmann::json(nullptr);
                      return null_or_error(store.set(args.text("key"), std::move(value)));
                    });
  add_store_command(dispatcher, stores, "store_delete", {key_arg},
                    [](json_store& store, const command_args& args) -> command_result {
                      // The boolean answer comes from erase itself. A failed erase is an error, so
                      // a caller cannot mistake it for false.
                      auto erased = store.erase(args.text("key"));
                      if (!erased) return std::unexpected(std::move(erased.error()));
                      return *erased;
                    });
  add_store_command(dispatcher, stores, "store_keys", {}, [](const json_store& store, const command_args&) {
    auto keys = nlohmann::json::array();
    // A plain nlohmann::json object iterates in key order, so store_keys, store_values and
    // store_entries line up index by index while the store is unchanged.
    for (const auto& [key, value] : store.contents().items()) keys.push_back(key);
    return command_result(std::move(keys));
  });
  add_store_command(dispatcher, stores, "store_values", {}, [](const json_store& store, const command_args&) {
    auto values = nlohmann::json::array();
    for (const auto& [key, value] : store.contents().items()) values.push_back(value);
    return command_result(std::move(values));
  });
  add_store_command(dispatcher, stores, "store_entries", {}, [](const json_store& store, const command_args&) {
    auto entries = nlohmann::json::array();
    // As entries is an array, the braces are pushed as one two-element array: {"a": 1} gives
    // [["a", 1]]. On an object the same call would add a member.
    for (const auto& [key, value] : store.contents().items()) entries.push_back({key, value});
    return command_result(std::move(entries));
  });
  add_store_command(dispatcher, stores, "store_length", {}, [](const json_store& store, const command_args&) {
    // Only top-level keys count, so {"a": {"b": 1, "c": 2}} has length 1.
    return command_result(store.contents().size());
  });
  // This command and the three after it change or write the whole store, so they take no argument
  // but the path.
  add_store_command(dispatcher, stores, "store_clear", {},
                    [](json_store& store, const command_args&) { return null_or_error(store.clear()); });
  add_store_command(dispatcher, stores, "store_reset", {},
                    [](json_store& store, const command_args&) { return null_or_error(store.reset()); });
  add_store_command(dispatcher, stores, "store_reload", {},
                    [](json_store& store, const command_args&) { return null_or_error(store.reload()); });
  add_store_command(dispatcher, stores, "store_save", {},
                    [](json_store& store, const command_args&) { return null_or_error(store.save()); });
}

}  // namespace tavelo
