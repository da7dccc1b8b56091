/*
 * Runs validate_updater_config on hand-made endpoints and keys, then on the configuration
 * fixed_config returns, so the rules and the shipped values are held to each other.
 */
#include "app_config.hpp"

#include <gtest/gtest.h>

namespace tavelo {
namespace {

// "localhost.example.com" is in the table because it merely begins like a loopback name; a prefix
// comparison would wrongly let it use plain http.
TEST(app_config, updater_endpoints_must_be_https_or_stay_on_this_machine) {
  struct endpoint_case {
    std::string endpoint;
    bool valid;
  };
  for (const auto& [endpoint, valid] : std::vector<endpoint_case>{
           {"https://updates.example.com/api/desktop/updates/{{target}}", true},
           {"http://127.0.0.1:8787/api/desktop/updates/{{target}}", true},
           {"http://localhost/api", true},
           {"http://[::1]:80/api", true},
           {"http://localhost.example.com/api", false},
           {"http://updates.example.com/api", false},
           {"ftp://updates.example.com/api", false},
       }) {
    auto checked = validate_updater_config({.endpoints = {endpoint}, .pubkey = ""});
    EXPECT_EQ(checked.has_value(), valid) << endpoint;
    if (!checked) {
      EXPECT_TRUE(checked.error().starts_with("plugins.updater: ")) << checked.error();
    }
  }
  EXPECT_FALSE(validate_updater_config({.endpoints = {}, .pubkey = ""}));
  // The endpoint is the same as in the accepted case below, so the refusal can come only from the
  // key.
  EXPECT_FALSE(validate_updater_config({.endpoints = {"https://a.example"}, .pubkey = "not base64!"}));
  EXPECT_TRUE(validate_updater_config({.endpoints = {"https://a.example"}, .pubkey = "UldTAAAA"}));
}

TEST(app_config, the_shipped_configuration_is_valid) {
  const auto& config = fixed_config();
  EXPECT_TRUE(validate_updater_config(config.updater));
  // Stops the test on a wrong count, since the next line indexes the first entry.
  ASSERT_EQ(config.updater.endpoints.size(), 1U);
  EXPECT_TRUE(config.updater.endpoints[0].ends_with("/api/desktop/updates/{{target}}/{{arch}}/{{current_version}}"));
  EXPECT_TRUE(is_local_content(config, config.content_url));
}

}  // namespace
}  // namespace tavelo
