/*
 * Fills a database that has no users with two accounts and then the rest of the demo content. The
 * accounts are committed first, and the organiser's id from that step is handed to nearly all the
 * seeders that follow. They run one after another with the same timestamp, and the first error
 * ends the run and is returned.
 */
#include "demo/demo_seed.hpp"

#include "demo/admin_seed.hpp"
#include "demo/blast_seed.hpp"
#include "demo/contact_seed.hpp"
#include "demo/data_set.hpp"
#include "demo/geofence_seed.hpp"
#include "demo/message_seed.hpp"
#include "demo/notification_seed.hpp"
#include "demo/pricing_seed.hpp"
#include "demo/social_seed.hpp"
#include "demo/team_seed.hpp"
#include "demo/wallet_seed.hpp"

namespace tavelo::demo {
namespace {

constexpr std::string_view any_user_sql = "SELECT id FROM users LIMIT 1";
// $9 is used twice, so both timestamps start out equal.
constexpr std::string_view insert_user_sql =
    "INSERT INTO users (phone_number, first_name, last_name, user_name, email, bio, role, is_verified,"
    " created_at, updated_at) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $9) RETURNING id";

}  // namespace

// Has three outcomes: an error, an empty optional when a user already exists, or the organiser's
// id. The check and the inserts share one transaction.
result<std::optional<std::int64_t>> insert_demo_accounts(store::database& db, std::int64_t now_ms) {
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  auto tx = store::transaction::begin(**conn);
  if (!tx) return std::unexpected(tx.error());
  auto any = (*conn)->query(any_user_sql);
  if (!any) return std::unexpected(any.error());
  if (!any->empty()) return std::optional<std::int64_t>{};

  using store::value;
  // The organiser must stay first, because the loop below returns the id of the first row
  // inserted. Values follow the order of $1 to $9 in the insert.
  const std::vector<std::vector<value>> people = {
      {organiser_phone, "Maya", "Ellison", "maya_events", "maya@example.com",
       "Rooftop sessions and late-night jazz in the city.", "user", std::int64_t{1}, now_ms},
      {administrator_phone, "Admin", "Tavelo", "tavelo_admin", nullptr, nullptr, "admin", std::int64_t{1}, now_ms},
  };
  std::optional<std::int64_t> organiser;
  for (const auto& person : people) {
    auto inserted = (*conn)->query(insert_user_sql, person);
    if (!inserted) return std::unexpected(inserted.error());
    if (!organiser) organiser = inserted->first().integer(0);
  }
  if (auto committed = tx->commit(); !committed) return std::unexpected(committed.error());
  return organiser;
}

result<bool> seed_if_empty(store::database& db, std::int64_t now_ms, const picture_store& pictures) {
  auto organiser = insert_demo_accounts(db, now_ms);
  if (!organiser) return std::unexpected(organiser.error());
  // The outer result was checked above; this tests the optional inside it. Past this line
  // **organiser is a valid id.
  if (!*organiser) return false;
  // Comes before the other seeders because it requires a database without events.
  if (auto generated = generate_data_set(db, **organiser, data_set_plan{}, now_ms); !generated) {
    return std::unexpected(generated.error());
  }
  if (auto social = seed_social(db, **organiser, now_ms); !social) return std::unexpected(social.error());
  if (auto pricing = seed_pricing(db, **organiser, now_ms); !pricing) return std::unexpected(pricing.error());
  if (auto fenced = seed_geofences(db, **organiser, now_ms); !fenced) return std::unexpected(fenced.error());
  if (auto teams = seed_teams(db, **organiser, now_ms); !teams) return std::unexpected(teams.error());
  if (auto listed = seed_imported_contacts(db, **organiser, now_ms); !listed) return std::unexpected(listed.error());
  if (auto blasted = seed_blasts(db, **organiser, now_ms); !blasted) return std::unexpected(blasted.error());
  if (auto paid = seed_wallet(db, **organiser, now_ms); !paid) return std::unexpected(paid.error());
  // Updates only rows that exist by now, so a seeder whose people or posts should get pictures
  // belongs above this call.
  if (auto drawn = add_demo_pictures(db, pictures, now_ms); !drawn) return std::unexpected(drawn.error());
  if (auto inbox = seed_messages(db, **organiser, pictures, now_ms); !inbox) return std::unexpected(inbox.error());
  if (auto told = seed_notifications_and_search(db, **organiser, now_ms); !told) return std::unexpected(told.error());
  if (auto moderated = seed_administration(db, now_ms); !moderated) return std::unexpected(moderated.error());
  // Reached only when every seeder succeeded.
  return true;
}

}  // namespace tavelo::demo
