// Editing one's own profile: validation, unique user names, the password.
#include <gtest/gtest.h>

#include "http_client.hpp"
#include "server_process.hpp"
#include "sign_in.hpp"

namespace tavelo::testing {
namespace {

// googletest builds a new fixture for each test, so each has its own server and signed-in user,
// and names saved in one test do not clash with another's. `server_` is declared first and so is
// destroyed last, after the client that talks to it.
class Profile : public ::testing::Test {
 protected:
  void SetUp() override { me_ = sign_in(server_, client_, "+15550107000"); }

  // An empty token stands for the fixture's own user, so this helper cannot send a request without
  // credentials.
  http_answer put_profile(const nlohmann::json& body, const std::string& token = {}) {
    return client_.send(
        "PUT", server_.url("/api/users/profile"), body.dump(),
        {"Content-Type: application/json", "Authorization: Bearer " + (token.empty() ? me_.access_token : token)});
  }
  // Reads the profile back through another route, so the checks see what was stored and not an
  // echo of the request.
  nlohmann::json current() { return client_.get(server_.url("/api/auth/me"), me_.access_token).json(); }

  server_process server_;
  http_client client_;
  session me_;
};

TEST_F(Profile, SavesTheEditFormAndClearsEmptyFields) {
  // The bio is exactly as long as allowed; 151 characters are refused in the next test.
  nlohmann::json form = {{"firstName", "Ada"},
                         {"lastName", "Byron"},
                         {"userName", "Ada_1815"},
                         {"email", "ada@example.com"},
                         {"bio", std::string(150, 'b')}};
  auto saved = put_profile(form);
  ASSERT_EQ(saved.status, 200) << saved.body;
  auto user = current();
  for (const char* field : {"firstName", "lastName", "userName", "email", "bio"}) EXPECT_EQ(user[field], form[field]);

  // An empty string clears a field to null, whereas a field left out is not touched.
  auto cleared = put_profile({{"email", ""}, {"bio", ""}});
  ASSERT_EQ(cleared.status, 200) << cleared.body;
  user = current();
  EXPECT_TRUE(user["email"].is_null());
  EXPECT_TRUE(user["bio"].is_null());
  EXPECT_EQ(user["firstName"], "Ada") << "absent fields stay as they were";

  // PATCH on this route edits the same profile as the PUT.
  auto patched = client_.send("PATCH", server_.url("/api/auth/me"), R"({"lastName":"Lovelace"})",
                              {"Content-Type: application/json", "Authorization: Bearer " + me_.access_token});
  ASSERT_EQ(patched.status, 200) << patched.body;
  EXPECT_EQ(current()["lastName"], "Lovelace");
}

TEST_F(Profile, RejectsInvalidFields) {
  struct kase {
    nlohmann::json body;
    const char* message_part;
  };
  // One fault per body, including an address without a dot in its domain and a number where a
  // string belongs.
  const kase cases[] = {
      {{{"userName", "ada-lovelace"}}, "letters, digits or underscores"},
      {{{"userName", "ada lovelace"}}, "letters, digits or underscores"},
      {{{"userName", std::string(31, 'a')}}, "letters, digits or underscores"},
      {{{"email", "ada@example"}}, "Invalid email"},
      {{{"email", "ada example@x.io"}}, "Invalid email"},
      {{{"email", "@example.com"}}, "Invalid email"},
      {{{"bio", std::string(151, 'b')}}, "150 characters"},
      {{{"firstName", 42}}, "'firstName' must be a string"},
  };
  for (const auto& c : cases) {
    auto answer = put_profile(c.body);
    EXPECT_EQ(answer.status, 400) << c.body.dump();
    EXPECT_NE(answer.message().find(c.message_part), std::string::npos) << c.body.dump() << " -> " << answer.body;
  }
  // 150 characters that take two bytes each are still 150 characters.
  std::string accented;
  // The two bytes are one UTF-8 character, so this bio is 300 bytes long; a limit counted in bytes
  // would refuse it.
  for (int i = 0; i < 150; ++i) accented += "\xC3\xA9";
  EXPECT_EQ(put_profile({{"bio", accented}}).status, 200);
}

TEST_F(Profile, UserNamesAreUniqueWithoutRegardToCase) {
  ASSERT_EQ(put_profile({{"userName", "Night_Owl"}}).status, 200);
  // Saving one's own name again is no conflict.
  EXPECT_EQ(put_profile({{"userName", "night_owl"}}).status, 200);

  // A second user is needed, since one's own name never conflicts.
  auto other = sign_in(server_, client_, "+15550107001");
  auto taken = put_profile({{"userName", "NIGHT_OWL"}}, other.access_token);
  EXPECT_EQ(taken.status, 409);
  EXPECT_NE(taken.message().find("taken"), std::string::npos) << taken.body;

  auto check = [&](const std::string& name) {
    return client_.get(server_.url("/api/users/check-username/" + name), other.access_token);
  };
  EXPECT_EQ(check("NiGhT_OwL").json()["available"], false);
  EXPECT_EQ(check("day_owl").json()["available"], true);
  // %20 decodes to a space, so the name is invalid, which is an error and not just "unavailable".
  EXPECT_EQ(check("day%20owl").status, 400);
}

TEST_F(Profile, SetPassword) {
  auto set = [&](const nlohmann::json& body) {
    return client_.post_json(server_.url("/api/auth/set-password"), body, me_.access_token);
  };
  EXPECT_EQ(set({{"password", "short"}}).status, 400);
  // Eight digits, but a JSON number: refused for its type.
  EXPECT_EQ(set({{"password", 12345678}}).status, 400);
  auto ok = set({{"password", "correct horse battery"}});
  EXPECT_EQ(ok.status, 200) << ok.body;
  EXPECT_TRUE(ok.json().is_object());
  // The password is one just accepted, so only the missing token can explain the 401.
  EXPECT_EQ(client_.post_json(server_.url("/api/auth/set-password"), {{"password", "correct horse battery"}}).status,
            401);
}

}  // namespace
}  // namespace tavelo::testing
