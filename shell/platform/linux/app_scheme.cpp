/*
 * Answers the web view's requests for the app's scheme with packed files. Registration gives
 * WebKit a bare pointer to the files, which comes back to the callback with each request. The
 * callback must finish every request once, either with an error or with a response that streams
 * the file's bytes.
 */
#include "app_scheme.hpp"

#include <string>

#include "app_config.hpp"
#include "gobject_ptr.hpp"

namespace tavelo::linux_shell {
namespace {

constexpr int http_ok = 200;

void answer(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto& files = *static_cast<const packed_files*>(user_data);
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  auto served = files.serve(uri ? uri : "");
  if (!served) {
    gerror_ptr error(g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no packed file answers %s", uri ? uri : ""));
    webkit_uri_scheme_request_finish_error(request, error.get());
    return;
  }
  // The string moves onto the heap so GBytes can own it without a copy.
  auto* body = new std::string(std::move(served->bytes));
  // The stream may be read after this function returns, so the string must live as long as the
  // bytes do: the callback deletes it when their last reference goes.
  gbytes_ptr bytes(g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer data) { delete static_cast<std::string*>(data); }, body));
  auto length = static_cast<gint64>(body->size());
  gobject_ptr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes.get()));
  gobject_ptr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), length));
  webkit_uri_scheme_response_set_status(response.get(), http_ok, "OK");
  webkit_uri_scheme_response_set_content_type(response.get(), served->content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, const packed_files& files) {
  std::string scheme(app_scheme);
  // The cast only fits the pointer to the callback's argument type, and answer restores the const.
  // The final null means WebKit frees nothing, so the files stay the caller's.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer, const_cast<packed_files*>(&files), nullptr);
  auto* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace tavelo::linux_shell
