/*
 * Turns a CSV file into a plan of contacts and, as a separate step, writes such a plan for one
 * owner. Planning maps the first record's headings to columns, reads each line into a contact or a
 * reason for rejecting it, and merges lines about the same person, all without the database. The
 * preview is made from the plan alone, so it still counts people whom writing then skips because
 * they are known from events. Planning and the upserts must identify a person the same way: by
 * phone, otherwise by lower-cased e-mail address.
 */
#include "contacts/contact_import.hpp"

#include <algorithm>
#include <cctype>
#include <unordered_map>
#include <unordered_set>
#include <variant>

#include <fmt/format.h>

#include "contacts/csv_records.hpp"
#include "contacts/phone_normalise.hpp"
#include "text/utf8.hpp"

namespace tavelo::contacts {
namespace {

// An organiser's list from another tool fits; a bigger one is imported in parts, so that one
// request holds the write transaction for seconds, not minutes.
constexpr std::size_t max_import_records = 50'000;
// The preview shows enough rows to see that the columns were read right.
constexpr std::size_t preview_rows = 10;
// Rejected lines beyond this are counted, not listed: a file of the wrong kind rejects them all.
constexpr std::size_t max_rejected_listed = 100;
// Applies to the first and the last name separately, after a full name has been split.
constexpr std::size_t max_name_chars = 100;
// RFC 5321 caps a forward path at 256 octets, the address at 254.
constexpr std::size_t max_email_chars = 254;
// A rejected value is quoted back only as far as it helps to find it in the file.
constexpr std::size_t max_quoted_chars = 40;

constexpr std::string_view account_phones_sql =
    "SELECT u.phone_number FROM owner_contacts c JOIN users u ON u.id = c.user_id WHERE c.owner_id = $1";
constexpr std::string_view count_imported_sql = "SELECT COUNT(*) FROM imported_contacts WHERE owner_id = $1";
// Importing a person again fills in what was missing and keeps what was there.
constexpr std::string_view upsert_by_phone_sql =
    "INSERT INTO imported_contacts (owner_id, first_name, last_name, phone_number, email, email_key, created_at)"
    " VALUES ($1, $2, $3, $4, $5, $6, $7) ON CONFLICT (owner_id, phone_number) DO UPDATE SET"
    " first_name = COALESCE(imported_contacts.first_name, excluded.first_name),"
    " last_name = COALESCE(imported_contacts.last_name, excluded.last_name),"
    " email = COALESCE(imported_contacts.email, excluded.email),"
    " email_key = COALESCE(imported_contacts.email_key, excluded.email_key)";
// The conflict target covers only rows without a phone, so the same address on a contact with a
// phone does not collide. The address is not updated: its key already matches, and the stored
// spelling stays.
constexpr std::string_view upsert_by_email_sql =
    "INSERT INTO imported_contacts (owner_id, first_name, last_name, phone_number, email, email_key, created_at)"
    " VALUES ($1, $2, $3, NULL, $4, $5, $6) ON CONFLICT (owner_id, email_key) WHERE phone_number IS NULL"
    " DO UPDATE SET first_name = COALESCE(imported_contacts.first_name, excluded.first_name),"
    " last_name = COALESCE(imported_contacts.last_name, excluded.last_name)";

enum class column { ignored, name, first_name, last_name, phone, email };

// Lets one table entry stand for many spellings: "E-Mail Address" and "email_address" both become
// "emailaddress".
std::string squeezed_lower(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == ' ' || c == '_' || c == '-' || c == '.') continue;
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

// The table's keys must be in the squeezed form or they would not match. The whole heading has to
// match: "Phone 2" becomes "phone2" and is ignored.
column column_named(std::string_view head) {
  static const std::unordered_map<std::string, column> names = {
      {"name", column::name},
      {"fullname", column::name},
      {"contact", column::name},
      {"contactname", column::name},
      {"firstname", column::first_name},
      {"givenname", column::first_name},
      {"first", column::first_name},
      {"lastname", column::last_name},
      {"surname", column::last_name},
      {"familyname", column::last_name},
      {"last", column::last_name},
      {"phone", column::phone},
      {"phonenumber", column::phone},
      {"mobile", column::phone},
      {"mobilephone", column::phone},
      {"cell", column::phone},
      {"cellphone", column::phone},
      {"telephone", column::phone},
      {"tel", column::phone},
      {"email", column::email},
      {"emailaddress", column::email},
      {"mail", column::email},
  };
  auto it = names.find(squeezed_lower(head));
  return it == names.end() ? column::ignored : it->second;
}

std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

// Turns a blank cell into no value, which is stored as NULL. An empty string would count as
// present for COALESCE and keep a later import from filling it in.
std::optional<std::string> present(std::string s) {
  if (s.empty()) return std::nullopt;
  return s;
}

std::string quote_back(std::string_view value) {
  if (text::char_count(value) <= max_quoted_chars) return fmt::format("\"{}\"", value);
  return fmt::format("\"{}...\"", text::prefix_chars(value, max_quoted_chars));
}

// Checks the shape only: one "@" with something before it, and a domain whose first dot is neither
// its first nor its last character. "ann@site." fails because the dot is at 4 and 4 + 1 is not
// below the length 5.
bool plausible_email(std::string_view s) {
  const auto at = s.find('@');
  if (at == std::string_view::npos || at == 0 || s.find('@', at + 1) != std::string_view::npos) return false;
  const auto domain = s.substr(at + 1);
  const auto dot = domain.find('.');
  return dot != std::string_view::npos && dot > 0 && dot + 1 < domain.size() &&
         std::ranges::none_of(s, [](char c) { return c == ' ' || c == '\t' || c == ',' || c == '<' || c == '>'; });
}

// The form in which addresses are compared, both within the file and in the database; the address
// itself is stored as written.
std::string email_key(std::string_view email) {
  std::string out(email);
  std::ranges::transform(out, out.begin(),
                         [](char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); });
  return out;
}

// A name column holds the first name and, after the first blank, the rest; or, as address books
// and spreadsheets sorted by surname write it, "Last, First".
void split_name(const std::string& name, imported_contact& c) {
  if (const auto comma = name.find(','); comma != std::string::npos) {
    c.last_name = present(trimmed(std::string_view(name).substr(0, comma)));
    c.first_name = present(trimmed(std::string_view(name).substr(comma + 1)));
    return;
  }
  // The cell arrives trimmed, so a blank found here is not at position 0 and the first name is not
  // empty. "Ann Marie Smith" gives "Ann" and "Marie Smith".
  const auto blank = name.find_first_of(" \t");
  if (blank == std::string::npos) {
    c.first_name = present(name);
    return;
  }
  c.first_name = present(name.substr(0, blank));
  c.last_name = present(trimmed(std::string_view(name).substr(blank)));
}

// A record may have fewer cells than there are columns; the missing ones read as blank.
std::string cell_of(const csv_record& r, std::size_t i) {
  return i < r.cells.size() ? trimmed(r.cells[i]) : std::string{};
}

// The contact on one line, or why it was left out.
std::variant<imported_contact, std::string> read_line(const csv_record& r, const std::vector<column>& columns,
                                                      std::string_view calling_code) {
  imported_contact c{r.line, {}, {}, {}, {}};
  std::string phone, email;
  for (std::size_t i = 0; i < columns.size(); ++i) {
    std::string value = cell_of(r, i);
    switch (columns[i]) {
      case column::name:
        split_name(value, c);
        break;
      case column::first_name:
        c.first_name = present(std::move(value));
        break;
      case column::last_name:
        c.last_name = present(std::move(value));
        break;
      case column::phone:
        phone = std::move(value);
        break;
      case column::email:
        email = std::move(value);
        break;
      case column::ignored:
        break;
    }
  }
  for (const auto* part : {&c.first_name, &c.last_name}) {
    if (*part && text::char_count(**part) > max_name_chars) {
      return fmt::format("Name is longer than {} characters", max_name_chars);
    }
  }
  // One of the two is enough, but whichever is given must be valid: a malformed e-mail address
  // rejects the line even when its phone is good.
  if (phone.empty() && email.empty()) return std::string("No phone number or e-mail address");
  if (!phone.empty()) {
    c.phone_number = normalise_phone(phone, calling_code);
    if (!c.phone_number) return fmt::format("Phone number {} is not a valid number", quote_back(phone));
  }
  if (!email.empty()) {
    if (email.size() > max_email_chars || !plausible_email(email)) {
      return fmt::format("E-mail address {} is not valid", quote_back(email));
    }
    c.email = std::move(email);
  }
  return c;
}

// Names are taken as a pair, so that a first name from one line is not joined to a last name from
// another: a kept "Ann" stays "Ann" when a later line says "Ann Smith". Phones need no filling,
// since lines merge only under the same key.
void fill_missing(imported_contact& kept, const imported_contact& later) {
  if (!kept.first_name && !kept.last_name) {
    kept.first_name = later.first_name;
    kept.last_name = later.last_name;
  }
  if (!kept.email) kept.email = later.email;
}

nlohmann::json or_null(const std::optional<std::string>& s) { return s ? nlohmann::json(*s) : nlohmann::json(nullptr); }

result<void> run(store::connection& conn, std::string_view sql, std::initializer_list<store::value> params) {
  auto done = conn.query(sql, params);
  if (!done) return std::unexpected(done.error());
  return {};
}

store::value optional_value(const std::optional<std::string>& s) {
  return s ? store::value{*s} : store::value{nullptr};
}

}  // namespace

