// Actions of "SenderRig" (the printers come from "PrinterRig"):
//   send [{"form": "checked" or "statusOnly", "portName": text or null,
//          "ownPort": bool, "job": [bytes]}]
//                   runs the sender on the background runner: by name
//                   (settings "", 10000 ms), or with "ownPort" on a port the
//                   rig opens (none for a null name) and releases itself once
//                   the sender is done; answers the sender's result
//   dialogs []      the alert dialogs up now (see describe)
//   pressOK []      waits for an alert dialog, presses its "OK" button and
//                   answers its description with "closed": whether it went

#include "tests/e2e/sender_rig.h"

#include <gtk/gtk.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/communication.h"
#include "platform/run_loop.h"
#include "printer/ioport/facade/da_zera.h"
#include "shell/plugin.h"

namespace e2e {

namespace {

using nlohmann::json;
using shell::CommandStatus;
using shell::InvokedCommand;
using shell::PluginResult;

constexpr std::uint32_t kTimeoutMillis = 10000;
// Long enough for a loaded machine; pressOK answers as soon as a dialog is
// up, never waiting for this bound.
constexpr std::chrono::milliseconds kDialogTick{20};
constexpr int kDialogTicks = 1000;

// The top-level message dialogs, in the order GTK lists them.
std::vector<GtkWidget*> messageDialogs() {
  std::vector<GtkWidget*> found;
  GList* windows = gtk_window_list_toplevels();
  for (GList* it = windows; it != nullptr; it = it->next) {
    if (GTK_IS_MESSAGE_DIALOG(it->data)) found.push_back(GTK_WIDGET(it->data));
  }
  g_list_free(windows);
  return found;
}

std::string textProperty(GtkWidget* dialog, const char* name) {
  gchar* text = nullptr;
  g_object_get(dialog, name, &text, nullptr);
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

// Whether a window holds the web view: the app's window.
bool isAppWindow(GtkWindow* window) {
  GtkWidget* child = window != nullptr ? gtk_bin_get_child(GTK_BIN(window)) : nullptr;
  return child != nullptr && std::string_view(G_OBJECT_TYPE_NAME(child)) == "WebKitWebView";
}

// The button that gives the cancel response.
GtkWidget* cancelButton(GtkWidget* dialog) {
  return gtk_dialog_get_widget_for_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
}

// {"title", "message", "buttons", "overAppWindow", "modal", "visible"}
json describe(GtkWidget* dialog) {
  // Every button beside the cancel button.
  json buttons = json::array();
  GtkWidget* cancel = cancelButton(dialog);
  GtkWidget* row = cancel != nullptr ? gtk_widget_get_parent(cancel) : nullptr;
  GList* children = row != nullptr && GTK_IS_CONTAINER(row) ? gtk_container_get_children(GTK_CONTAINER(row)) : nullptr;
  for (GList* it = children; it != nullptr; it = it->next) {
    if (GTK_IS_BUTTON(it->data)) {
      const char* label = gtk_button_get_label(GTK_BUTTON(it->data));
      buttons.push_back(label != nullptr ? label : "");
    }
  }
  g_list_free(children);
  return {{"title", textProperty(dialog, "text")},
          {"message", textProperty(dialog, "secondary-text")},
          {"buttons", buttons},
          {"overAppWindow", isAppWindow(gtk_window_get_transient_for(GTK_WINDOW(dialog)))},
          {"modal", gtk_window_get_modal(GTK_WINDOW(dialog)) != FALSE},
          {"visible", gtk_widget_get_visible(dialog) != FALSE}};
}

bool stillUp(GtkWidget* dialog) {
  for (GtkWidget* d : messageDialogs()) {
    if (d == dialog) return true;
  }
  return false;
}

class SenderRig : public shell::Plugin {
 public:
  SenderRig() {
    addAction("send", &SenderRig::send);
    addAction("dialogs", &SenderRig::dialogs);
    addAction("pressOK", &SenderRig::pressOK);
  }

  void send(const InvokedCommand& command) {
    const json& o = command.argumentAtIndex(0);
    if (!o.is_object() || !o.contains("job") || !o["job"].is_array()) {
      answer(command, PluginResult::messageAsString(CommandStatus::Error, "send takes {form, portName, job}"));
      return;
    }
    const bool checked = o.value("form", "") == "checked";
    const bool ownPort = o.value("ownPort", false);
    std::optional<std::string> portName;
    if (o.contains("portName") && o["portName"].is_string()) portName = o["portName"].get<std::string>();
    printer::Bytes job;
    for (const auto& b : o["job"]) job.push_back(b.is_number_unsigned() ? b.get<std::uint8_t>() : 0);

    auto context = commandDelegatePointer();
    const std::string id = command.callbackId();
    context->runInBackground([context, id, checked, ownPort, portName, job] {
      try {
        bool result = false;
        if (ownPort) {
          std::shared_ptr<printer::DAZera> port =
              portName ? printer::DAZera::getPort(portName, "", kTimeoutMillis) : nullptr;
          result = checked ? bridge::Communication::sendCommands(job, port.get())
                           : bridge::Communication::sendCommandsDoNotCheckCondition(job, port.get());
          if (port) printer::DAZera::releasePort(port);
        } else {
          result = checked ? bridge::Communication::sendCommands(job, portName, "", kTimeoutMillis)
                           : bridge::Communication::sendCommandsDoNotCheckCondition(job, portName, "", kTimeoutMillis);
        }
        context->sendPluginResult(PluginResult::messageAsDictionary(CommandStatus::OK, json{{"result", result}}), id);
      } catch (const std::exception& e) {
        context->sendPluginResult(PluginResult::messageAsString(CommandStatus::Error, e.what()), id);
      }
    });
  }

  void dialogs(const InvokedCommand& command) {
    json list = json::array();
    for (GtkWidget* dialog : messageDialogs()) list.push_back(describe(dialog));
    answer(command, PluginResult::messageAsArray(CommandStatus::OK, list));
  }

  // Looks on every tick of the main run loop's timer until a dialog is up.
  void pressOK(const InvokedCommand& command) {
    auto context = commandDelegatePointer();
    const std::string id = command.callbackId();
    auto ticks = std::make_shared<int>(0);
    platform::Timer::scheduled(
        kDialogTick, true,
        [context, id, ticks](platform::Timer& t) {
          const auto up = messageDialogs();
          if (up.empty() && ++*ticks < kDialogTicks) return;
          t.invalidate();
          if (up.empty()) {
            context->sendPluginResult(PluginResult::messageAsString(CommandStatus::Error, "no dialog came"), id);
            return;
          }
          GtkWidget* dialog = GTK_WIDGET(g_object_ref(up.front()));
          json description = describe(dialog);
          GtkWidget* ok = cancelButton(dialog);
          const char* label = ok != nullptr ? gtk_button_get_label(GTK_BUTTON(ok)) : nullptr;
          if (label != nullptr && std::string_view(label) == "OK") gtk_button_clicked(GTK_BUTTON(ok));
          description["closed"] = !stillUp(dialog);
          g_object_unref(dialog);
          context->sendPluginResult(PluginResult::messageAsDictionary(CommandStatus::OK, description), id);
        },
        platform::RunLoop::main());
  }

 private:
  void answer(const InvokedCommand& command, const PluginResult& result) {
    commandDelegate().sendPluginResult(result, command.callbackId());
  }
};

}  // namespace

void registerSenderRig(shell::PluginRegistry& registry) { registry.registerClass<SenderRig>("SenderRig"); }

}  // namespace e2e
