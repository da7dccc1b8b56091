/*
 * Turns a command's raw JSON arguments into a checked set that its handler reads by name. The
 * declared specs are tested in order, stopping at the first mismatch, and only then is a new
 * object built from them. The typed getters read that object and rely on this check having been
 * done.
 */
#include "command_args.hpp"

#include <fmt/core.h>

namespace tavelo {
namespace {

std::string_view kind_name(arg_kind kind) {
  switch (kind) {
    case arg_kind::text:
      return "a string";
    case arg_kind::integer:
      return "an integer";
    case arg_kind::boolean:
      return "a boolean";
    case arg_kind::object:
      return "an object";
    case arg_kind::any:
      return "a JSON value";
  }
  return "a value";
}

// An integer is judged by how the number was parsed: 3 passes, but 3.0 is a floating-point value
// and is refused.
bool has_kind(const nlohmann::json& value, arg_kind kind) {
  switch (kind) {
    case arg_kind::text:
      return value.is_string();
    case arg_kind::integer:
      return value.is_number_integer();
    case arg_kind::boolean:
      return value.is_boolean();
    case arg_kind::object:
      return value.is_object();
    case arg_kind::any:
      return true;
  }
  return false;
}

}  // namespace

// at() throws when the name is absent, so a handler must ask has() before it reads an optional
// argument here or through integer() and boolean().
std::string command_args::text(std::string_view name) const { return object_.at(name).get<std::string>(); }

std::int64_t command_args::integer(std::string_view name) const { return object_.at(name).get<std::int64_t>(); }

bool command_args::boolean(std::string_view name) const { return object_.at(name).get<bool>(); }

bool command_args::has(std::string_view name) const { return object_.contains(name); }

std::expected<command_args, std::string> check_args(std::string_view command, const std::vector<arg_spec>& specs,
                                                    const nlohmann::json& raw) {
  // Recurses once at most, since the replacement is an object; required arguments are still
  // reported as missing.
  if (raw.is_null()) return check_args(command, specs, nlohmann::json::object());
  if (!raw.is_object()) {
    return std::unexpected(fmt::format(
        "invalid arguments for command `{}`: expected an object of named arguments, got {}", command, raw.type_name()));
  }
  for (const auto& spec : specs) {
    auto found = raw.find(spec.name);
    // A JavaScript `undefined` never arrives; a null is how an unset optional value reads.
    if (found == raw.end() || found->is_null()) {
      if (spec.required) {
        return std::unexpected(
            fmt::format("invalid arguments for command `{}`: missing required argument `{}`", command, spec.name));
      }
      continue;
    }
    if (!has_kind(*found, spec.kind)) {
      return std::unexpected(fmt::format("invalid arguments for command `{}`: argument `{}` must be {}, got {}",
                                         command, spec.name, kind_name(spec.kind), found->type_name()));
    }
  }
  // Undeclared names and nulls are left out: with the single spec `key`, {"key":"a","x":1} becomes
  // {"key":"a"}.
  nlohmann::json checked = nlohmann::json::object();
  for (const auto& spec : specs) {
    auto found = raw.find(spec.name);
    if (found != raw.end() && !found->is_null()) checked[spec.name] = *found;
  }
  return command_args(std::move(checked));
}

}  // namespace tavelo
