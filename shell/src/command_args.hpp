#pragma once
// Named arguments of a native command: what a command declares, and typed reads of checked input.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavelo {

// `any`: any JSON value (a stored value); a null reads as an absent optional argument.
enum class arg_kind { text, integer, boolean, object, any };

struct arg_spec {
  std::string name;
  arg_kind kind = arg_kind::text;
  bool required = true;
};

// The arguments a handler receives, already checked against its specs: reads of declared
// arguments cannot fail on type, only optional ones can be absent.
class command_args {
 public:
  explicit command_args(nlohmann::json object) : object_(std::move(object)) {}

  std::string text(std::string_view name) const;
  std::int64_t integer(std::string_view name) const;
  bool boolean(std::string_view name) const;
  bool has(std::string_view name) const;
  const nlohmann::json& json() const { return object_; }

 private:
  nlohmann::json object_;
};

// Checks raw bridge input against the specs. Null stands for "no arguments"; anything else must
// be a JSON object. The error names the offending argument.
std::expected<command_args, std::string> check_args(std::string_view command, const std::vector<arg_spec>& specs,
                                                    const nlohmann::json& raw);

}  // namespace tavelo
