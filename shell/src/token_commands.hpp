#pragma once
// store_token, get_token and clear_tokens over the token store.

#include "command_dispatcher.hpp"
#include "token_store.hpp"

namespace tavelo {

void add_token_commands(command_dispatcher& dispatcher, token_store& tokens);

}  // namespace tavelo
