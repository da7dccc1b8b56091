// The endpoint template and the manifest: which answers are an update, which archive is chosen,
// and the failures with the updater's own texts.
#include <gtest/gtest.h>

#include "updater/release_manifest.hpp"

namespace tavelo::updater {
namespace {

// Most rows share this build. Its fields fill the placeholders in the order target, arch and
// current_version, and the last one is the bundle kind that extends the platform key, as in
// `linux-x86_64-tar`.
const running_build build{"linux", "x86_64", "1.0.0", "tar"};

// Expansion is plain text replacement over the whole template, so a placeholder works in the path
// or the query and may occur more than once.
TEST(UpdateManifest, ExpandsPlainAndPercentEncodedPlaceholders) {
  // The encoded rows mix %7B and %7b because hex digits in a percent escape may have either case.
  // An unknown name such as {{unknown}} stays in the result as written, and a template without
  // placeholders comes back unchanged.
  const std::pair<const char*, const char*> cases[] = {
      {"https://h/api/desktop/updates/{{target}}/{{arch}}/{{current_version}}",
       "https://h/api/desktop/updates/linux/x86_64/1.0.0"},
      {"https://h/u/%7B%7Btarget%7D%7D/%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D", "https://h/u/linux/x86_64/1.0.0"},
      {"https://h/u/%7b%7btarget%7d%7d?v=%7B%7bcurrent_version%7d%7D", "https://h/u/linux?v=1.0.0"},
      {"https://h/{{target}}-{{target}}/{{unknown}}", "https://h/linux-linux/{{unknown}}"},
      {"https://h/static", "https://h/static"},
  };
  for (const auto& [tmpl, expected] : cases) {
    SCOPED_TRACE(tmpl);
    EXPECT_EQ(expand_endpoint(tmpl, build), expected);
  }
}

// Each row ends in one of three ways: a failure with an exact text, a success without an update,
// or a success with the URL of the chosen archive.
TEST(UpdateManifest, ChoosesTheArchiveOrSaysWhyNot) {
  // When url and error are both nullptr the check must succeed and offer nothing, which is a
  // different result from a failure.
  struct manifest_case {
    const char* name;
    const char* body;
    running_build build;
    const char* url;    // nullptr: no update
    const char* error;  // set: the check fails with exactly this text
  };
  // With an empty kind only the key `linux-x86_64` is looked up, so an entry for the tar kind must
  // not be taken even though it is complete.
  const running_build no_kind{"linux", "x86_64", "1.0.0", ""};
  const manifest_case cases[] = {
      {"top-level url and signature", R"({"version":"1.0.1","url":"https://a/top","signature":"c2ln"})", build,
       "https://a/top", nullptr},
      {"leading v", R"({"version":"v1.0.1","url":"https://a/top","signature":"c2ln"})", build, "https://a/top",
       nullptr},
      {"equal version", R"({"version":"1.0.0","url":"https://a/top","signature":"c2ln"})", build, nullptr, nullptr},
      {"equal with v", R"({"version":"v1.0.0"})", build, nullptr, nullptr},
      {"downgrade", R"({"version":"0.9.0","url":"https://a/top","signature":"c2ln"})", build, nullptr, nullptr},
      {"pre-release of the running version", R"({"version":"1.0.0-rc.1","url":"u","signature":"s"})", build, nullptr,
       nullptr},
      {"bundle kind first",
       R"({"version":"1.0.1","platforms":{"linux-x86_64":{"url":"https://a/plain","signature":"s"},
           "linux-x86_64-tar":{"url":"https://a/kind","signature":"s"}}})",
       build, "https://a/kind", nullptr},
      {"without bundle kind key",
       R"({"version":"1.0.1","platforms":{"linux-x86_64":{"url":"https://a/plain","signature":"s"}}})", build,
       "https://a/plain", nullptr},
      {"kind entry incomplete",
       R"({"version":"1.0.1","platforms":{"linux-x86_64-tar":{"url":"https://a/kind"},
           "linux-x86_64":{"url":"https://a/plain","signature":"s"}}})",
       build, "https://a/plain", nullptr},
      {"build without kind ignores kind key",
       R"({"version":"1.0.1","platforms":{"linux-x86_64-tar":{"url":"https://a/kind","signature":"s"},
           "linux-x86_64":{"url":"https://a/plain","signature":"s"}}})",
       no_kind, "https://a/plain", nullptr},
      {"platforms win over top level",
       R"({"version":"1.0.1","url":"https://a/top","signature":"s",
           "platforms":{"linux-x86_64":{"url":"https://a/plain","signature":"s"}}})",
       build, "https://a/plain", nullptr},
      {"no entry for this platform",
       R"({"version":"1.0.1","platforms":{"darwin-aarch64":{"url":"https://a/mac","signature":"s"}}})", build, nullptr,
       "the platform `linux-x86_64-tar` was not found on the response `platforms` object"},
      {"missing url", R"({"version":"1.0.1","signature":"s"})", build, nullptr,
       "the `url` field was not set on the updater response"},
      {"missing signature", R"({"version":"1.0.1","url":"https://a/top"})", build, nullptr,
       "the `signature` field was not set on the updater response"},
      {"bad pub_date", R"({"version":"1.0.1","pub_date":"yesterday","url":"u","signature":"s"})", build, nullptr,
       "the `pub_date` of the updater response is not an RFC 3339 date"},
      {"month 13", R"({"version":"1.0.1","pub_date":"2026-13-01T00:00:00Z","url":"u","signature":"s"})", build, nullptr,
       "the `pub_date` of the updater response is not an RFC 3339 date"},
      {"good pub_date with offset",
       R"({"version":"1.0.1","pub_date":"2026-12-01T10:00:00.5+02:00","url":"https://a/top","signature":"s"})", build,
       "https://a/top", nullptr},
      {"no version", R"({"url":"u","signature":"s"})", build, nullptr,
       "the `version` field was not set on the updater response"},
      {"not json", "<html>", build, nullptr, "the updater response is not a JSON object"},
      {"an array", "[1]", build, nullptr, "the updater response is not a JSON object"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The result has two layers: the outer one tells whether the check worked, the inner one
    // whether there is an update.
    auto update = read_manifest(c.body, c.build);
    // Error rows stop here, because the inner value may not be read when the outer layer holds an
    // error.
    if (c.error) {
      ASSERT_FALSE(update);
      EXPECT_EQ(update.error(), c.error);
      continue;
    }
    // The streamed operand is evaluated only when the assertion fails, so error() is not called on
    // a success.
    ASSERT_TRUE(update) << update.error();
    if (!c.url) {
      EXPECT_FALSE(*update);
      continue;
    }
    // This must be an ASSERT: the next line reads through the inner value.
    ASSERT_TRUE(*update);
    EXPECT_EQ((*update)->url, c.url);
  }
}

TEST(UpdateManifest, KeepsTheReleaseDetails) {
  auto update = read_manifest(
      R"({"version":"v1.2.0","notes":"Faster","pub_date":"2026-12-01T10:00:00Z","url":"https://a","signature":"s"})",
      build);
  // The left side is tested first, so the inner value is read only when the outer one exists.
  ASSERT_TRUE(update && *update);
  // The parsed version loses its leading "v", while raw below still holds the manifest's own
  // "v1.2.0".
  EXPECT_EQ((*update)->version.text, "1.2.0");
  EXPECT_EQ((*update)->notes, "Faster");
  EXPECT_EQ((*update)->pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ((*update)->signature, "s");
  EXPECT_EQ((*update)->raw.at("version"), "v1.2.0");
}

}  // namespace
}  // namespace tavelo::updater
