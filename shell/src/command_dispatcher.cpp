/*
 * Keeps the table of commands and takes each call through its checks to the handler. A refusal at
 * one stage answers through the reply and returns, so later stages do not run. Handlers that
 * return their result directly are wrapped into the callback form, which leaves a single path for
 * both kinds.
 */
#include "command_dispatcher.hpp"

#include <stdexcept>

#include <fmt/core.h>

namespace tavelo {

void command_dispatcher::add(command_definition definition) {
  if (!definition.handler) throw std::logic_error("command without a handler: " + definition.name);
  // Copied first because the definition is moved into the map while the error below still needs
  // the name.
  auto name = definition.name;
  if (!commands_.emplace(name, std::move(definition)).second) {
    throw std::logic_error("command registered twice: " + name);
  }
}

void command_dispatcher::add_sync(std::string name, std::vector<arg_spec> args, command_scope scope,
                                  sync_command_handler handler) {
  add(command_definition{
      .name = std::move(name),
      .args = std::move(args),
      .scope = scope,
      .handler = [handler = std::move(handler)](const command_args& checked,
                                                command_reply reply) { reply(handler(checked)); },
  });
}

void command_dispatcher::dispatch(std::string_view window, std::string_view command, const nlohmann::json& raw_args,
                                  command_reply reply) const {
  auto found = commands_.find(command);
  if (found == commands_.end()) {
    reply(std::unexpected(fmt::format("unknown command `{}`", command)));
    return;
  }
  const auto& definition = found->second;
  if (definition.scope == command_scope::granted && !grants_.allows(window, command)) {
    reply(std::unexpected(fmt::format("command `{}` is not allowed for window `{}`", command, window)));
    return;
  }
  auto checked = check_args(command, definition.args, raw_args);
  if (!checked) {
    reply(std::unexpected(std::move(checked.error())));
    return;
  }
  // The arguments are a local passed by reference, so a handler that replies later must copy what
  // it needs before it returns.
  definition.handler(*checked, std::move(reply));
}

}  // namespace tavelo
