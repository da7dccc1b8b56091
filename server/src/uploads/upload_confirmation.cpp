// Confirming an upload: the received bytes are checked and turned into the kept picture and its
// thumbnail, and an avatar replaces the owner's previous one.
#include <fmt/format.h>

#include "uploads/image_check.hpp"
#include "uploads/storage_keys.hpp"
#include "uploads/upload_rules.hpp"
#include "uploads/upload_service.hpp"

namespace tavelo::uploads {
namespace {

constexpr std::string_view find_for_confirm_sql =
    "SELECT owner_id, purpose, state, refusal, expires_at, declared_type FROM uploads WHERE file_id = $1";
// One confirmation at a time checks the bytes.
constexpr std::string_view start_check_sql =
    "UPDATE uploads SET state = 'checking', updated_at = $3 WHERE file_id = $1 AND owner_id = $2 AND state = 'received'"
    " RETURNING received_key";
// The kept files' names are recorded before the files are written, so that pruning finds them
// if this instance stops half way.
constexpr std::string_view record_keys_sql =
    "UPDATE uploads SET kept_key = $2, thumbnail_key = $3, kept_type = $4, width = $5, height = $6, updated_at = $7"
    " WHERE file_id = $1 AND state = 'checking'";
constexpr std::string_view back_to_received_sql =
    "UPDATE uploads SET state = 'received', updated_at = $2 WHERE file_id = $1 AND state = 'checking'";
constexpr std::string_view mark_rejected_sql =
    "UPDATE uploads SET state = 'rejected', refusal = $2, updated_at = $3 WHERE file_id = $1 AND state = 'checking'";
constexpr std::string_view mark_confirmed_sql =
    "UPDATE uploads SET state = 'confirmed', updated_at = $2 WHERE file_id = $1 AND state = 'checking'";
// Taken first: the user's row lock makes two avatar confirmations of one user take turns, so the
// later one also retires the earlier one's picture.
constexpr std::string_view set_avatar_sql = "UPDATE users SET avatar_url = $2, updated_at = $3 WHERE id = $1";
constexpr std::string_view retire_old_avatars_sql =
    "DELETE FROM uploads WHERE owner_id = $1 AND purpose = 'avatar' AND state = 'confirmed' AND file_id <> $2"
    " RETURNING kept_key, thumbnail_key";

std::string_view purpose_name(upload_purpose purpose) { return purpose == upload_purpose::avatar ? "avatar" : "post"; }

// Why a confirmation cannot proceed from this state.
error refusal_for_state(std::string_view state, std::string_view refusal, std::int64_t expires_at, std::int64_t now) {
  if (state == "pending") {
    if (expires_at <= now)
      return {status::gone, "The upload address expired before the picture arrived; upload it again", {}};
    return {status::conflict, "The picture has not arrived yet: send it to the upload address first", {}};
  }
  if (state == "checking") return {status::conflict, "This upload is already being confirmed", {}};
  if (state == "rejected") return {status::conflict, fmt::format("This upload was refused: {}", refusal), {}};
  return {status::conflict, "This upload was already confirmed", {}};
}

result<void> run(store::connection& conn, std::string_view sql, std::initializer_list<store::value> params) {
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto done = conn.query(sql, params);
  if (!done) return std::unexpected(done.error());
  return tx->commit();
}

void remove_quietly(object_storage& storage, const std::string& key) {
  if (key.empty()) return;
  // What stays behind is only disk space; the confirmation itself has succeeded or failed already.
  if (auto removed = storage.remove(key); !removed) {
    fmt::print(stderr, "warning: could not remove stored file {}: {}\n", key, describe(removed.error()));
  }
}

}  // namespace

result<confirmed_picture> upload_service::confirm(store::connection& conn, std::int64_t owner_id,
                                                  upload_purpose purpose, std::string_view file_id) {
  if (!is_file_id(file_id)) return fail(status::not_found, "No such upload");
  const std::string id(file_id);
  auto found = conn.query(find_for_confirm_sql, {id});
  if (!found) return std::unexpected(found.error());
  // Somebody else's upload is reported like a missing one.
  if (found->empty() || found->first().integer(0) != owner_id || found->first().text(1) != purpose_name(purpose)) {
    return fail(status::not_found, "No such upload");
  }
  const auto& row = found->first();
  const std::int64_t now = time_.now_ms();
  const std::string state = row.text(2);
  if (state != "received") return std::unexpected(refusal_for_state(state, row.text(3), row.integer(4), now));
  if (row.integer(4) + confirm_grace_ms <= now) {
    return fail(status::gone, "The upload has expired; upload the picture again");
  }
  const auto declared = type_of_media_type(row.text(5));
  if (!declared) return fail(status::internal, "stored upload has an unknown declared type", row.text(5));

  // Waiting is done before the upload is marked as being checked, so that a refusal leaves nothing
  // to undo.
  auto turn = decoding_.enter();
  if (!turn) return std::unexpected(turn.error());
  std::string received_key;
  {
    auto tx = store::transaction::begin(conn);
    if (!tx) return std::unexpected(tx.error());
    auto started = conn.query(start_check_sql, {id, owner_id, now});
    if (!started) return std::unexpected(started.error());
    if (started->empty()) return fail(status::conflict, "This upload is already being confirmed");
    received_key = started->first().text(0);
    if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  }
  // A failure of ours leaves the upload to be confirmed again; a bad picture is refused for good.
  std::vector<std::string> written;
  auto give_back = [&](const error& e) -> std::unexpected<error> {
    for (const auto& key : written) remove_quietly(storage_, key);
    if (e.code >= status::internal) {
      (void)run(conn, back_to_received_sql, {id, time_.now_ms()});
    } else {
      (void)run(conn, mark_rejected_sql, {id, e.message, time_.now_ms()});
      remove_quietly(storage_, received_key);
    }
    return std::unexpected(e);
  };

  // The bytes as sent (up to the upload limit) are dropped as soon as they are checked.
  auto prepared = [&]() -> result<prepared_picture> {
    auto received = storage_.get(received_key);
    if (!received) {
      return std::unexpected(received.error().code == status::not_found
                                 ? hidden_error(status::internal, "received upload file is missing")
                                 : received.error());
    }
    return prepare_picture(*declared, received->bytes);
  }();
  turn->release();
  if (!prepared) return give_back(prepared.error());

  const std::string kept_key = new_storage_key(prepared->kept.extension);
  const std::string thumbnail_key = new_storage_key(prepared->thumbnail.extension);
  if (auto recorded = run(conn, record_keys_sql,
                          {id, kept_key, thumbnail_key, std::string(prepared->kept.media_type),
                           std::int64_t{prepared->kept.width}, std::int64_t{prepared->kept.height}, time_.now_ms()});
      !recorded) {
    return give_back(recorded.error());
  }
  for (const auto& [key, picture] :
       {std::pair{&kept_key, &prepared->kept}, std::pair{&thumbnail_key, &prepared->thumbnail}}) {
    if (auto stored = storage_.put(*key, picture->bytes, picture->media_type); !stored)
      return give_back(stored.error());
    written.push_back(*key);
  }

  confirmed_picture out{id, urls_.uploaded_file(kept_key), urls_.uploaded_file(thumbnail_key)};
  // Answers the files of the avatars this one replaces.
  auto put_to_use = [&]() -> result<std::vector<std::string>> {
    auto tx = store::transaction::begin(conn);
    if (!tx) return std::unexpected(tx.error());
    if (purpose == upload_purpose::avatar) {
      if (auto set = conn.query(set_avatar_sql, {owner_id, out.url, now}); !set) return std::unexpected(set.error());
    }
    auto confirmed = conn.query(mark_confirmed_sql, {id, now});
    if (!confirmed) return std::unexpected(confirmed.error());
    if (confirmed->affected != 1) return fail(status::internal, "upload left the checking state during its check");
    std::vector<std::string> retired;
    if (purpose == upload_purpose::avatar) {
      auto old = conn.query(retire_old_avatars_sql, {owner_id, id});
      if (!old) return std::unexpected(old.error());
      for (const auto& r : old->rows) {
        for (std::size_t i = 0; i < 2; ++i) {
          if (!r.is_null(i)) retired.push_back(r.text(i));
        }
      }
    }
    if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
    return retired;
  };
  auto retired = put_to_use();
  if (!retired) return give_back(retired.error());
  remove_quietly(storage_, received_key);
  for (const auto& key : *retired) remove_quietly(storage_, key);
  return out;
}

}  // namespace tavelo::uploads
