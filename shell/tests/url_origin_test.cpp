/*
 * Runs tables of URLs through the three URL helpers and compares each answer with a fixed one. The
 * first table asks is_loopback_http for a plain yes or no, where anything malformed counts as no.
 * The second asks parse_url_origin for scheme, host and port, or nothing when the URL has no
 * usable host. The last lines check url_scheme on its own, which also answers for URLs without a
 * host.
 */
#include "url_origin.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tavelo {
namespace {

// Plain http is allowed for update checks only to this machine; a host that merely starts like a
// loopback address, or a URL whose host another parser would read differently, is not loopback.
TEST(url_origin, loopback_http_is_decided_on_the_parsed_host) {
  struct loopback_case {
    std::string_view url;
    bool loopback;
  };
  for (auto [url, loopback] : std::vector<loopback_case>{
           {"http://127.0.0.1:8787/api/desktop/updates", true},
           {"http://127.0.0.1", true},
           {"http://127.255.255.254:1/", true},
           {"http://127.0.0.1?x=1", true},
           {"http://127.0.0.1#top", true},
           {"http://localhost", true},
           {"http://localhost:8787/api", true},
           {"http://LOCALHOST/", true},
           {"http://[::1]:8787/api", true},
           {"http://[0:0:0:0:0:0:0:1]/", true},
           {"HTTP://127.0.0.1/", true},
           {"http://127.evil.example", false},
           {"http://127.evil.example:8787/api", false},
           {"http://127.0.0.1.evil.example/", false},
           {"http://localhost.evil.example/", false},
           {"http://localhostevil/", false},
           {"http://128.0.0.1/", false},
           {"http://126.0.0.1/", false},
           {"http://127.0.0.256/", false},
           {"http://127.1/", false},
           {"http://0177.0.0.1/", false},
           {"http://127.0.0.01/", false},
           {"http://127.0.0.1./", false},
           {"http://[::2]/", false},
           {"http://[::ffff:127.0.0.1]/", false},
           {"http://[::1/", false},
           {"http://::1/", false},
           {"http://127.0.0.1@evil.example/", false},
           {"http://evil.example@127.0.0.1/", false},
           {"http://127.0.0.1\\@evil.example/", false},
           {"http://127.0.0.1:99999/", false},
           {"http://127.0.0.1:/", false},
           {"http://127.0.0.1:80x/", false},
           {"http://%31%32%37.0.0.1/", false},
           {"http:// 127.0.0.1/", false},
           {"https://127.0.0.1/", false},
           {"http:127.0.0.1", false},
           {"127.0.0.1", false},
           {"", false},
       }) {
    // Adds the URL to the failure message, as the rows have no names.
    EXPECT_EQ(is_loopback_http(url), loopback) << url;
  }
}

// Scheme and host are compared in lower case, and path, query and fragment play no part.
TEST(url_origin, origins_are_scheme_host_and_port) {
  struct origin_case {
    std::string_view url;
    std::optional<url_origin> origin;
  };
  // A port is reported only when it is written: no port gives nullopt, while ":0" gives 0, so the
  // two stay distinct. IPv6 hosts lose their brackets. An empty host, user info or a scheme that
  // starts with a digit gives no origin.
  for (const auto& [url, origin] : std::vector<origin_case>{
           {"tavelo://localhost/index.html", url_origin{"tavelo", "localhost", std::nullopt}},
           {"tavelo://localhost", url_origin{"tavelo", "localhost", std::nullopt}},
           {"TAVELO://LocalHost?x#y", url_origin{"tavelo", "localhost", std::nullopt}},
           {"http://localhost:3100/", url_origin{"http", "localhost", 3100}},
           {"https://[::1]:443/a", url_origin{"https", "::1", 443}},
           {"https://example.com:0/", url_origin{"https", "example.com", 0}},
           {"mailto:someone@example.com", std::nullopt},
           {"tel:+15550100100", std::nullopt},
           {"about:blank", std::nullopt},
           {"tavelo:///index.html", std::nullopt},
           {"tavelo://user@localhost/", std::nullopt},
           {"1http://example.com/", std::nullopt},
       }) {
    EXPECT_EQ(parse_url_origin(url), origin) << url;
  }
  // This address has a scheme but no origin, so url_scheme must not depend on parse_url_origin
  // succeeding.
  EXPECT_EQ(url_scheme("MailTo:a@b.example"), "mailto");
  EXPECT_EQ(url_scheme("no scheme here"), std::nullopt);
  // A colon alone is not enough; at least one character must stand before it.
  EXPECT_EQ(url_scheme(":x"), std::nullopt);
}

}  // namespace
}  // namespace tavelo
