#include "store/postgres_connection.hpp"

#include <cctype>
#include <charconv>
#include <cstdlib>
#include <cstring>

#include <fmt/format.h>

namespace tavelo::store {
namespace {

// Type OIDs from PostgreSQL's catalogue (pg_type); stable across versions.
constexpr unsigned bool_oid = 16;
constexpr unsigned int8_oid = 20;
constexpr unsigned int2_oid = 21;
constexpr unsigned int4_oid = 23;
constexpr unsigned oid_oid = 26;
constexpr unsigned float4_oid = 700;
constexpr unsigned float8_oid = 701;
constexpr unsigned numeric_oid = 1700;

// A dead server must not stall start-up or a reconnect for the kernel's TCP timeout.
constexpr const char* connect_timeout_s = "10";
// Session settings. Notices such as "relation already exists, skipping" are not errors: keep them
// out of the log. One stuck lock holder (a hung instance, a manual session left open) must not
// freeze every instance: a lock wait gives up after 5 s, as SQLite's busy timeout does (the request
// answers 503), a statement after 60 s, and a transaction left idle is ended after 60 s. Every
// query here reads a few index ranges; compiling one to machine code costs hundreds of
// milliseconds and pays back only on long scans, which the planner can misjudge a plan to be.
constexpr const char* session_options =
    "-c client_min_messages=warning -c lock_timeout=5000 -c statement_timeout=60000"
    " -c idle_in_transaction_session_timeout=60000 -c jit=off";
// Write transactions are READ COMMITTED and take no lock of their own: every rule that reads and
// then writes holds through row locks, conditional updates or unique constraints in its own
// statements, so writes of different users proceed side by side, across instances too.
constexpr const char* begin_write_sql = "BEGIN";
// The statements of one request see one snapshot, as they do in an SQLite read transaction. The
// BEGIN travels with the snapshot's first statement, so a one-statement read is one round trip.
constexpr const char* begin_read_sql = "BEGIN ISOLATION LEVEL REPEATABLE READ";

struct result_deleter {
  void operator()(PGresult* res) const { PQclear(res); }
};
using result_ptr = std::unique_ptr<PGresult, result_deleter>;

bool ok(const PGresult* res) {
  auto s = PQresultStatus(res);
  return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

// The highest "$N" in the text: libpq must be told exactly how many parameters a statement has.
std::size_t parameter_count(std::string_view sql) {
  std::size_t most = 0;
  for (std::size_t at = sql.find('$'); at != std::string_view::npos; at = sql.find('$', at + 1)) {
    std::size_t n = 0;
    auto begin = sql.data() + at + 1;
    auto [end, ec] = std::from_chars(begin, sql.data() + sql.size(), n);
    if (ec == std::errc{} && end != begin) most = std::max(most, n);
  }
  return most;
}

// Integers are sent as int8, so that "$1 - 1000" on millisecond timestamps is not taken for a 32-bit
// sum; a function that wants a 32-bit integer then needs CAST($1 AS INTEGER). Text and NULL leave the
// type to the server, which takes it from the column or operator the value meets.
unsigned type_of(const value& v) {
  if (std::holds_alternative<std::int64_t>(v)) return int8_oid;
  if (std::holds_alternative<double>(v)) return float8_oid;
  return 0;
}

std::string text_of(const value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return *s;
  if (const auto* n = std::get_if<std::int64_t>(&v)) return std::to_string(*n);
  if (const auto* d = std::get_if<double>(&v)) return fmt::format("{}", *d);
  return {};
}

// A statement that may change rows, judged by its leading keyword (and, for WITH, by any data-changing
// keyword in it).
// A pattern in a parameter (LIKE $n) decides the plan: a trigram index for a long, rare pattern,
// a walk in index order for a short, common one. A prepared statement's cached generic plan, made
// without the pattern, picks one for all of them and can be a hundred times slower for the rest,
// so these statements are planned on every call with the values they are given.
bool plans_by_pattern(std::string_view sql) { return sql.find("LIKE $") != std::string_view::npos; }

bool changes_rows(std::string_view sql) {
  auto upper = [](std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return out;
  };
  auto start = sql.find_first_not_of(" \t\r\n(");
  if (start == std::string_view::npos) return false;
  std::string text = upper(sql.substr(start));
  for (std::string_view verb : {"INSERT", "UPDATE", "DELETE", "MERGE"}) {
    if (text.starts_with(verb)) return true;
  }
  if (!text.starts_with("WITH")) return false;
  for (std::string_view verb : {"INSERT ", "UPDATE ", "DELETE "}) {
    if (text.find(verb) != std::string::npos) return true;
  }
  return false;
}

std::int64_t to_integer(std::string_view text) {
  std::int64_t n = 0;
  std::from_chars(text.data(), text.data() + text.size(), n);
  return n;
}

// Results come as text; the column type says which value they become, so that rows read the same
// as SQLite's (booleans and whole numbers as integers; SUM of integers, a numeric here, too).
value read_value(const PGresult* res, int r, int c) {
  if (PQgetisnull(res, r, c)) return nullptr;
  std::string_view text(PQgetvalue(res, r, c), static_cast<std::size_t>(PQgetlength(res, r, c)));
  switch (PQftype(res, c)) {
    case bool_oid:
      return std::int64_t{text == "t" ? 1 : 0};
    case int2_oid:
    case int4_oid:
    case int8_oid:
    case oid_oid:
      return to_integer(text);
    case numeric_oid:
      if (text.find_first_of(".eEN") == std::string_view::npos && text.size() < 19) return to_integer(text);
      [[fallthrough]];
    case float4_oid:
    case float8_oid:
      return std::strtod(std::string(text).c_str(), nullptr);
    default:
      return std::string(text);
  }
}

}  // namespace

result<std::unique_ptr<connection>> postgres_connection::open(const std::string& url) {
  const char* keys[] = {"dbname", "application_name", "connect_timeout", "options", nullptr};
  const char* values[] = {url.c_str(), "tavelo-server", connect_timeout_s, session_options, nullptr};
  PGconn* conn = PQconnectdbParams(keys, values, 1);
  if (!conn) return std::unexpected(hidden_error(status::unavailable, "cannot connect to PostgreSQL: out of memory"));
  std::unique_ptr<postgres_connection> wrapped(new postgres_connection(conn));
  if (PQstatus(conn) != CONNECTION_OK) {
    return std::unexpected(
        hidden_error(status::unavailable, fmt::format("cannot connect to PostgreSQL: {}", PQerrorMessage(conn))));
  }
  return std::unique_ptr<connection>(std::move(wrapped));
}

postgres_connection::~postgres_connection() { PQfinish(conn_); }

error postgres_connection::failure(const PGresult* res, std::string_view what) const {
  const char* state = res ? PQresultErrorField(res, PG_DIAG_SQLSTATE) : nullptr;
  std::string_view code = state ? state : "";
  std::string detail = res && *PQresultErrorMessage(res) ? PQresultErrorMessage(res) : PQerrorMessage(conn_);
  while (!detail.empty() && detail.back() == '\n') detail.pop_back();
  std::string message = fmt::format("{}: {}", what, detail);
  if (code == "23505") return hidden_error(status::conflict, std::move(message));  // unique_violation
  // Serialization failures, deadlocks, lock timeouts, a server shutting down or a lost connection:
  // the request may succeed when retried.
  if (code == "40001" || code == "40P01" || code == "55P03" || code.starts_with("57P") || code.starts_with("08") ||
      PQstatus(conn_) != CONNECTION_OK) {
    return hidden_error(status::unavailable, std::move(message));
  }
  return hidden_error(status::internal, std::move(message));
}

result<postgres_connection::prepared*> postgres_connection::prepare(std::string_view sql,
                                                                    std::span<const value> params) {
  const std::size_t count = parameter_count(sql);
  std::vector<unsigned> types(count, 0);
  for (std::size_t i = 0; i < count && i < params.size(); ++i) types[i] = type_of(params[i]);

  auto& bucket = statements_[sql.data()];
  for (auto& p : bucket) {
    if (p.sql == sql && p.types == types) return &p;
  }
  prepared p{std::string(sql), std::move(types), fmt::format("tavelo_{}", ++statement_count_), changes_rows(sql),
             plans_by_pattern(sql)};
  result_ptr res(PQprepare(conn_, p.name.c_str(), p.sql.c_str(), static_cast<int>(count), p.types.data()));
  if (!ok(res.get())) return std::unexpected(failure(res.get(), "prepare failed"));
  bucket.push_back(std::move(p));
  return &bucket.back();
}

result<query_result> postgres_connection::query(std::string_view sql, std::span<const value> params) {
  settle();
  auto found = prepare(sql, params);
  if (!found) return std::unexpected(found.error());
  if ((*found)->writes && reading_) return std::unexpected(write_in_snapshot(sql));
  if (snapshot_pending_) return execute_opening_snapshot(**found, params);
  return execute(**found, params);
}

namespace {

// The statement's parameters as libpq takes them: texts, with null pointers for NULL.
struct parameter_texts {
  std::vector<std::string> texts;
  std::vector<const char*> pointers;

