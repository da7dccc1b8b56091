#pragma once
// Contacts brought in from a CSV file (name, phone, e-mail). Reading the file and checking every
// line writes nothing; the organiser sees what would be written and then imports it all at once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "store/database.hpp"

namespace tavelo::contacts {

struct imported_contact {
  std::size_t line = 0;
  std::optional<std::string> first_name, last_name, phone_number, email;
};

struct rejected_line {
  std::size_t line = 0;
  std::string reason;
};

struct import_plan {
  std::vector<imported_contact> contacts;  // one per person: lines with the same phone merged
  std::size_t duplicates_merged = 0;
  std::vector<rejected_line> rejected;
};

// The file read and checked. Phones without "+" or "00" belong to the country whose calling code
// is given. Fails only when the file as a whole cannot be read (too long, a quote never closed,
// no phone or e-mail column).
result<import_plan> plan_import(std::string_view csv, std::string_view calling_code);

struct import_outcome {
  std::int64_t added = 0;              // new contacts
  std::int64_t completed = 0;          // contacts imported before, given what they lacked
  std::int64_t already_attendees = 0;  // people already among the contacts from events
};

// Writes every contact of the plan in one transaction: all of them or, on any failure, none.
result<import_outcome> write_import(store::connection& conn, std::int64_t owner_id, const import_plan& plan,
                                    std::int64_t now_ms);

// What the preview shows: the number of contacts, the first few of them and the rejected lines.
nlohmann::json preview_json(const import_plan& plan);

}  // namespace tavelo::contacts
