#pragma once
// The web view as the shell core sees it. The desktop host provides the real
// one; tests provide their own.

#include <filesystem>
#include <string>
#include <string_view>

namespace shell {

// The name of the script message handler the page posts its calls to:
// window.webkit.messageHandlers.posBridge.postMessage({...}).
inline constexpr std::string_view kMessageHandlerName = "posBridge";

class WebViewDelegate {
 public:
  virtual ~WebViewDelegate() = default;
  // A message the page posted, as JSON text. Called on the main thread.
  virtual void didReceiveScriptMessage(std::string_view json) = 0;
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
