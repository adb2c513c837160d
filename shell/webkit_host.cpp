// The desktop host: one GTK window with a WebKit web view, the GLib main
// context driving the platform main queue. The only file that knows GTK.
//
// The page's own files are streamed from the app:// scheme (registered as
// secure) out of the bundle folder; navigation and new windows that leave
// the bundle are refused, and a content filter blocks every load from
// anywhere else. Beneath that, nothing reaches the network at all: the web
// context's only proxy is a loopback port that refuses every connection,
// for every host, and link preconnects and DNS prefetches are off.
//
// Page calls come in through the script message handler as JSON texts;
// results go out by calling the page's bridge function with the result's
// JSON text as an argument value, never as text spliced into a script.
// When the page's process ends, the view controller is told, and loads the
// page again. Alerts (platform/alert.h) show as message dialogs over the
// app's window.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/alert.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/run_loop.h"
#include "shell/application.h"
#include "shell/bundle.h"
#include "shell/page_message.h"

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
// Web features that open connections or look up names ahead of any load.
constexpr const char* kSpeculativeFeatures[] = {"LinkPreconnect", "LinkPreconnectEarlyHints", "LinkDNSPrefetch",
                                               "LinkPrefetch"};
// Runs on a posted text before it leaves the script engine: a text longer
// than the limit (in UTF-16 units, each at least one byte of UTF-8) gives
// {head} with only its beginning, so that it is never copied whole; any
// other text comes back with its lone surrogates as U+FFFD, which the
// engine's UTF-8 conversion would otherwise stop at.
constexpr const char* kPrepareTextSource =
    "(function (text, limit, window) {"
    "  return text.length > limit ? { head: text.slice(0, window).toWellFormed() } : text.toWellFormed();"
    "})";

std::string contentFilterFolder() { return std::string(g_get_user_cache_dir()) + "/pos_app/content-filters"; }

// Why the content filter cannot be saved in its folder; nothing when it can.
std::optional<std::string> contentFilterFolderError() {
  const std::string folder = contentFilterFolder();
  const auto problem = [&](const std::string& reason) {
    return folder + ": the content filter cannot be saved there: " + reason;
  };
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  if (ec) return problem(ec.message());
  std::string probe = folder + "/.write-test-XXXXXX";
  const int fd = ::mkstemp(probe.data());
  if (fd < 0) return problem(std::strerror(errno));
  ::close(fd);
  ::unlink(probe.c_str());
  return std::nullopt;
}

// A loopback port this process holds bound and never listens on: every
// connection to it is refused at once, and no other program can take it
// while the process runs. The web context's proxy for every address.
class DeadEndPort {
 public:
  DeadEndPort() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      error_ = std::strerror(errno);
      return;
    }
    uri_ = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port));
  }
  ~DeadEndPort() {
    if (fd_ >= 0) ::close(fd_);
  }
  DeadEndPort(const DeadEndPort&) = delete;
  DeadEndPort& operator=(const DeadEndPort&) = delete;

  // Empty when the port could not be had.
  const std::string& uri() const { return uri_; }
  const std::string& error() const { return error_; }

 private:
  int fd_ = -1;
  std::string uri_;
  std::string error_;
};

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

// --- alerts ---------------------------------------------------------------------

// The app's window: the top-level window that holds the web view.
GtkWindow* appWindow() {
  GList* windows = gtk_window_list_toplevels();
  GtkWindow* found = nullptr;
  for (GList* it = windows; it != nullptr && found == nullptr; it = it->next) {
    GtkWidget* child = GTK_IS_BIN(it->data) ? gtk_bin_get_child(GTK_BIN(it->data)) : nullptr;
    if (child != nullptr && WEBKIT_IS_WEB_VIEW(child)) found = GTK_WINDOW(it->data);
  }
  g_list_free(windows);
  return found;
}

void onAlertResponse(GtkDialog* dialog, gint, gpointer) { gtk_widget_destroy(GTK_WIDGET(dialog)); }

