#include "web_engine.hpp"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "app_scheme.hpp"
#include "build_settings.hpp"
#include "startup_marks.hpp"

namespace tavelo::linux_shell {
namespace {

// The interface is one page loaded from memory: a page/resource cache only costs memory.
constexpr WebKitCacheModel cache_model = WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER;
// A dashboard of 2D charts gains little from GPU compositing, which costs a GL context and
// tens of megabytes in the web process; software rendering also behaves the same on every driver.
constexpr WebKitHardwareAccelerationPolicy acceleration_policy = WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER;
constexpr const char* fallback_language = "en-US";

gobject_ptr<WebKitSettings> make_settings() {
  gobject_ptr<WebKitSettings> settings(webkit_settings_new());
  webkit_settings_set_hardware_acceleration_policy(settings.get(), acceleration_policy);
  webkit_settings_set_enable_developer_extras(settings.get(), build_settings::automation);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings.get(), FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings.get(), FALSE);
  return settings;
}

void on_web_process_launch(WebKitWebContext*, gpointer) { startup_mark("web-process-launch"); }

// The page's language (navigator.language, the default of its date and number formats) follows
// the process locale. The POSIX locale ("C", "C.UTF-8", usual on servers and in containers) names
// no language, and the page's formatting then throws; it reads as English, as the interface's
// own texts are. Other locales pass as language tags ("pt_BR.UTF-8" -> "pt-BR").
std::vector<std::string> page_languages() {
  std::vector<std::string> languages;
  for (const char* const* name = g_get_language_names(); *name != nullptr; ++name) {
    std::string_view text(*name);
    if (text == "C" || text == "POSIX" || text.find_first_of(".@") != std::string_view::npos) continue;
    std::string tag(text);
    std::ranges::replace(tag, '_', '-');
    languages.push_back(std::move(tag));
  }
  if (languages.empty()) languages.emplace_back(fallback_language);
  return languages;
}

}  // namespace

web_engine::web_engine(const packed_files& files, bool automation)
    : automation_(automation), context_(webkit_web_context_new()), settings_(make_settings()) {
  webkit_web_context_set_cache_model(context_.get(), cache_model);
  auto languages = page_languages();
  std::vector<const char*> language_list;
  for (const auto& language : languages) language_list.push_back(language.c_str());
  language_list.push_back(nullptr);
  webkit_web_context_set_preferred_languages(context_.get(), language_list.data());
  register_app_scheme(context_.get(), files);
  if constexpr (build_settings::automation) {
    g_signal_connect(context_.get(), "initialize-web-process-extensions", G_CALLBACK(on_web_process_launch), nullptr);
  }
  if (automation_) {
    webkit_web_context_set_automation_allowed(context_.get(), TRUE);
    session_ = retain(webkit_web_context_get_network_session_for_automation(context_.get()));
  } else {
    // Nothing is persisted by the app besides its tokens (kept in the keyring), so the page's
    // cookies, storage and caches live only as long as the process.
    session_.reset(webkit_network_session_new_ephemeral());
  }
}

WebKitWebView* web_engine::new_view() const {
  gobject_ptr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context_.get(), "network-session",
                                      session_.get(), "user-content-manager", content.get(), "settings",
                                      settings_.get(), "is-controlled-by-automation", automation_, nullptr));
}

}  // namespace tavelo::linux_shell
