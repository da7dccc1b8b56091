/*
 * Runs token reads, writes and clears one at a time over a credential store that answers through
 * callbacks. Each public call queues a job, and the job must call its finished callback once,
 * after replying, or the queue stops. The first call also queues a migration ahead of itself,
 * which moves tokens from an earlier JSON file. Callbacks capture this, so the object must outlive
 * pending work, and the shared state has no lock, so calls and callbacks must not overlap across
 * threads.
 */
#include "token_store.hpp"

#include <exception>
#include <fstream>
#include <iterator>
#include <system_error>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace tavelo {

// Progress shared by the chain of callbacks: next is the first entry not yet started, and
// all_moved turns false on any failed lookup or write.
struct token_store::migration {
  std::vector<std::pair<std::string, std::string>> entries;
  std::size_t next = 0;
  bool all_moved = true;
  std::function<void()> finished;
};

std::map<std::string, std::string, std::less<>> read_earlier_tokens(const std::filesystem::path& file) {
  std::map<std::string, std::string, std::less<>> tokens;
  std::string text;
  try {
    std::ifstream in(file, std::ios::binary);
    if (!in) return tokens;
    text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  } catch (const std::exception&) {
    return tokens;  // the stream reports some read errors (a directory, an I/O error) by throwing
  }
  // With exceptions off, malformed text gives a discarded value, which fails the object test just
  // as an array does.
  auto parsed = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (!parsed.is_object()) return tokens;
  for (const auto& [key, value] : parsed.items()) {
    // Values that are not strings are skipped, so {"a": "x", "b": 1} yields only a.
    if (value.is_string()) tokens.emplace(key, value.get<std::string>());
  }
  return tokens;
}

token_store::token_store(credential_store& credentials, std::optional<std::filesystem::path> earlier_file)
    : credentials_(credentials), earlier_file_(std::move(earlier_file)) {}

void token_store::enqueue(job work) {
  // The flag is set before the migration runs, so it is queued once per object, whatever its
  // outcome. Being queued first, it ends before the first request looks anything up.
  if (!migrated_) {
    migrated_ = true;
    queue_.emplace_back([this](std::function<void()> finished) { migrate(std::move(finished)); });
  }
  queue_.push_back(std::move(work));
  if (!busy_) run_next();
}

void token_store::run_next() {
  if (queue_.empty()) return;
  busy_ = true;
  auto work = std::move(queue_.front());
  queue_.pop_front();
  // The job is already off the queue here, so if it finishes before returning, the nested run_next
  // starts with the job after it.
  work([this] {
    busy_ = false;
    run_next();
  });
}

void token_store::migrate(std::function<void()> finished) {
  std::error_code error;
  // With an error code, exists returns false on failure instead of throwing, so a path that cannot
  // be checked ends the migration.
  if (!earlier_file_ || !std::filesystem::exists(*earlier_file_, error)) {
    finished();
    return;
  }
  auto tokens = read_earlier_tokens(*earlier_file_);
  auto state = std::make_shared<migration>();
  state->entries.assign(tokens.begin(), tokens.end());
  state->finished = std::move(finished);
  migrate_next(std::move(state));
}

void token_store::migrate_next(std::shared_ptr<migration> state) {
  if (state->next == state->entries.size()) {
    if (state->all_moved) {
      std::error_code ignored;  // a file that cannot be removed is read and moved again next run
      std::filesystem::remove(*earlier_file_, ignored);
    } else {
      // After a failure the file stays for another run, and its entries stay in memory for get to
      // fall back on.
      kept_entries_.insert(state->entries.begin(), state->entries.end());
    }
    state->finished();
    return;
  }
  // next advances before the lookup, so the callback continues with the following entry. The
  // callback takes its own copies of key and value.
  const auto& [key, value] = state->entries[state->next++];
  credentials_.lookup(key, [this, state, key, value](auto found) {
    if (!found) {
      // Without knowing whether the store has the key, writing could overwrite a newer token.
      state->all_moved = false;
      migrate_next(state);
      return;
    }
    // A token already in the credential store wins over the one from the file.
    if (*found) {
      migrate_next(state);
      return;
    }
    credentials_.store(key, value, [this, state](auto stored) {
      if (!stored) state->all_moved = false;
      migrate_next(state);
    });
  });
}

void token_store::forget_earlier_file() {
  // The in-memory copies must go too, or get could still return a cleared token.
  kept_entries_.clear();
  if (!earlier_file_) return;
  std::error_code ignored;  // already gone is the outcome we want
  std::filesystem::remove(*earlier_file_, ignored);
}

void token_store::get(std::string key, value_reply reply) {
  enqueue([this, key = std::move(key), reply = std::move(reply)](std::function<void()> finished) {
    credentials_.lookup(key, [this, key, reply, finished](auto found) {
      // The fallback applies only when the lookup worked and found nothing. A failed lookup stays
      // an error, and a stored token takes precedence.
      if (found && !*found) {
        if (auto kept = kept_entries_.find(key); kept != kept_entries_.end()) found = std::optional(kept->second);
      }
      reply(std::move(found));
      finished();
    });
  });
}

void token_store::store(std::string key, std::string value, done_reply reply) {
  enqueue(
      [this, key = std::move(key), value = std::move(value), reply = std::move(reply)](std::function<void()> finished) {
        credentials_.store(key, value, [reply, finished](auto stored) {
          reply(std::move(stored));
          finished();
        });
      });
}

void token_store::clear(done_reply reply) {
  // Because clearing waits its turn in the queue, tokens that a migration has just copied are
  // covered by clear_all as well.
  enqueue([this, reply = std::move(reply)](std::function<void()> finished) {
    credentials_.clear_all([this, reply, finished](auto cleared) {
      // Signing out must not leave the earlier file's tokens behind, even when the
      // credential store failed.
      forget_earlier_file();
      reply(std::move(cleared));
      finished();
    });
  });
}

}  // namespace tavelo
