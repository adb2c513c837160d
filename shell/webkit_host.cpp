// The desktop host: one GTK window with a WebKit web view, the GLib main
// context driving the platform main queue. The only file that knows GTK.
//
// The page's own files are served from the app:// scheme (registered as
// secure) out of the bundle folder; navigation and new windows that leave
// the bundle are refused, and a content filter blocks every load from
// anywhere else. Page calls come in through the script message handler;
// results go out by calling the page's bridge function with the result's
// JSON text as an argument value, never as text spliced into a script.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <exception>
#include <filesystem>
#include <string>

#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "shell/application.h"
#include "shell/bundle.h"

namespace shell {

namespace {

// Everything that is not the bundle is blocked; the bundle is let through.
constexpr const char* kContentFilterRules = R"([
  {"trigger": {"url-filter": ".*"}, "action": {"type": "block"}},
  {"trigger": {"url-filter": "^app://bundle/"}, "action": {"type": "ignore-previous-rules"}}
])";
constexpr const char* kContentFilterId = "bundle-only";
// Runs in the page with `payload` bound to the result's JSON text.
constexpr const char* kDeliverBody = "window.posBridge.nativeCallback(payload);";

// --- the platform main queue on the GLib main context ---------------------

std::atomic<bool> gMainWorkPending{true};

class GlibMainLoopDriver final : public platform::MainLoopDriver {
 public:
  void wakeUp() override {
    gMainWorkPending.store(true);
    g_main_context_wakeup(nullptr);
  }
};

gboolean mainQueuePrepare(GSource*, gint* timeout) {
  if (gMainWorkPending.load()) {
    *timeout = 0;
    return TRUE;
  }
  const platform::TimePoint next = platform::mainLoopNextFireDate();
  if (next == platform::TimePoint::max()) {
    *timeout = -1;
    return FALSE;
  }
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(next - platform::now()).count() + 1;
  *timeout = wait <= 0 ? 0 : static_cast<gint>(std::min<long long>(wait, 60000));
  return wait <= 0;
}

gboolean mainQueueCheck(GSource*) {
  return gMainWorkPending.load() || platform::mainLoopNextFireDate() <= platform::now();
}

gboolean mainQueueDispatch(GSource*, GSourceFunc, gpointer) {
  gMainWorkPending.store(false);
  platform::drainMainQueue();
  return G_SOURCE_CONTINUE;
}

GSourceFuncs gMainQueueFuncs = {mainQueuePrepare, mainQueueCheck, mainQueueDispatch, nullptr, nullptr, nullptr};

// --- the host ----------------------------------------------------------------

class WebKitHost;

class WebKitView final : public WebView {
 public:
  WebKitView(WebKitHost& host, WebViewDelegate& delegate, const WebViewOptions& options);
  ~WebKitView() override;
  WebKitView(const WebKitView&) = delete;
  WebKitView& operator=(const WebKitView&) = delete;

  void loadStartPage(const std::string& uri) override;
  void deliverResult(const std::string& payload) override;
  void show() override { gtk_widget_show_all(window_); }

 private:
  static void onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);
  static gboolean onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                 gpointer self);
  static GtkWidget* onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer);
  static void onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer);
  static void onWindowDestroyed(GtkWidget*, gpointer self);
  struct FilterRequest {
    WebKitView* view;
    GCancellable* cancellable;
  };
  static void onFilterSaved(GObject* store, GAsyncResult* result, gpointer data);
  static void onDelivered(GObject* view, GAsyncResult* result, gpointer);
  void compileContentFilter();

  WebKitHost& host_;
  WebViewDelegate& delegate_;
  WebKitUserContentManager* manager_ = nullptr;
  WebKitWebView* view_ = nullptr;
  GtkWidget* window_ = nullptr;
  GCancellable* cancellable_ = nullptr;
  bool filterReady_ = false;
  bool filterFailed_ = false;
  std::string pendingUri_;
};