// The title as the heading, the message beneath it, and the one button,
// whose text is taken as it stands, closing the dialog. The main loop goes
// on while it is up; it goes with the window.
void presentAlertDialog(const platform::AlertView& alert) {
  GtkWindow* parent = appWindow();
  const auto flags = static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT);
  GtkWidget* dialog =
      gtk_message_dialog_new(parent, flags, GTK_MESSAGE_OTHER, GTK_BUTTONS_NONE, "%s", alert.title().c_str());
  if (!alert.message().empty()) {
    gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", alert.message().c_str());
  }
  gtk_window_set_title(GTK_WINDOW(dialog), alert.title().c_str());
  GtkWidget* button = gtk_button_new_with_label(alert.cancelButtonTitle().c_str());
  gtk_dialog_add_action_widget(GTK_DIALOG(dialog), button, GTK_RESPONSE_CANCEL);
  gtk_widget_show(button);
  g_signal_connect(dialog, "response", G_CALLBACK(onAlertResponse), nullptr);
  gtk_widget_show(dialog);
}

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
  static void switchOffSpeculativeLoads(WebKitSettings* settings);
  void compileContentFilter();
  void receiveMessage(JSCValue* value);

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
    previousPresenter_ = platform::setAlertPresenter(presentAlertDialog);

    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, std::string(kBundleScheme).c_str(), onBundleRequest, this,
                                           nullptr);
    webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                          std::string(kBundleScheme).c_str());
    if (!deadEnd_.uri().empty()) {
      // No ignore hosts: loopback and local names go the same dead way.
      WebKitNetworkProxySettings* proxy = webkit_network_proxy_settings_new(deadEnd_.uri().c_str(), nullptr);
      webkit_website_data_manager_set_network_proxy_settings(webkit_web_context_get_website_data_manager(context),
                                                             WEBKIT_NETWORK_PROXY_MODE_CUSTOM, proxy);
      webkit_network_proxy_settings_free(proxy);
    }
  }
  ~WebKitHost() override {
    if (!displayOpen_) return;
    platform::setAlertPresenter(std::move(previousPresenter_));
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
  std::optional<std::string> startupError() override {
    if (!displayOpen_) {
      return std::string("cannot open a display: start it in a desktop session, or under a virtual display with "
                         "xvfb-run -a");
    }
    if (deadEnd_.uri().empty()) {
      return "cannot reserve a loopback port to keep the page off the network: " + deadEnd_.error();
    }
    return contentFilterFolderError();
  }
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
  // Streams the file from disk; the web view reads it piece by piece.
  static void onBundleRequest(WebKitURISchemeRequest* request, gpointer self) {
    const auto& root = static_cast<WebKitHost*>(self)->bundleRoot_;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    const auto file = resolveBundleFile(root, uri ? uri : "");
    GFileInputStream* stream = nullptr;
    gint64 length = -1;
    GError* error = nullptr;
    if (!file) {
      platform::log(std::string("Not in the bundle: ") + (uri ? uri : ""));
      error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "Not in the bundle");
    } else {
      GFile* source = g_file_new_for_path(file->c_str());
      stream = g_file_read(source, nullptr, &error);
      g_object_unref(source);
      if (stream != nullptr) {
        if (GFileInfo* info = g_file_input_stream_query_info(stream, G_FILE_ATTRIBUTE_STANDARD_SIZE, nullptr, nullptr)) {
          length = g_file_info_get_size(info);
          g_object_unref(info);
        }
      } else {
        platform::log("Cannot read " + file->string());
      }
    }
    if (error != nullptr) {
      webkit_uri_scheme_request_finish_error(request, error);
      g_error_free(error);
      return;
    }
    webkit_uri_scheme_request_finish(request, G_INPUT_STREAM(stream), length, contentTypeFor(*file).c_str());
    g_object_unref(stream);
  }

  bool displayOpen_ = false;
  DeadEndPort deadEnd_;
  bool terminated_ = false;
  int exitCode_ = 0;
  GSource* source_ = nullptr;
  std::shared_ptr<platform::MainLoopDriver> previousDriver_;
  platform::AlertPresenter previousPresenter_;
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
  switchOffSpeculativeLoads(settings);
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

