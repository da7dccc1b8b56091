// Hostile request bodies against every write route: wrong types, huge and negative numbers, texts
// that fill the body limit, deep nesting, invalid UTF-8, NUL and other unsafe characters, duplicate
// keys and broken JSON. Each must be refused with a 4xx (never a 5xx, never a dropped connection),
// and the service must still answer /api/health after each one.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "http_client.hpp"
#include "server_process.hpp"
#include "sign_in.hpp"

namespace tavelo::testing {
namespace {

// The server's body limit; texts are sized to fill it, and one case goes past it.
constexpr std::size_t body_limit = 1024 * 1024;
// Whole bodies: deep enough to exhaust a recursive reader's stack. Field values: far beyond any
// real body's depth, and cheaper to send once per field.
constexpr std::size_t deep_body_nesting = 100'000;
constexpr std::size_t deep_value_nesting = 1'000;
// Room left in a body that should just fit under the limit.
constexpr std::size_t limit_margin = 64;
// Past every field's length cap (the longest, an event description, is 5,000 characters) and cheap
// enough to send for every text field; one text per route fills the whole body instead.
constexpr std::size_t long_text_bytes = 10 * 1024;
// The quotes belong to the marker, so replacing it removes them too, and the value put in its
// place can be any raw JSON token and not only a string.
constexpr std::string_view marker = "\"@@hostile@@\"";

// Picks the list of wrong values in hostile_values. A flat_object is an object whose entries must
// themselves be plain texts: both a nested object and a number inside it count as hostile.
enum class kind { text, integer, boolean, flat_object };

struct field {
  std::string name;
  kind type;
};

// fields must hold at least one entry, and the first one must also be a key of valid:
// hostile_bodies takes front() and looks it up with at(), which throws for a missing key.
struct write_route {
  std::string method;
  std::string path;
  nlohmann::json valid;  // a body the route takes (or would, but for state such as a pending code)
  std::vector<field> fields;
};

// The body is kept as raw bytes and not as a JSON value, because many cases are broken JSON or
// contain bytes that a JSON library would refuse to write.
struct hostile_body {
  std::string what;
  std::string body;
};

// Gives balanced brackets, so nested(3) is "[[[]]]" and depth is the only unusual thing about the
// text. It takes two bytes per level: the 100,000 levels of a deep body come to 200,000 bytes,
// well below the body limit, so size is not what gets it refused.
std::string nested(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Hostile values as raw JSON text, so that bytes no JSON writer produces can be sent too.
std::vector<std::pair<std::string, std::string>> hostile_values(kind type) {
  // These go to fields of every kind. In the UTF-8 case, 0xFF and 0xFE can never occur in UTF-8,
  // and 0xC3 starts a two-byte character that the closing quote cuts short. The surrogate is sent
  // as a six-character escape, so the body is plain ASCII and the fault appears only once the
  // escape is decoded.
  std::vector<std::pair<std::string, std::string>> common = {
      {"deep nesting", nested(deep_value_nesting)},
      {"invalid UTF-8", "\"\xff\xfe\xc3\""},
      {"lone surrogate escape", R"("\ud800")"},
  };
  std::vector<std::pair<std::string, std::string>> by_kind;
  switch (type) {
    case kind::text:
      // The last three are real JSON strings, so a check of the type alone lets them through; the
      // raw literals keep the escapes for the server to decode. 1e309 is valid JSON but exceeds
      // the largest double, about 1.8e308. U+202E reverses the direction in which the text after
      // it is displayed.
      by_kind = {{"number", "42"},
                 {"negative number", "-1"},
                 {"huge number", "1e309"},
                 {"boolean", "true"},
                 {"array", R"(["x"])"},
                 {"object", R"({"x":"y"})"},
                 {"NUL character", R"("a\u0000b")"},
                 {"control character", R"("a\u0007b")"},
                 {"text-direction override", R"("\u202Eevil")"}};
      break;
    case kind::integer:
      // The limits sit one step outside the integer types: 2^63 is one more than the largest
      // signed 64-bit value, 2^64 one more than the largest unsigned one, and the negative number
      // one less than the smallest signed one. A reader that wraps or rounds would turn them into
      // ordinary numbers.
      by_kind = {{"text", R"("7")"},
                 {"boolean", "true"},
                 {"array", "[1]"},
                 {"object", "{}"},
                 {"fraction", "1.5"},
                 {"negative", "-1"},
                 {"2^63", "9223372036854775808"},
                 {"2^64", "18446744073709551616"},
                 {"below -2^63", "-9223372036854775809"},
                 {"huge number", "1e309"}};
      break;
    case kind::boolean:
      // The text "true" and the number 1 are near misses that a lenient conversion would take for
      // a boolean.
      by_kind = {{"text", R"("true")"}, {"number", "1"}, {"negative number", "-1"}, {"array", "[]"}, {"object", "{}"}};
      break;
    case kind::flat_object:
      // The last three are objects, so they pass a check on the field itself and must be caught by
      // looking at each entry.
      by_kind = {{"text", R"("web")"},
                 {"number", "42"},
                 {"array", R"(["web"])"},
                 {"nested object", R"({"platform":{"name":"web"}})"},
                 {"number entry", R"({"platform":42})"},
                 {"NUL in an entry", R"({"platform":"a\u0000b"})"}};
      break;
  }
  common.insert(common.end(), by_kind.begin(), by_kind.end());
  return common;
}

// Writes a placeholder under the name, serialises the body and swaps the quoted placeholder for
// the raw value. With {"quantity":1} and the value 1.5 the text goes through
// {"quantity":"@@hostile@@"} to {"quantity":1.5}. A name that valid lacks is added, which the
// "extra" cases use. The first match is replaced, so no valid body may contain the marker itself.
std::string with_value(const nlohmann::json& valid, const std::string& name, const std::string& value) {
  nlohmann::json body = valid;
  body[name] = "@@hostile@@";
  std::string text = body.dump();
  return text.replace(text.find(marker), marker.size(), value);
}

// A text value that brings the whole body to just under the limit.
std::string filling_text(const nlohmann::json& valid, const std::string& name) {
  // Measures the body with an empty text, whose two quotes are thereby already counted. For
  // {"phoneNumber":""} that is 18 bytes, so 1,048,576 - 64 - 18 = 1,048,494 letters are added and
  // the body ends 64 bytes under the limit.
  std::size_t others = with_value(valid, name, "\"\"").size();
  return "\"" + std::string(body_limit - limit_margin - others, 'x') + "\"";
}

// Crosses each field with the values for its kind, then adds bodies that are wrong as a whole. A
// route with a single text field yields 25 bodies: 12 hostile values, one 10 KiB text and 12
// whole-body cases.
std::vector<hostile_body> hostile_bodies(const write_route& route) {
  std::vector<hostile_body> out;
  for (const auto& f : route.fields) {
    for (const auto& [what, value] : hostile_values(f.type)) {
      out.push_back({"field '" + f.name + "': " + what, with_value(route.valid, f.name, value)});
    }
    // For the other kinds a long text would only be one more wrong type, which their lists already
    // cover.
    if (f.type == kind::text) {
      out.push_back({"field '" + f.name + "': 10 KiB text",
                     with_value(route.valid, f.name, "\"" + std::string(long_text_bytes, 'x') + "\"")});
    }
  }
  const std::string valid = route.valid.dump();
  const std::string first = route.fields.front().name;
  // Both halves go through dump(), so the entry is correctly quoted and can be pasted in front of
  // an existing body.
  const std::string first_entry = nlohmann::json(first).dump() + ":" + route.valid.at(first).dump();
  out.push_back({"field '" + first + "': text filling the body limit",
                 with_value(route.valid, first, filling_text(route.valid, first))});
  out.push_back({"deeply nested body", nested(deep_body_nesting)});
  // The listed fields all keep their valid values, so a check on those cannot be what refuses this
  // body.
  out.push_back({"deep nesting in a field nobody reads", with_value(route.valid, "extra", nested(deep_body_nesting))});
  // Dropping the opening brace of the valid text lets the entry go in front, as in
  // {"quantity":1,"quantity":1}. Both copies carry the same value, so the repetition is the only
  // thing wrong.
  out.push_back({"duplicate key", "{" + first_entry + "," + valid.substr(1)});
  // The zero byte is added as a one-character std::string, because appending a C string would stop
  // at the NUL and lose it. Unlike the escaped form among the text values, a raw control character
  // is not allowed inside a JSON string.
  out.push_back(
      {"raw NUL byte in a text", "{" + nlohmann::json(first).dump() + ":\"a" + std::string(1, '\0') + "b\"}"});
  out.push_back({"invalid UTF-8 in a key", "{\"\xff\xfe\":1}"});
  out.push_back({"array body", "[]"});
  out.push_back({"text body", R"("text")"});
  out.push_back({"number body", "42"});
  out.push_back({"truncated", valid.substr(0, valid.size() - 1)});
  // The document before the last byte is complete, so a reader that stops after the first value
  // would accept it.
  out.push_back({"trailing bytes", valid + "x"});
  // The letters alone equal the limit; the key, quotes and braces around them push the body over
  // it.
  out.push_back({"one mebibyte text: past the body limit",
                 with_value(route.valid, "extra", "\"" + std::string(body_limit, 'x') + "\"")});
  return out;
}

// Keeps failure messages readable, as some bodies are a mebibyte long. The cut counts bytes, so it
// can split a multi-byte character.
std::string shown(const std::string& body) {
  constexpr std::size_t shown_bytes = 120;
  return body.size() <= shown_bytes ? body
                                    : body.substr(0, shown_bytes) + "... (" + std::to_string(body.size()) + " bytes)";
}

class HostileInput : public ::testing::Test {
 protected:
  // Creates real rows, so that the paths built in write_routes lead to an existing event, order
  // and post. The order matters: the event's id is needed by the steps that follow it, and it is
  // published before the guest joins. A failed ASSERT here keeps GoogleTest from running the test
  // body.
  void SetUp() override {
    organiser_ = sign_in(server_, client_, "+15550109100");
    guest_ = sign_in(server_, client_, "+15550109101");
    auto created = send("POST", "/api/events",
                        R"({"name":"Hostile night","startDate":"2030-06-01T19:00:00.000Z","isPublic":true,)"
                        R"("isPaid":true,"doorCoverPriceCents":1500,"maxCapacity":100})",
                        organiser_.access_token);
    ASSERT_EQ(created.status, 201) << created.body;
    event_ = std::to_string(created.json().at("id").get<std::int64_t>());
    auto published = send("PATCH", "/api/events/" + event_, R"({"status":"published"})", organiser_.access_token);
    ASSERT_EQ(published.status, 200) << published.body;
    auto joined = send("POST", "/api/events/" + event_ + "/rsvp", "{}", guest_.access_token);
    ASSERT_EQ(joined.status, 201) << joined.body;
    // Kept as a number because it is sent inside a body, while the other ids are kept as text for
    // use in paths.
    attendee_ = joined.json().at("attendee").at("id").get<std::int64_t>();
    auto ordered = send("POST", "/api/events/" + event_ + "/orders", R"({"quantity":1})", organiser_.access_token);
    ASSERT_EQ(ordered.status, 201) << ordered.body;
    order_ = std::to_string(ordered.json().at("id").get<std::int64_t>());
    auto posted = send("POST", "/api/posts", R"({"text":"Doors at eight"})", organiser_.access_token);
    ASSERT_EQ(posted.status, 201) << posted.body;
    post_ = std::to_string(posted.json().at("id").get<std::int64_t>());
  }

  http_answer send(const std::string& method, const std::string& path, const std::string& body,
                   const std::string& bearer) {
    std::vector<std::string> headers = {"Content-Type: application/json"};
    if (!bearer.empty()) headers.push_back("Authorization: Bearer " + bearer);
    return client_.send(method, server_.url(path), body, headers);
  }

  // Call this only after SetUp has filled the ids, since they are copied into the paths and
  // bodies. For a new route, give a body it would take and list each field to attack; the first
  // one listed also serves the filling-text, duplicate-key and raw-NUL cases.
  std::vector<write_route> write_routes() const {
    const nlohmann::json event_fields = {{"name", "Hostile night"},
                                         {"description", "About"},
                                         {"location", "Pier 4"},
                                         {"startDate", "2030-06-01T19:00:00.000Z"},
                                         {"endDate", "2030-06-01T23:00:00.000Z"},
                                         {"status", "draft"},
                                         {"venueId", 0},
                                         {"maxCapacity", 10},
                                         {"doorCoverPriceCents", 0},
                                         {"isPublic", true},
                                         {"isPaid", false}};
    const std::vector<field> event_field_kinds = {
        {"name", kind::text},        {"description", kind::text},    {"location", kind::text},
        {"startDate", kind::text},   {"endDate", kind::text},        {"status", kind::text},
        {"venueId", kind::integer},  {"maxCapacity", kind::integer}, {"doorCoverPriceCents", kind::integer},
        {"isPublic", kind::boolean}, {"isPaid", kind::boolean}};
    const nlohmann::json profile = {{"firstName", "Ada"},
                                    {"lastName", "Byron"},
                                    {"userName", "ada_hostile"},
                                    {"email", "ada@example.com"},
                                    {"bio", "Engines"}};
    const std::vector<field> profile_kinds = {{"firstName", kind::text},
                                              {"lastName", kind::text},
                                              {"userName", kind::text},
                                              {"email", kind::text},
                                              {"bio", kind::text}};
    const std::string event_path = "/api/events/" + event_;
    return {
        {"POST", "/api/auth/request-otp", {{"phoneNumber", "+15550109102"}}, {{"phoneNumber", kind::text}}},
        {"POST",
         "/api/auth/verify-otp",
         {{"phoneNumber", "+15550109103"}, {"code", "123456"}, {"deviceInfo", {{"platform", "web"}}}},
         {{"phoneNumber", kind::text}, {"code", kind::text}, {"deviceInfo", kind::flat_object}}},
        {"POST", "/api/auth/refresh", {{"refreshToken", "not-a-refresh-token"}}, {{"refreshToken", kind::text}}},
        {"POST", "/api/auth/set-password", {{"password", "correct horse battery"}}, {{"password", kind::text}}},
        {"PATCH", "/api/auth/me", profile, profile_kinds},
        {"PUT", "/api/users/profile", profile, profile_kinds},
        {"POST", "/api/events", event_fields, event_field_kinds},
        {"PATCH", event_path, event_fields, event_field_kinds},
        {"POST", event_path + "/rsvp", {{"status", "requested"}}, {{"status", kind::text}}},
        {"POST", event_path + "/check-ins", {{"attendeeId", attendee_}}, {{"attendeeId", kind::integer}}},
        {"POST", event_path + "/orders", {{"quantity", 1}}, {{"quantity", kind::integer}}},
        {"POST",
         event_path + "/orders/" + order_ + "/pay",
         {{"paymentToken", "tok_local_test_card"}},
         {{"paymentToken", kind::text}}},
        {"POST", "/api/public/events/" + event_ + "/view", {{"visitorId", "visitor-1"}}, {{"visitorId", kind::text}}},
        {"POST",
         "/api/posts",
         {{"text", "Hello"}, {"eventId", std::stoll(event_)}, {"isPublic", true}},
         {{"text", kind::text}, {"eventId", kind::integer}, {"isPublic", kind::boolean}}},
        {"POST", "/api/posts/" + post_ + "/comments", {{"text", "See you there"}}, {{"text", kind::text}}},
        {"POST",
         "/api/users/avatar/presigned-url",
         {{"contentType", "image/png"}, {"fileName", "me.png"}},
         {{"contentType", kind::text}, {"fileName", kind::text}}},
        {"POST",
         "/api/uploads/presigned-url",
         {{"contentType", "image/jpeg"}, {"fileName", "stage.jpg"}},
         {{"contentType", kind::text}, {"fileName", kind::text}}},
        {"POST", "/api/users/avatar/confirm", {{"fileId", std::string(32, 'a')}}, {{"fileId", kind::text}}},
        {"POST", "/api/uploads/confirm", {{"fileId", std::string(32, 'a')}}, {{"fileId", kind::text}}},
    };
  }

  // After a dropped connection the server is restarted on the same database, so that one crash
  // does not hide the answers to every case after it.
  void restart_after(const std::string& what) {
    // Read before the restart, so that the tail comes from the run that lost the connection.
    std::string log = server_.log();
    constexpr std::size_t log_tail = 4000;
    // ADD_FAILURE records the failure without leaving the function, so the restart below still
    // happens.
    ADD_FAILURE() << what << "\nserver log (tail):\n"
                  << (log.size() > log_tail ? log.substr(log.size() - log_tail) : log);
    server_.kill_hard();
    server_.start();
  }

  server_process server_;
  http_client client_;
  session organiser_;
  session guest_;
  std::string event_;
  std::string order_;
  std::string post_;
  std::int64_t attendee_ = 0;
};

TEST_F(HostileInput, EveryWriteRouteAnswersFourHundredsAndStaysUp) {
  std::size_t cases = 0;
  for (const auto& route : write_routes()) {
    for (const auto& hostile : hostile_bodies(route)) {
      ++cases;
      const std::string label = route.method + " " + route.path + " with " + hostile.what + ": " + shown(hostile.body);
      try {
        // An HTTP error status comes back as a normal answer; an exception means that the transfer
        // itself failed, which is how a dropped connection is told from a wrong status.
        auto answer = send(route.method, route.path, hostile.body, organiser_.access_token);
        EXPECT_TRUE(answer.status >= 400 && answer.status < 500)
            << label << "\n  -> " << answer.status << " " << shown(answer.body);
      } catch (const std::exception& e) {
        restart_after(label + "\n  -> connection dropped: " + e.what());
        // The failure is already recorded and the server has just been started again, so a health
        // check would say nothing about this body.
        continue;
      }
      try {
        // Catches a server that answers the hostile request and fails only afterwards.
        auto health = client_.get(server_.url("/api/health"));
        EXPECT_EQ(health.status, 200) << "health after " << label;
      } catch (const std::exception& e) {
        restart_after("health after " + label + ": " + e.what());
      }
    }
  }
  // Without this, an empty table would pass because the loops would check nothing. The full table
  // makes 888 cases, so the bound tolerates a few removed routes but not a large loss.
  EXPECT_GT(cases, 400u) << "the table lost its rows";
}

}  // namespace
}  // namespace tavelo::testing