class WebKitHost final : public Host {
 public:
  WebKitHost() {
    displayOpen_ = gtk_init_check(nullptr, nullptr) != FALSE;
    if (!displayOpen_) return;  // run() reports it; --help still works
    source_ = g_source_new(&gMainQueueFuncs, sizeof(GSource));
    g_source_set_name(source_, "platform main queue");
    g_source_attach(source_, nullptr);
    previousDriver_ = platform::setMainLoopDriver(std::make_shared<GlibMainLoopDriver>());

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, std::string(kBundleScheme).c_str(), onBundleRequest, this,
                                           nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          std::string(kBundleScheme).c_str());
  }
  ~WebKitHost() override {
    if (!displayOpen_) return;
    platform::setMainLoopDriver(previousDriver_);
    g_source_destroy(source_);
    g_source_unref(source_);
  }
  WebKitHost(const WebKitHost&) = delete;
  WebKitHost& operator=(const WebKitHost&) = delete;

  std::unique_ptr<WebView> createWebView(WebViewDelegate& delegate, const WebViewOptions& options) override {
    if (!displayOpen_) return nullptr;
    bundleRoot_ = options.bundleRoot;
    return std::make_unique<WebKitView>(*this, delegate, options);
  }
  std::shared_ptr<Dispatcher> dispatcher() override { return platformDispatcher(); }
  int run() override {
    if (!displayOpen_) {
      platform::log("Cannot open a display");
      return 1;
    }
    if (!terminated_) gtk_main();
    return exitCode_;
  }
  void terminate(int exitCode) override {
    if (terminated_) return;
    terminated_ = true;
    exitCode_ = exitCode;
    if (gtk_main_level() > 0) gtk_main_quit();
  }

 private:
  static void onBundleRequest(WebKitURISchemeRequest* request, gpointer self) {
    const auto& root = static_cast<WebKitHost*>(self)->bundleRoot_;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const auto file = resolveBundleFile(root, uri ? uri : "");
    gchar* contents = nullptr;
    gsize length = 0;
    GError* error = nullptr;
    if (!file) {
      platform::log(std::string("Not in the bundle: ") + (uri ? uri : ""));
      error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not in the bundle");
    } else if (!g_file_get_contents(file->c_str(), &contents, &length, &error)) {
      platform::log("Cannot read " + file->string());
    }
    if (error != nullptr) {
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    GInputStream* stream = g_memory_input_stream_new_from_data(contents, static_cast<gssize>(length), g_free);
    webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(length), contentTypeFor(*file).c_str());
    g_object_unref(stream);
  }

  bool displayOpen_ = false;
  bool terminated_ = false;
  int exitCode_ = 0;
  GSource* source_ = nullptr;
  std::shared_ptr<platform::MainLoopDriver> previousDriver_;
  std::filesystem::path bundleRoot_;
};

WebKitView::WebKitView(WebKitHost& host, WebViewDelegate& delegate, const WebViewOptions& options)
    : host_(host), delegate_(delegate) {
  const std::string handler(kMessageHandlerName);
  manager_ = webkit_user_content_manager_new();
  g_signal_connect(manager_, ("script-message-received::" + handler).c_str(), G_CALLBACK(onScriptMessage), this);
  webkit_user_content_manager_register_script_message_handler(manager_, handler.c_str());

  // Our own reference: the view outlives the window if the user closes it.
  view_ = WEBKIT_WEB_VIEW(g_object_ref_sink(webkit_web_view_new_with_user_content_manager(manager_)));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_allow_file_access_from_file_urls(settings, FALSE);
  webkit_settings_set_allow_universal_access_from_file_urls(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(onDecidePolicy), this);
  g_signal_connect(view_, "create", G_CALLBACK(onCreate), this);
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(onWebProcessTerminated), this);

  window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window_), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window_), 1024, 768);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(onWindowDestroyed), this);

  cancellable_ = g_cancellable_new();
  compileContentFilter();
}

WebKitView::~WebKitView() {
  g_cancellable_cancel(cancellable_);
  g_object_unref(cancellable_);
  g_signal_handlers_disconnect_by_data(manager_, this);
  g_signal_handlers_disconnect_by_data(view_, this);
  if (window_ != nullptr) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(window_);
  }
  g_object_unref(view_);
  g_object_unref(manager_);
}

