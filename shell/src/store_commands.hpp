#pragma once
// The key-value store commands (store_load, store_get_store, store_get, store_set, store_has,
// store_delete, store_keys, store_values, store_entries, store_length, store_clear, store_reset,
// store_reload, store_save). Each names its store by `path`, a plain file name in the
// application's data folder; every command but store_load and store_get_store needs the store
// loaded first.

#include "command_dispatcher.hpp"
#include "json_store.hpp"

namespace tavelo {

void add_store_commands(command_dispatcher& dispatcher, json_stores& stores);

}  // namespace tavelo
