/*
 * Turns the HTTP requests for conversations into calls on the messaging functions and their
 * results into JSON. Each handler checks path, query and body before it takes a connection, then
 * passes errors on unchanged. The two polled reads, the inbox and the newest message page, compare
 * a version tag first and skip the costly queries when the client's copy still matches. Sending a
 * message and creating a missing concierge conversation open their transaction here; the handlers
 * for creating, reading, pinning and leaving rely on the transaction inside the function they
 * call.
 */
#include "messaging/conversation_routes.hpp"

#include "calendar/civil_time.hpp"
#include "http/json_fields.hpp"
#include "messaging/concierge.hpp"
#include "messaging/conversations.hpp"
#include "messaging/inbox_version.hpp"
#include "messaging/messages.hpp"
#include "messaging/revalidation.hpp"
#include "messaging/voice_sample.hpp"
#include "requests/query_string.hpp"
#include "social/post_text.hpp"

namespace tavelo::messaging {
namespace {

// A message is something to read on a phone, not a document.
constexpr std::size_t max_message_chars = 4000;
// The interface asks for 50; a page never costs more than twice that.
constexpr std::int64_t default_page_size = 50;
constexpr std::int64_t max_page_size = 100;
// Part of every version tag: raise it when the list or page answer changes shape, so a client
// holding an answer of the old shape is sent the new one.
constexpr std::int64_t answer_format = 1;

result<std::int64_t> conversation_id(const http::context& ctx) {
  return requests::path_id(ctx.param("conversationId"), "Conversation");
}

// The time enters only through member_details_period, so the same user and version give the same
// tag for as long as that function returns the same value. When it changes, the client gets a full
// answer even though the version stood still.
std::string inbox_tag(std::int64_t user_id, std::int64_t version, std::int64_t now_ms) {
  return version_tag("inbox", {answer_format, user_id, version, member_details_period(now_ms)});
}

// The version is read before the list: a change committed in between makes the body newer than
// its tag, which costs one more full answer but never hides the change.
http::handler_result list_route(const clock& time, http::context& ctx, const http::principal& caller) {
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // Read once, so the tag compared, the tag sent and the time stored with a new concierge
  // conversation all rest on the same moment.
  const std::int64_t now = time.now_ms();
  auto version = inbox_version(**conn, caller.user_id);
  if (!version) return std::unexpected(version.error());
  // A tag was only ever given after the concierge conversation existed, so a match needs no check.
  if (const std::string tag = inbox_tag(caller.user_id, *version, now); unchanged(ctx.req, tag)) {
    return not_modified(tag);
  }
  auto concierge = find_system_conversation(**conn, caller.user_id);
  if (!concierge) return std::unexpected(concierge.error());
  if (!*concierge) {
    // Only the first read ever writes: the concierge conversation is there from then on.
    auto tx = store::transaction::begin(**conn);
    // ensure_system_conversation writes the conversation, the membership and the welcome in
    // separate statements and opens no transaction of its own, so it needs this one to keep them
    // together.
    if (!tx) return std::unexpected(tx.error());
    if (auto made = ensure_system_conversation(**conn, caller.user_id, now); !made) {
      return std::unexpected(made.error());
    }
    if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
    // Read again after the commit and still before the list, so the tag describes a state that
    // includes the new conversation. The tag built above from the earlier version is not reused.
    version = inbox_version(**conn, caller.user_id);
    if (!version) return std::unexpected(version.error());
  }
  auto list = list_conversations(**conn, caller.user_id);
  if (!list) return std::unexpected(list.error());
  return tagged_json({{"conversations", std::move(*list)}}, inbox_tag(caller.user_id, *version, now));
}

// Checks the form of the list only. An empty list passes here and is refused by
// create_conversation, which also looks up whether the users exist.
result<std::vector<std::int64_t>> member_ids_field(const nlohmann::json& body) {
  auto it = body.find("memberIds");
  if (it == body.end() || it->is_null()) return fail(status::bad_request, "Field 'memberIds' is required");
  if (!it->is_array()) return fail(status::bad_request, "Field 'memberIds' must be a list of user ids");
  // Counts the raw entries, including duplicates and the caller's own id, which
  // create_conversation removes later. The limit is tested before the loop so that an oversized
  // list is not walked.
  if (it->size() > max_group_members) {
    return fail(status::bad_request, "Field 'memberIds' names more people than a conversation holds");
  }
  std::vector<std::int64_t> ids;
  for (const auto& id : *it) {
    // 7.0 and "7" are not integers to the JSON library and are refused. A number above the signed
    // range, such as 9223372036854775808, is held as unsigned and turns negative in the
    // conversion, so the test for a positive id refuses it too.
    if (!id.is_number_integer() || id.get<std::int64_t>() <= 0) {
      return fail(status::bad_request, "Field 'memberIds' must be a list of user ids");
    }
    ids.push_back(id.get<std::int64_t>());
  }
  return ids;
}

http::handler_result create_route(const clock& time, http::context& ctx, const http::principal& caller) {
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  auto ids = member_ids_field(*body);
  if (!ids) return std::unexpected(ids.error());
  std::optional<std::string> name;
  // A missing or null name leaves the optional empty, and that decides the kind of conversation:
  // create_conversation opens a direct one for a single other person without a name, and a group
  // as soon as a name is given.
  if (body->contains("name") && !(*body)["name"].is_null()) {
    auto given = social::trimmed_text_field(*body, "name", max_conversation_name_chars);
    if (!given) return std::unexpected(given.error());
    name = std::move(*given);
  }
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // Commits before it returns, so the record below is read outside that transaction. The id may
  // belong to a direct conversation that existed before; the answer is 201 in that case as well.
  auto id = create_conversation(**conn, caller.user_id, std::move(*ids), name, time.now_ms());
  if (!id) return std::unexpected(id.error());
  auto record = conversation_json(**conn, *id, caller.user_id);
  if (!record) return std::unexpected(record.error());
  return http::json_response(201, *record);
}

// Two ways to answer: a request with a cursor is an older page, compared by its body after it was
// read, and one without is the newest page, compared by version before it is read.
http::handler_result messages_route(const clock& time, http::context& ctx, const http::principal& caller) {
  auto id = conversation_id(ctx);
  if (!id) return std::unexpected(id.error());
  auto limit = requests::query_integer(ctx.req, "limit", default_page_size, 1, max_page_size);
  if (!limit) return std::unexpected(limit.error());
  std::optional<message_cursor> after;
  // An empty cursor parameter is treated like a missing one and leads to the newest page, while a
  // malformed one is an error and does not fall back.
  if (auto text = requests::query_param(ctx.req, "cursor"); text && !text->empty()) {
    auto decoded = decode_cursor(*text);
    if (!decoded) return std::unexpected(decoded.error());
    after = *decoded;
  }
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  if (after) {
    // An older page changes only when one of its messages is deleted: rarely polled, tagged by its body.
    if (auto member = require_member(**conn, *id, caller.user_id); !member) return std::unexpected(member.error());
    // The page query is given the conversation but not the caller, so the membership check above
    // is what keeps other people's messages out and must stay in front.
    auto page = message_page(**conn, *id, after, *limit);
    if (!page) return std::unexpected(page.error());
    return revalidated_json(ctx.req, *page);
  }
  // The newest page, polled while the chat is open: every write to the conversation raises its
  // version, which is read (with the membership) before the page.
  auto version = member_conversation_version(**conn, *id, caller.user_id);
  if (!version) return std::unexpected(version.error());
  // The limit belongs in the tag because the same version read with limit 20 and with limit 50
  // gives different bodies. Anything else that comes to shape the page has to be added here, or a
  // client would be told that its outdated copy is current.
  const std::string tag =
      version_tag("page", {answer_format, caller.user_id, *id, *version, *limit, member_details_period(time.now_ms())});
  if (unchanged(ctx.req, tag)) return not_modified(tag);
  // No cursor can be set at this point, so this asks for the newest messages.
  auto page = message_page(**conn, *id, after, *limit);
  if (!page) return std::unexpected(page.error());
  return tagged_json(*page, tag);
}

// Stores one text message, and in the concierge conversation the acknowledgement with it. The
// order is lock, membership check, message, reply, commit; the answer is sent only once the commit
// succeeded.
http::handler_result send_route(const clock& time, http::context& ctx, const http::principal& caller) {
  auto id = conversation_id(ctx);
  if (!id) return std::unexpected(id.error());
  auto body = http::parse_json_object(ctx.req);
  if (!body) return std::unexpected(body.error());
  // A missing or null type counts as text. Any other value, including one that is not a string,
  // compares unequal and is refused.
  if (auto type = body->find("type"); type != body->end() && !type->is_null() && *type != "text") {
    return fail(status::bad_request, "Field 'type' must be \"text\": pictures and voice come through uploads");
  }
  auto text = social::trimmed_text_field(*body, "text", max_message_chars);
  if (!text) return std::unexpected(text.error());

  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  // One time for both messages, so the acknowledgement carries the same moment as the message it
  // answers.
  const std::int64_t now = time.now_ms();
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  // Locked before the membership check, so a member who is leaving at this moment either sends
  // first or is refused.
  if (auto locked = lock_conversation(**conn, *id); !locked) return std::unexpected(locked.error());
  auto type = require_member(**conn, *id, caller.user_id);
  if (!type) return std::unexpected(type.error());
  auto stored = append_message(**conn, *id, text_message(caller.user_id, *text), now);
  if (!stored) return std::unexpected(stored.error());
  // This is the type of the conversation that require_member returned, not the field of the
  // request body. The reply shares the transaction, so if it fails the user's message is not
  // committed either.
  if (*type == "system") {
    if (auto replied = acknowledge(**conn, *id, now); !replied) return std::unexpected(replied.error());
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  // Built from the stored id and time plus the values just written, without reading the message
  // back. Its fields have to be kept in step by hand with what the message pages return.
  return http::json_response(201, {{"id", stored->id},
                                   {"conversationId", *id},
                                   {"senderId", caller.user_id},
                                   {"type", "text"},
                                   {"text", *text},
                                   {"createdAt", calendar::iso_utc(stored->created_at)},
                                   {"isDeleted", false}});
}

http::handler_result read_route(http::context& ctx, const http::principal& caller) {
  auto id = conversation_id(ctx);
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  if (auto done = mark_read(**conn, *id, caller.user_id); !done) return std::unexpected(done.error());
  // The zero needs no query: mark_read succeeds only after it has set the caller's count to zero
  // and committed.
  return http::json_response(200, {{"unreadCount", 0}});
}

// Sets the given state and does not toggle it, so a repeated request from the same member gives
// the same answer.
http::handler_result pin_route(http::context& ctx, const http::principal& caller, bool pinned) {
  auto id = conversation_id(ctx);
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  if (auto done = set_pinned(**conn, *id, caller.user_id, pinned); !done) return std::unexpected(done.error());
  return http::json_response(200, {{"isPinned", pinned}});
}

http::handler_result leave_route(const clock& time, http::context& ctx, const http::principal& caller) {
  auto id = conversation_id(ctx);
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  if (auto done = leave_conversation(**conn, *id, caller.user_id, time.now_ms()); !done) {
    return std::unexpected(done.error());
  }
  return http::json_response(200, {{"left", true}});
}

// The path names no conversation, so the caller's id is handed to delete_message together with the
// message id.
http::handler_result delete_route(const clock& time, http::context& ctx, const http::principal& caller) {
  auto id = requests::path_id(ctx.param("messageId"), "Message");
  if (!id) return std::unexpected(id.error());
  auto conn = ctx.connection();
  if (!conn) return std::unexpected(conn.error());
  if (auto done = delete_message(**conn, *id, caller.user_id, time.now_ms()); !done) {
    return std::unexpected(done.error());
  }
  return http::json_response(200, {{"deleted", true}});
}

}  // namespace

void add_conversation_routes(http::router& routes, const clock& time) {
  // The handlers keep this pointer after the function has returned, so the clock must live as long
  // as the router can call them.
  const auto* t = &time;
  // Fits handlers that take a clock first to the two-argument form the router calls. The pointer
  // and the function are captured by value, since the locals here are gone by the time a request
  // arrives. Handlers without a clock, such as read_route, are registered directly.
  auto with_time = [t](auto fn) {
    return [t, fn](http::context& ctx, const http::principal& caller) { return fn(*t, ctx, caller); };
  };
  routes.add_signed_in("GET", "/api/conversations", with_time(list_route));
  routes.add_signed_in("POST", "/api/conversations", with_time(create_route));
  routes.add_signed_in("GET", "/api/conversations/{conversationId}/messages", with_time(messages_route));
  routes.add_signed_in("POST", "/api/conversations/{conversationId}/messages", with_time(send_route));
  routes.add_signed_in("POST", "/api/conversations/{conversationId}/read", read_route);
  routes.add_signed_in("POST", "/api/conversations/{conversationId}/leave", with_time(leave_route));
  for (auto [action, pinned] : {std::pair{"pin", true}, std::pair{"unpin", false}}) {
    // Each round registers its own handler with its own copy of the flag, so pin holds true and
    // unpin false.
    routes.add_signed_in(
        "PATCH", std::string("/api/conversations/{conversationId}/") + action,
        [pinned](http::context& ctx, const http::principal& caller) { return pin_route(ctx, caller, pinned); });
  }
  routes.add_signed_in("DELETE", "/api/conversations/messages/{messageId}", with_time(delete_route));
  add_voice_sample_routes(routes);
}

}  // namespace tavelo::messaging
