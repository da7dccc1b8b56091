#pragma once
// Routes a command from a window's page to its handler: name lookup, the window's grant, then the
// named arguments, and only then the handler. Every refusal is an error message for the page.

#include <expected>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "command_args.hpp"
#include "command_grants.hpp"

namespace tavelo {

// A command's value (null for nothing) or its error text.
using command_result = std::expected<nlohmann::json, std::string>;
// Called exactly once per dispatch, possibly later (commands that wait on I/O).
using command_reply = std::function<void(command_result)>;
using command_handler = std::function<void(const command_args&, command_reply)>;
using sync_command_handler = std::function<command_result(const command_args&)>;

enum class command_scope {
  granted,  // needs an entry in the window's grant
  own,      // the program's own commands (tokens): every local window may call them
};

struct command_definition {
  std::string name;
  std::vector<arg_spec> args;
  command_scope scope = command_scope::granted;
  command_handler handler;
};

class command_dispatcher {
 public:
  explicit command_dispatcher(command_grants grants) : grants_(std::move(grants)) {}

  // Registering the same name twice is a programming error and throws.
  void add(command_definition definition);
  void add_sync(std::string name, std::vector<arg_spec> args, command_scope scope, sync_command_handler handler);

  void dispatch(std::string_view window, std::string_view command, const nlohmann::json& raw_args,
                command_reply reply) const;

 private:
  command_grants grants_;
  std::map<std::string, command_definition, std::less<>> commands_;
};

}  // namespace tavelo
