/*
 * Parses a small built-in contact list with the importer and writes the result for the organiser.
 */
#include "demo/contact_seed.hpp"

#include "contacts/contact_import.hpp"
#include "contacts/phone_normalise.hpp"

namespace tavelo::demo {
namespace {

// Read through the same import as an organiser's file, so the demo rows obey the same rules.
constexpr std::string_view imported_list =
    "Name,Phone,Email\n"
    "Priya Natarajan,,priya.natarajan@example.com\n"
    "Tomas Ortega,(555) 010-7001,\n"
    "Lena Fischer,+49 151 2345 6789,lena.fischer@example.de\n"
    "Jordan Blake,,jordan.blake@example.org\n"
    "Sam Whitaker,555.010.7002,\n"
    "Noor Haddad,+44 7700 900123,noor@example.co.uk\n";

}  // namespace

result<void> seed_imported_contacts(store::database& db, std::int64_t organiser_id, std::int64_t now_ms) {
  // The US code is for numbers written without a country code, such as "(555) 010-7001"; "+49 ..."
  // brings its own.
  auto plan = contacts::plan_import(imported_list, *contacts::calling_code("US"));
  if (!plan) return std::unexpected(plan.error());
  // A rejected line fails the whole seed before a connection is taken, so a mistake in the list
  // shows up instead of leaving a contact out.
  if (!plan->rejected.empty()) {
    return fail(status::internal, "The demo contact list has a rejected line", plan->rejected.front().reason);
  }
  auto conn = db.acquire();
  if (!conn) return std::unexpected(conn.error());
  auto written = contacts::write_import(**conn, organiser_id, *plan, now_ms);
  if (!written) return std::unexpected(written.error());
  return {};
}

}  // namespace tavelo::demo
