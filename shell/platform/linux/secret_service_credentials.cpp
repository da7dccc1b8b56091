/*
 * Reads, writes and clears tokens in the desktop keyring as chains of asynchronous libsecret
 * steps. A public method fills a call and hands it to start, which arms one timer and asks for the
 * service; on_service, on_collection and the callback of the operation's own step follow, passing
 * the same call pointer along. A chain finishes in end, directly or through fail, where the call
 * is freed and its reply runs unless the store has gone. The store's set of running calls lets its
 * destructor detach and cancel whatever is still under way.
 */
#include "secret_service_credentials.hpp"

#include <libsecret/secret.h>

#include <fmt/core.h>

#include "gobject_ptr.hpp"

namespace tavelo::linux_shell {
namespace {

// Long enough for someone to answer the keyring's unlock prompt; short enough that a keyring
// that never answers leaves the interface to go on without stored tokens.
constexpr guint keyring_call_limit_seconds = 20;

// With a locked collection libsecret reports "no item" without an error; a locked keyring must
// read as a failure, not as a signed-out user.
constexpr const char* locked_message = "the keyring is locked";

using attributes_ptr = glib_ptr<GHashTable, g_hash_table_unref>;
using secret_value_ptr = glib_ptr<SecretValue, secret_value_unref>;

SecretSchema make_schema(SecretSchemaFlags flags) {
  // Zeroed first, because libsecret finds the end of the attribute list by the null name after the
  // last filled slot.
  SecretSchema schema{};
  schema.name = "com.orvane.tavelo.Credential";
  schema.flags = flags;
  schema.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
  schema.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
  return schema;
}

// Items are written under the schema's name; reads and clearing match on the service and account
// alone, so an item of the service written by another tool is found and removed too.
const SecretSchema item_schema = make_schema(SECRET_SCHEMA_NONE);
const SecretSchema query_schema = make_schema(SECRET_SCHEMA_DONT_MATCH_NAME);

}  // namespace

// One operation: opens the service, checks that the default collection is unlocked, then runs its
// own step. Owned by itself from start to end; `owner_` is null once the store is gone.
struct secret_service_credentials::call {
  enum class kind { lookup, store, clear };