void WebKitView::switchOffSpeculativeLoads(WebKitSettings* settings) {
  WebKitFeatureList* features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    const std::string_view id = webkit_feature_get_identifier(feature);
    for (const char* name : kSpeculativeFeatures) {
      if (id == name) webkit_settings_set_feature_enabled(settings, feature, FALSE);
    }
  }
  webkit_feature_list_unref(features);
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
  const std::string folder = contentFilterFolder();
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
    // Without the filter the page could load from anywhere: do not load it,
    // and end rather than show an empty window.
    platform::log(contentFilterFolder() + ": the content filter cannot be saved there: " +
                  (error ? error->message : "unknown error"));
    if (error) g_error_free(error);
    view->filterFailed_ = true;
    view->host_.terminate(Application::kStartupErrorExitCode);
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
  try {
    static_cast<WebKitView*>(self)->receiveMessage(webkit_javascript_result_get_js_value(result));
  } catch (const std::exception& e) {
    platform::log(std::string("Page message failed: ") + e.what());
  } catch (...) {
    platform::log("Page message failed");
  }
}

void WebKitView::receiveMessage(JSCValue* value) {
  const auto takeText = [](JSCValue* text) {
    std::optional<std::string> out;
    if (text != nullptr && jsc_value_is_string(text)) {
      if (char* chars = jsc_value_to_string(text)) {
        out = chars;
        g_free(chars);
      }
    }
    return out;
  };
  if (value == nullptr || !jsc_value_is_string(value)) {
    // The bridge posts texts; of anything else only the callback id is read.
    std::optional<std::string> callbackId;
    if (value != nullptr && jsc_value_is_object(value)) {
      JSCValue* id = jsc_value_object_get_property(value, "callbackId");
      callbackId = takeText(id);
      if (id != nullptr) g_object_unref(id);
      if (callbackId && callbackId->empty()) callbackId.reset();
    }
    delegate_.didReceiveUnreadableScriptMessage(callbackId, UnreadableMessage::NotText);
    return;
  }
  JSCValue* prepare = jsc_context_evaluate(jsc_value_get_context(value), kPrepareTextSource, -1);
  JSCValue* prepared =
      prepare == nullptr ? nullptr
                         : jsc_value_function_call(prepare, JSC_TYPE_VALUE, value, G_TYPE_DOUBLE,
                                                   static_cast<double>(kMaxPageMessageBytes), G_TYPE_DOUBLE,
                                                   static_cast<double>(kCallbackIdWindow), G_TYPE_NONE);
  std::optional<std::string> text;
  std::optional<std::string> oversizedHead;
  if (prepared != nullptr && jsc_value_is_object(prepared)) {
    JSCValue* head = jsc_value_object_get_property(prepared, "head");
    oversizedHead = takeText(head);
    if (head != nullptr) g_object_unref(head);
  } else {
    text = takeText(prepared);
  }
  if (prepared != nullptr) g_object_unref(prepared);
  if (prepare != nullptr) g_object_unref(prepare);
  if (oversizedHead) {
    delegate_.didReceiveUnreadableScriptMessage(callbackIdFromHead(*oversizedHead), UnreadableMessage::TooLarge);
  } else if (text) {
    delegate_.didReceiveScriptMessage(*text);
  } else {
    delegate_.didReceiveUnreadableScriptMessage(std::nullopt, UnreadableMessage::NotText);
  }
}

gboolean WebKitView::onDecidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    platform::log(std::string("New window refused: ") + (uri ? uri : ""));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (uri != nullptr && isBundleUri(uri)) return FALSE;
  platform::log(std::string("Navigation outside the bundle refused: ") + (uri ? uri : ""));
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

GtkWidget* WebKitView::onCreate(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  platform::log(std::string("New window refused: ") + (uri ? uri : ""));
  return nullptr;
}

void WebKitView::onWebProcessTerminated(WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer self) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      platform::log("The web process crashed");
      break;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      platform::log("The web process used too much memory and was ended");
      break;
    default:
      platform::log("The web process ended");
      return;  // ended on purpose
  }
  static_cast<WebKitView*>(self)->delegate_.webContentProcessDidTerminate();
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
