#pragma once
// The operating system's credential store as the token store sees it: one secret text per key
// under the application's service name. Calls may finish later (the store answers over IPC), so
// every call takes the function that receives its outcome; each is called exactly once.

#include <expected>
#include <functional>
#include <optional>
#include <string>

namespace tavelo {

class credential_store {
 public:
  // The stored text, nullopt when the key has no item, or the store's error message.
  using lookup_reply = std::function<void(std::expected<std::optional<std::string>, std::string>)>;
  using done_reply = std::function<void(std::expected<void, std::string>)>;

  virtual ~credential_store() = default;

  virtual void lookup(const std::string& key, lookup_reply reply) = 0;
  // Adds the item for the key, or replaces its value.
  virtual void store(const std::string& key, const std::string& value, done_reply reply) = 0;
  // Removes every item of the service, whatever its key.
  virtual void clear_all(done_reply reply) = 0;
};

}  // namespace tavelo