  parameter_texts(std::size_t count, std::span<const value> params) : texts(count), pointers(count, nullptr) {
    for (std::size_t i = 0; i < count && i < params.size(); ++i) {
      if (std::holds_alternative<std::nullptr_t>(params[i])) continue;
      texts[i] = text_of(params[i]);
      pointers[i] = texts[i].c_str();
    }
  }
};

query_result rows_of(const PGresult* res) {
  query_result out;
  const int rows = PQntuples(res);
  const int columns = PQnfields(res);
  out.rows.reserve(static_cast<std::size_t>(rows));
  for (int r = 0; r < rows; ++r) {
    std::vector<value> values;
    values.reserve(static_cast<std::size_t>(columns));
    for (int c = 0; c < columns; ++c) values.push_back(read_value(res, r, c));
    out.rows.emplace_back(std::move(values));
  }
  out.affected = to_integer(PQcmdTuples(const_cast<PGresult*>(res)));
  return out;
}

}  // namespace

result<query_result> postgres_connection::execute(const prepared& p, std::span<const value> params) {
  parameter_texts args(p.types.size(), params);
  const int count = static_cast<int>(p.types.size());
  result_ptr res(
      p.plan_each_time
          ? PQexecParams(conn_, p.sql.c_str(), count, p.types.data(), args.pointers.data(), nullptr, nullptr, 0)
          : PQexecPrepared(conn_, p.name.c_str(), count, args.pointers.data(), nullptr, nullptr, 0));
  if (!ok(res.get())) return std::unexpected(failure(res.get(), "query failed"));
  return rows_of(res.get());
}

// BEGIN and the first statement in one pipeline: one round trip instead of two.
result<query_result> postgres_connection::execute_opening_snapshot(const prepared& p, std::span<const value> params) {
  snapshot_pending_ = false;
  parameter_texts args(p.types.size(), params);
  if (PQenterPipelineMode(conn_) != 1) return std::unexpected(failure(nullptr, "pipeline mode failed"));
  const int count = static_cast<int>(p.types.size());
  const bool sent =
      PQsendQueryParams(conn_, begin_read_sql, 0, nullptr, nullptr, nullptr, nullptr, 0) == 1 &&
      (p.plan_each_time
           ? PQsendQueryParams(conn_, p.sql.c_str(), count, p.types.data(), args.pointers.data(), nullptr, nullptr, 0)
           : PQsendQueryPrepared(conn_, p.name.c_str(), count, args.pointers.data(), nullptr, nullptr, 0)) == 1 &&
      PQpipelineSync(conn_) == 1;
  // Results arrive in order, each followed by a null, and the sync last; all must be read before
  // the pipeline can end.
  std::vector<result_ptr> results;
  if (sent) {
    for (;;) {
      PGresult* res = PQgetResult(conn_);
      if (!res) {
        if (PQstatus(conn_) != CONNECTION_OK) break;
        continue;
      }
      if (PQresultStatus(res) == PGRES_PIPELINE_SYNC) {
        PQclear(res);
        break;
      }
      results.emplace_back(res);
    }
  }
  PQexitPipelineMode(conn_);
  if (!sent || results.size() != 2) return std::unexpected(failure(nullptr, "pipelined query failed"));
  if (!ok(results[0].get())) return std::unexpected(failure(results[0].get(), "statement failed"));
  if (!ok(results[1].get())) return std::unexpected(failure(results[1].get(), "query failed"));
  return rows_of(results[1].get());
}

result<void> postgres_connection::run(const char* sql) {
  result_ptr res(PQexec(conn_, sql));
  if (!ok(res.get())) return std::unexpected(failure(res.get(), "statement failed"));
  return {};
}

result<void> postgres_connection::execute_script(std::string_view sql) {
  settle();
  if (auto done = run(std::string(sql).c_str()); !done) {
    return std::unexpected(hidden_error(done.error().code, "script failed: " + done.error().detail));
  }
  return {};
}

bool postgres_connection::in_transaction() const { return PQtransactionStatus(conn_) != PQTRANS_IDLE; }

// Reads what an earlier ROLLBACK sent without waiting answered, before the connection is used again.
void postgres_connection::settle() {
  if (!rollback_in_flight_) return;
  rollback_in_flight_ = false;
  while (PGresult* res = PQgetResult(conn_)) PQclear(res);
}

result<void> postgres_connection::begin_read() {
  settle();
  if (in_transaction() || reading_) return {};
  reading_ = true;
  snapshot_pending_ = true;
  return {};
}

result<void> postgres_connection::begin() {
  settle();
  snapshot_pending_ = false;
  if (in_transaction()) {
    if (auto ended = run("COMMIT"); !ended) return ended;
  }
  reading_ = false;
  return run(begin_write_sql);
}

result<void> postgres_connection::commit() {
  settle();
  reading_ = false;
  snapshot_pending_ = false;
  result_ptr res(PQexec(conn_, "COMMIT"));
  if (!ok(res.get())) return std::unexpected(failure(res.get(), "commit failed"));
  // After a failed statement PostgreSQL answers COMMIT with a rollback (SQLite would have undone that
  // one statement only); the caller must not believe its writes were stored.
  if (std::strcmp(PQcmdStatus(res.get()), "ROLLBACK") == 0) {
    return std::unexpected(
        hidden_error(status::internal, "commit failed: a statement in the transaction had failed, nothing was stored"));
  }
  return {};
}

void postgres_connection::rollback() {
  settle();
  reading_ = false;
  snapshot_pending_ = false;
  if (PQstatus(conn_) != CONNECTION_OK) {
    // The server went away (restart, fail-over): reconnect now, so that the next borrower finds a
    // working connection; statements prepared on the old session are gone with it.
    statements_.clear();
    PQreset(conn_);
    return;
  }
  if (!in_transaction()) return;
  // Nobody waits for the answer: the request is done. The next use of the connection reads it.
  if (PQsendQuery(conn_, "ROLLBACK") == 1) {
    rollback_in_flight_ = true;
  } else {
    result_ptr(PQexec(conn_, "ROLLBACK"));
  }
}

}  // namespace tavelo::store
