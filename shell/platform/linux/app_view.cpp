#include "app_view.hpp"

#include <cstdio>

#include "build_settings.hpp"
#include "navigation_guard.hpp"
#include "startup_marks.hpp"

namespace tavelo::linux_shell {
namespace {

// The page's own moments of its first load, as wall-clock milliseconds: the entry page received,
// each script received, the document parsed and the first paint with content.
constexpr const char* page_timing_script = R"((() => {
  const at = (t) => t > 0 ? (performance.timeOrigin + t).toFixed(1) : "";
  const nav = performance.getEntriesByType("navigation")[0];
  const marks = [["page-received", at(nav.responseEnd)], ["page-parsed", at(nav.domInteractive)],
    ["dom-content-loaded", at(nav.domContentLoadedEventEnd)]];
  for (const r of performance.getEntriesByType("resource")) {
    if (r.initiatorType === "script" || r.name.endsWith(".js")) marks.push(["script-received", at(r.responseEnd)]);
  }
  const paint = performance.getEntriesByName("first-contentful-paint")[0];
  if (paint) marks.push(["first-contentful-paint", at(paint.startTime)]);
  return marks.filter((m) => m[1] !== "").map((m) => m.join(" ")).join("\n");
})())";

void on_page_timing(GObject* view, GAsyncResult* result, gpointer) {
  gobject_ptr<JSCValue> value(webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, nullptr));
  if (!value || !jsc_value_is_string(value.get())) return;
  g_autofree char* text = jsc_value_to_string(value.get());
  g_auto(GStrv) lines = g_strsplit(text, "\n", -1);
  for (auto** line = lines; *line != nullptr; ++line) std::fprintf(stderr, "tavelo: mark %s\n", *line);
}

// Test builds mark the first load's steps and its end on standard error, so start-up can be timed
// and taken apart from outside.
void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED) startup_mark("load-started");
  if (event == WEBKIT_LOAD_COMMITTED) startup_mark("load-committed");
  if (event != WEBKIT_LOAD_FINISHED) return;
  startup_mark("load-finished");
  std::fprintf(stderr, "tavelo: first load finished\n");
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), nullptr);
  webkit_web_view_evaluate_javascript(view, page_timing_script, -1, nullptr, nullptr, nullptr, on_page_timing, nullptr);
}

}  // namespace

app_view::app_view(const app_config& config, const web_engine& engine, const command_bridge& bridge,
                   link_opener& opener)
    : view_(adopt(engine.new_view())) {
  if (!view_) return;
  guard_navigation(view_.get(), config, opener);
  if constexpr (build_settings::automation) {
    g_signal_connect(view_.get(), "load-changed", G_CALLBACK(on_load_changed), nullptr);
  }
  // The interface is dark-only: no white frame before its first paint.
  GdkRGBA black{0, 0, 0, 1};
  webkit_web_view_set_background_color(view_.get(), &black);
  bridge_ = std::make_unique<page_bridge>(bridge, config.main_window.label, view_.get(), own_page_patterns(config));
  webkit_web_view_load_uri(view_.get(), config.content_url.c_str());
}

}  // namespace tavelo::linux_shell