result<import_plan> plan_import(std::string_view csv, std::string_view calling_code) {
  // One more record than contacts for the heading line.
  auto records = read_csv(csv, max_import_records + 1);
  if (!records) return std::unexpected(records.error());
  import_plan plan;
  if (records->empty()) return plan;

  std::vector<column> columns;
  for (const auto& head : records->front().cells) columns.push_back(column_named(head));
  // One recognised heading is enough to treat the first record as the heading line; otherwise it
  // is read as a contact.
  const bool has_heading = std::ranges::any_of(columns, [](column c) { return c != column::ignored; });
  std::size_t first_record = 1;
  if (!has_heading) {
    // Without a heading line the columns are taken as name, phone, e-mail.
    columns = {column::name, column::phone, column::email};
    first_record = 0;
  } else if (std::ranges::none_of(columns, [](column c) { return c == column::phone || c == column::email; })) {
    return fail(status::bad_request, "The first line names no phone or e-mail column");
  }
  // The heading decides here: 50,001 records are 50,000 contacts with a heading and pass, but are
  // one contact too many without it.
  if (records->size() - first_record > max_import_records) {
    return fail(status::payload_too_large,
                fmt::format("The file has more than {} contacts; split it into smaller files", max_import_records));
  }

  // Maps a person's key to an index in plan.contacts. An index stays valid when the vector grows,
  // which a pointer would not.
  std::unordered_map<std::string, std::size_t> by_key;
  for (std::size_t i = first_record; i < records->size(); ++i) {
    auto line = read_line((*records)[i], columns, calling_code);
    if (auto* reason = std::get_if<std::string>(&line)) {
      plan.rejected.push_back({(*records)[i].line, std::move(*reason)});
      continue;
    }
    // read_line() lets no contact through without a phone or an e-mail address, so the address can
    // be read below when the phone is absent.
    auto& c = std::get<imported_contact>(line);
    // People are one person by phone; without a phone, by e-mail address.
    std::string key = c.phone_number ? *c.phone_number : "@" + email_key(*c.email);
    // The size is taken before the push, so it is the index the new contact is about to get. A
    // line with phone and address and another with only that address have different keys and stay
    // two contacts.
    auto [it, fresh] = by_key.try_emplace(std::move(key), plan.contacts.size());
    if (fresh) {
      plan.contacts.push_back(std::move(c));
    } else {
      fill_missing(plan.contacts[it->second], c);
      ++plan.duplicates_merged;
    }
  }
  return plan;
}