void WebKitView::compileContentFilter() {
  const std::string folder = std::string(g_get_user_cache_dir()) + "/pos_app/content-filters";
  WebKitUserContentFilterStore* store = webkit_user_content_filter_store_new(folder.c_str());
  GBytes* rules = g_bytes_new_static(kContentFilterRules, std::char_traits<char>::length(kContentFilterRules));
  // The request holds its own reference to the cancellable: the view may be
  // gone (and the cancellable cancelled) by the time the filter is saved.
  auto* request = new FilterRequest{this, G_CANCELLABLE(g_object_ref(cancellable_))};
  webkit_user_content_filter_store_save(store, kContentFilterId, rules, cancellable_, onFilterSaved, request);
  g_bytes_unref(rules);
  g_object_unref(store);
}

void WebKitView::onFilterSaved(GObject* store, GAsyncResult* result, gpointer data) {
  auto* request = static_cast<FilterRequest*>(data);
  WebKitView* view = request->view;
  const bool gone = g_cancellable_is_cancelled(request->cancellable) != FALSE;
  g_object_unref(request->cancellable);
  delete request;
  GError* error = nullptr;
  WebKitUserContentFilter* filter =
      webkit_user_content_filter_store_save_finish(WEBKIT_USER_CONTENT_FILTER_STORE(store), result, &error);
  if (gone) {
    if (filter != nullptr) webkit_user_content_filter_unref(filter);
    if (error != nullptr) g_error_free(error);
    return;
  }
  if (filter == nullptr) {
    // Without the filter the page could load from anywhere: do not load it.
    platform::log(std::string("Content filter unavailable, the page is not loaded: ") +
                  (error ? error->message : "unknown error"));
    if (error) g_error_free(error);
    view->filterFailed_ = true;
    return;
  }
  webkit_user_content_manager_add_filter(view->manager_, filter);
  webkit_user_content_filter_unref(filter);
  view->filterReady_ = true;
  if (!view->pendingUri_.empty()) {
    const std::string uri = std::move(view->pendingUri_);
    view->pendingUri_.clear();
    view->loadStartPage(uri);
  }
}

void WebKitView::loadStartPage(const std::string& uri) {
  if (filterFailed_) return;
  if (!filterReady_) {
    pendingUri_ = uri;
    return;
  }
  pendingUri_.clear();
  webkit_web_view_load_uri(view_, uri.c_str());
}

void WebKitView::deliverResult(const std::string& payload) {
  if (window_ == nullptr) return;  // closed
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE_VARDICT);
  // The payload is ASCII (script-safe JSON), so a valid GVariant string.
  g_variant_builder_add(&arguments, "{sv}", "payload", g_variant_new_string(payload.c_str()));
  webkit_web_view_call_async_javascript_function(view_, kDeliverBody, -1, g_variant_builder_end(&arguments), nullptr,
                                                 nullptr, nullptr, onDelivered, nullptr);
}

void WebKitView::onDelivered(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr) g_object_unref(value);
  if (error != nullptr) {
    platform::log(std::string("Result not delivered to the page: ") + error->message);
    g_error_free(error);
  }
}

void WebKitView::onScriptMessage(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  char* json = value != nullptr ? jsc_value_to_json(value, 0) : nullptr;
  if (json == nullptr) {
    platform::log("Page message dropped: it cannot be written as JSON");
    return;
  }
  try {
    static_cast<WebKitView*>(self)->delegate_.didReceiveScriptMessage(json);
  } catch (const std::exception& e) {
    platform::log(std::string("Page message failed: ") + e.what());
  } catch (...) {
    platform::log("Page message failed");
  }
  g_free(json);
}

gboolean WebKitView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    platform::log("New window refused");
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (uri != nullptr && isBundleUri(uri)) return FALSE;
  platform::log(std::string("Navigation outside the bundle refused: ") + (uri ? uri : ""));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* WebKitView::onCreate(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  platform::log("New window refused");
  return nullptr;
}

void WebKitView::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer) {
  platform::log(reason == WEBKIT_WEB_PROCESS_CRASHED ? "The web process crashed" : "The web process ended");
}

void WebKitView::onWindowDestroyed(GtkWidget*, gpointer self) {
  auto* view = static_cast<WebKitView*>(self);
  view->window_ = nullptr;
  view->host_.terminate(0);
}

}  // namespace

int applicationMain(int argc, char** argv, const std::optional<std::string>& principalClassName,
                    const std::string& delegateClassName) {
  WebKitHost host;
  return runApplication(host, argc, argv, principalClassName, delegateClassName);
}

}  // namespace shell
