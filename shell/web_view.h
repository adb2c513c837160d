#pragma once
// The web view as the shell core sees it. The desktop host provides the real
// one; tests provide their own.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/page_message.h"

namespace shell {

// The name of the script message handler the page posts its calls to:
// window.webkit.messageHandlers.posBridge.postMessage({...}).
inline constexpr std::string_view kMessageHandlerName = "posBridge";

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  // A message the page posted, as JSON text. Called on the main thread.
  virtual void didReceiveScriptMessage(std::string_view json) = 0;
  // A message the view does not hand over as text, with its callback id
  // when the view could read one. Main thread.
  virtual void didReceiveUnreadableScriptMessage(const std::optional<std::string>& callbackId,
                                                 UnreadableMessage problem) = 0;
  // The process that ran the page ended (it crashed, or used too much
  // memory): the view shows only its last frame and the page is gone.
  // Main thread.
  virtual void webContentProcessDidTerminate() = 0;
};

struct WebViewOptions {
  std::filesystem::path bundleRoot;
  std::string title = "POS";
};

class WebView {
 public:
  virtual ~WebView() = default;
  // Loads a page by its address (a bundle address).
  virtual void loadStartPage(const std::string& uri) = 0;
  // Hands one result to the page's bridge: the page's callback function is
  // called with `payload` (JSON text) as its argument. Main thread only.
  virtual void deliverResult(const std::string& payload) = 0;
  // Shows the window that holds the view.
  virtual void show() = 0;
};

}  // namespace shell