result<import_outcome> write_import(store::connection& conn, std::int64_t owner_id, const import_plan& plan,
                                    std::int64_t now_ms) {
  import_outcome out;
  // Both counts and all the writes belong to this one transaction; a return before commit() leaves
  // nothing of the import behind.
  auto tx = store::transaction::begin(conn);
  if (!tx) return std::unexpected(tx.error());
  auto phones = conn.query(account_phones_sql, {owner_id});
  if (!phones) return std::unexpected(phones.error());
  std::unordered_set<std::string> attendee_phones;
  for (const auto& r : phones->rows) attendee_phones.insert(r.text(0));
  auto before = conn.query(count_imported_sql, {owner_id});
  if (!before) return std::unexpected(before.error());

  std::int64_t written = 0;
  for (const auto& c : plan.contacts) {
    // Nothing is written for these people, even if the file has details their account lacks. Only
    // phones are compared, so a contact with just an e-mail address is not skipped.
    if (c.phone_number && attendee_phones.contains(*c.phone_number)) {
      ++out.already_attendees;
      continue;
    }
    const store::value email = optional_value(c.email);
    const store::value key = c.email ? store::value{email_key(*c.email)} : store::value{nullptr};
    auto done = c.phone_number
                    ? run(conn, upsert_by_phone_sql,
                          {owner_id, optional_value(c.first_name), optional_value(c.last_name), *c.phone_number, email,
                           key, now_ms})
                    : run(conn, upsert_by_email_sql,
                          {owner_id, optional_value(c.first_name), optional_value(c.last_name), email, key, now_ms});
    if (!done) return std::unexpected(done.error());
    ++written;
  }
  auto after = conn.query(count_imported_sql, {owner_id});
  if (!after) return std::unexpected(after.error());
  if (auto ok = tx->commit(); !ok) return std::unexpected(ok.error());
  // An upsert that meets an existing row leaves the count as it was. With 200 before, 50 written
  // and 230 after, 30 were added and 20 completed, including contacts that lacked nothing. This
  // relies on the plan holding one contact per key.
  out.added = after->first().integer(0) - before->first().integer(0);
  out.completed = written - out.added;
  return out;
}

nlohmann::json preview_json(const import_plan& plan) {
  nlohmann::json rows = nlohmann::json::array();
  for (std::size_t i = 0; i < std::min(preview_rows, plan.contacts.size()); ++i) {
    const auto& c = plan.contacts[i];
    rows.push_back({{"line", c.line},
                    {"firstName", or_null(c.first_name)},
                    {"lastName", or_null(c.last_name)},
                    {"phoneNumber", or_null(c.phone_number)},
                    {"email", or_null(c.email)}});
  }
  nlohmann::json rejected = nlohmann::json::array();
  // The lists are cut but the counts are not: 250 rejected lines give a rejectedCount of 250 and
  // the first 100 reasons.
  for (std::size_t i = 0; i < std::min(max_rejected_listed, plan.rejected.size()); ++i) {
    rejected.push_back({{"line", plan.rejected[i].line}, {"reason", plan.rejected[i].reason}});
  }
  return {{"contactCount", plan.contacts.size()},
          {"duplicatesMerged", plan.duplicates_merged},
          {"rows", std::move(rows)},
          {"rejectedCount", plan.rejected.size()},
          {"rejected", std::move(rejected)}};
}

}  // namespace tavelo::contacts