  kind what = kind::lookup;
  std::string service_name;
  // Stays empty for a clear, which matches on the service name alone.
  std::string key;
  std::string value;
  // Only the reply that fits the kind is set, and end picks it by that kind, so the two must
  // agree.
  lookup_reply on_lookup;
  done_reply on_done;
  gobject_ptr<GCancellable> cancellable{g_cancellable_new()};
  gobject_ptr<SecretService> service;
  // Source id of the timer, 0 when none is pending. It must return to 0 once the source is gone,
  // as g_source_remove expects an id that still exists.
  guint deadline = 0;
  bool timed_out = false;
  std::set<call*>* owner = nullptr;
};

namespace {

using call = secret_service_credentials::call;

// Takes ownership of the call and frees it on return, so callers must not touch it afterwards. A
// finished store or clear passes an empty optional, which only signals success and becomes an
// empty done reply.
void end(call* ending, std::expected<std::optional<std::string>, std::string> outcome) {
  std::unique_ptr<call> owned(ending);
  if (owned->deadline != 0) g_source_remove(owned->deadline);
  if (owned->owner == nullptr) return;
  // Leaves the set before the reply runs: a reply may start another call or destroy the store,
  // whose destructor must not find a call that is about to be freed.
  owned->owner->erase(ending);
  if (owned->what == call::kind::lookup) {
    owned->on_lookup(std::move(outcome));
  } else if (outcome) {
    owned->on_done({});
  } else {
    owned->on_done(std::unexpected(std::move(outcome.error())));
  }
}

// After a timeout the step's own error only says that it was cancelled, so the flag set by
// on_deadline selects a message that names the time limit instead.
void fail(call* failing, const gerror_ptr& error) {
  if (failing->timed_out) {
    end(failing,
        std::unexpected(fmt::format("the keyring did not answer within {} seconds", keyring_call_limit_seconds)));
  } else {
    end(failing, std::unexpected(error_text(error, "the keyring failed without a reason")));
  }
}

gboolean on_deadline(gpointer data) {
  auto* late = static_cast<call*>(data);
  // Returning G_SOURCE_REMOVE already drops this source; with the id still set, end would try to
  // remove it again.
  late->deadline = 0;
  late->timed_out = true;
  // The call is not ended here: the pending step still holds its pointer and comes back through
  // its callback with an error, where fail ends it.
  g_cancellable_cancel(late->cancellable.get());
  return G_SOURCE_REMOVE;
}

void on_searched(GObject*, GAsyncResult* result, gpointer data) {
  auto* searching = static_cast<call*>(data);
  gerror_ptr error;
  object_list_ptr items(secret_service_search_finish(searching->service.get(), result, gerror_out(error)));
  if (error) return fail(searching, error);
  bool locked = false;
  // The first unlocked match wins. With a locked item followed by an unlocked one, the second
  // one's secret is returned; with locked items alone, the loop runs out and the lookup fails as
  // locked.
  for (GList* entry = items.get(); entry != nullptr; entry = entry->next) {
    auto* item = static_cast<SecretItem*>(entry->data);
    if (secret_item_get_locked(item)) {
      locked = true;
      continue;
    }
    secret_value_ptr secret(secret_item_get_secret(item));
    if (!secret) return end(searching, std::unexpected(std::string("the keyring did not hand out the token")));
    // Copied by length, so a secret with zero bytes inside is not cut short.
    gsize length = 0;
    const gchar* bytes = secret_value_get(secret.get(), &length);
    return end(searching, std::optional<std::string>(std::string(bytes, length)));
  }
  if (locked) return end(searching, std::unexpected(std::string(locked_message)));
  // No match at all is a successful answer without a value, distinct from the failures above.
  end(searching, std::optional<std::string>());
}

void on_stored(GObject*, GAsyncResult* result, gpointer data) {
  auto* storing = static_cast<call*>(data);
  gerror_ptr error;
  if (!secret_service_store_finish(storing->service.get(), result, gerror_out(error))) return fail(storing, error);
  end(storing, std::optional<std::string>());
}

void on_cleared(GObject*, GAsyncResult* result, gpointer data) {
  auto* clearing = static_cast<call*>(data);
  gerror_ptr error;
  // False without an error means there was nothing to delete.
  secret_service_clear_finish(clearing->service.get(), result, gerror_out(error));
  if (error) return fail(clearing, error);
  end(clearing, std::optional<std::string>());
}

void on_collection(GObject*, GAsyncResult* result, gpointer data) {
  auto* running = static_cast<call*>(data);
  gerror_ptr error;
  gobject_ptr<SecretCollection> collection(secret_collection_for_alias_finish(result, gerror_out(error)));
  if (error) return fail(running, error);
  // A default alias with no collection behind it gives null without an error, and the operation
  // then goes ahead.
  if (collection && secret_collection_get_locked(collection.get())) {
    return end(running, std::unexpected(std::string(locked_message)));
  }
  auto* service = running->service.get();
  auto* cancellable = running->cancellable.get();
  switch (running->what) {
    case call::kind::lookup: {
      attributes_ptr attributes(secret_attributes_build(&query_schema, "service", running->service_name.c_str(),
                                                        "account", running->key.c_str(), nullptr));
      // Asks for all matches, since a single result might be the locked one and hide an unlocked
      // item. Secrets are loaded along with the search, so on_searched can read them without
      // another round trip.
      secret_service_search(service, &query_schema, attributes.get(),
                            static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS), cancellable,
                            on_searched, running);
      return;
    }
    case call::kind::store: {
      attributes_ptr attributes(secret_attributes_build(&item_schema, "service", running->service_name.c_str(),
                                                        "account", running->key.c_str(), nullptr));
      secret_value_ptr secret(
          secret_value_new(running->value.data(), static_cast<gssize>(running->value.size()), "text/plain"));
      auto label = running->service_name + " " + running->key;
      // libsecret updates an item with the same attributes in the collection, so storing a key
      // again replaces its value.
      secret_service_store(service, &item_schema, attributes.get(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                           secret.get(), cancellable, on_stored, running);
      return;
    }
    case call::kind::clear: {
      // Without the account attribute the match covers the items of every key under this service.
      attributes_ptr attributes(
          secret_attributes_build(&query_schema, "service", running->service_name.c_str(), nullptr));
      secret_service_clear(service, &query_schema, attributes.get(), cancellable, on_cleared, running);
      return;
    }
  }
}

void on_service(GObject*, GAsyncResult* result, gpointer data) {
  auto* running = static_cast<call*>(data);
  gerror_ptr error;
  // Kept in the call because the later steps and their finish functions need the service after
  // this callback returns.
  running->service.reset(secret_service_get_finish(result, gerror_out(error)));
  if (!running->service) return fail(running, error);
  secret_collection_for_alias(running->service.get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                              running->cancellable.get(), on_collection, running);
}

}  // namespace

secret_service_credentials::secret_service_credentials(std::string service_name)
    : service_name_(std::move(service_name)) {}

secret_service_credentials::~secret_service_credentials() {
  // Each call frees itself when its cancelled step comes back, if the loop still runs.
  for (auto* running : running_) {
    // Detached before the cancel: with a null owner, end frees the call without a reply and leaves
    // the set alone, which this loop is still walking.
    running->owner = nullptr;
    if (running->deadline != 0) g_source_remove(running->deadline);
    running->deadline = 0;
    g_cancellable_cancel(running->cancellable.get());
  }
}

// Hands the call over to its own callbacks and registers it in the set. The service name is copied
// in, so a call that outlives the store does not reach back into it.
void secret_service_credentials::start(std::unique_ptr<call> work) {
  work->service_name = service_name_;
  work->owner = &running_;
  auto* running = work.release();
  running_.insert(running);
  // One timer covers the whole chain: if opening the service takes 15 seconds, 5 remain for the
  // collection check and the operation together.
  running->deadline = g_timeout_add_seconds(keyring_call_limit_seconds, on_deadline, running);
  secret_service_get(SECRET_SERVICE_OPEN_SESSION, running->cancellable.get(), on_service, running);
}

void secret_service_credentials::lookup(const std::string& key, lookup_reply reply) {
  auto work = std::make_unique<call>();
  work->what = call::kind::lookup;
  work->key = key;
  work->on_lookup = std::move(reply);
  start(std::move(work));
}

void secret_service_credentials::store(const std::string& key, const std::string& value, done_reply reply) {
  auto work = std::make_unique<call>();
  work->what = call::kind::store;
  work->key = key;
  work->value = value;
  work->on_done = std::move(reply);
  start(std::move(work));
}

void secret_service_credentials::clear_all(done_reply reply) {
  auto work = std::make_unique<call>();
  work->what = call::kind::clear;
  work->on_done = std::move(reply);
  start(std::move(work));
}

}  // namespace tavelo::linux_shell
