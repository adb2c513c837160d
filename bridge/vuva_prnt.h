#pragma once
// The printing plugin. The page calls its actions by name; each action hands
// one closure to the background runner and returns at once, and that closure
// reads the arguments (by position: bridge/page_values.h), builds the job
// with a command builder and hands the job's bytes to one of two write paths:
// - connected: the port the device monitor holds open, borrowed under the
//   monitor's lock for one checked block;
// - one-shot: a port opened by name for this job and released after it.
// A write path runs in a second closure and answers the page: "Success!", or
// an error text of a title, ": " and a message. Every call gets exactly one
// answer, whatever is thrown.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "bridge/checked_write.h"
#include "bridge/page_values.h"
#include "bridge/port_registry.h"
#include "platform/dispatch.h"
#include "printer/commands/builder.h"
#include "printer/commands/types.h"
#include "printer/ioport/facade/da_zera.h"
#include "printer/ioport/monitor/lumbra_ext_manager.h"
#include "shell/plugin.h"

namespace bridge {

// The titles and messages of the write paths' answers.
inline constexpr const char* kSuccessText = "Success!";
inline constexpr const char* kNotConnectedTitle = "Not connected";
inline constexpr const char* kNotConnectedMessage = "Please connect to the printer before sending commands.";
inline constexpr const char* kFailToOpenPortTitle = "Fail to Open Port";
inline constexpr const char* kReconnectMessage = "Please re-connect to the printer";
inline constexpr const char* kPrinterErrorTitle = "Printer Error";
// A number option outside what the action can print: "Parameter Error:
// paperWidth 1e30 is out of range". Nothing is written.
inline constexpr const char* kParameterErrorTitle = "Parameter Error";

// How long the images of one job may take to read, in all.
inline constexpr std::chrono::seconds kImageReadLimit{30};

// Title, ": " and message.
std::string errorText(std::string_view title, std::string_view message);

// The answer to a write: OK "Success!" or Error "Printer Error: ...".
shell::PluginResult writeReply(const WriteResult& result);

// The plugin is the delegate of the device monitors it makes: each change a
// monitor reports reaches the page as an event on the event channel
// (bridge/vuva_prnt_connection.cpp).
class VuvaPRNT : public shell::Plugin, public printer::LumbraExtManagerDelegate {
 public:
  using Commands = std::shared_ptr<const printer::Bytes>;
  using Manager = std::shared_ptr<printer::LumbraExtManager>;

  // Where the one-shot path gets its ports and gives them back.
  using PortRegistry = bridge::PortRegistry;

  VuvaPRNT();
  ~VuvaPRNT() override;

  // --- Page actions -------------------------------------------------------

  // a0 port name, a1 emulation name, a2 the print-command list
  // (bridge/print_commands.h). The document is begun, the list appended and
  // the document ended on a builder of the emulation, and the job goes to
  // the write path a0 chooses.
  void print(const shell::InvokedCommand& command);

  // a0 port name, a1 emulation name, a2 the barcode-reader flag (JSON true
  // or the number 1). Starts a device monitor for the port; the answer,
  // "Printer Connected" or Error "Printer not connected", keeps the callback,
  // which becomes the event channel. Without a port name the current monitor
  // is connected again.
  void connect(const shell::InvokedCommand& command);
  // Stops the current monitor and keeps it: "Printer Disconnected!".
  void disconnect(const shell::InvokedCommand& command);
  // a0 port name, a1 emulation name. One status and firmware reading on a
  // port of its own: the status dictionary, or Error.
  void checkStatus(const shell::InvokedCommand& command);
  // a0 "All" (also when absent), "Bluetooth", "LAN", "BluetoothLE" or "USB",
  // with case: the printers found, as port info dictionaries.
  void portDiscovery(const shell::InvokedCommand& command);

  // The print actions with a port name: a0 port name, a1 emulation name, a2
  // options. The document is built on a builder of the emulation and sent
  // by a0, as print does. Every text goes out in Windows-1252, "?" for each
  // character it cannot hold. Where an action says so, a document ends with
  // a partial cut with feed when the options hold "cutReceipt", and with a
  // pulse on both drawers when they hold "openCashDrawer", whatever the
  // values of those keys.
  //
  // "text", then the cut and the drawers.
  void printRawText(const shell::InvokedCommand& command);
  // "text" drawn in "Menlo" at "fontSize" (default 25, the fraction
  // dropped; 1 to 512) into an image at most "paperWidth" wide (default
  // 576; above 0 and at most 4096), printed at its own width without
  // diffusion; then the cut and the drawers.
  void printRasterReceipt(const shell::InvokedCommand& command);
  // The image at "uri", read under the image source's policy within
  // kImageReadLimit, scaled with diffusion to "paperWidth" (default 576,
  // truncated; at most 4096; 0 or less is the image's own width); then the
  // cut and the drawers. An image that cannot be had answers "Image Error:
  // <address>: <reason>" and writes nothing; without "uri" the document has
  // no image.
  void printRasterData(const shell::InvokedCommand& command);
  // A pulse on both drawers.
  void openCashDrawer(const shell::InvokedCommand& command);

  // The fixed Vuva Line actions, always on the connected path.
  //
  // a0 as it stands, in Windows-1252: no document start or end.
  void printRawData(const shell::InvokedCommand& command);
  // a0 text, a1 QR code data, a2 alignment, a3 international set, a4 font:
  // code page 1252, the text, a unit feed of 32, the QR code centred
  // (model 2, level Q, cell 6) when a1 is given, a partial cut with feed.
  // Without any argument the alignment is centred.
  void printData(const shell::InvokedCommand& command);
  // Fixed printer commands, with no document start or end.
  void hardReset(const shell::InvokedCommand& command);
  void activateBlackMarkSensor(const shell::InvokedCommand& command);
  void cancelBlackMarkSensor(const shell::InvokedCommand& command);
  void setToDefaultSettings(const shell::InvokedCommand& command);
  // a0 the document as JSON text, laid out by bridge/layouts.h.
  void printReceipt(const shell::InvokedCommand& command);
  void printTicket(const shell::InvokedCommand& command);

  // --- Write paths ----------------------------------------------------------

  // The connected path: the device monitor's open port.
  void sendCommand(Commands commands, const std::string& callbackId);
  // The one-shot path: the port of that name and settings, opened with the
  // low 32 bits of the time-out and released before the answer. A missing
  // name opens nothing and answers "Fail to Open Port: ".
  void sendCommand(Commands commands, const std::optional<std::string>& portName, const std::string& portSettings,
                   std::int64_t timeout, const std::string& callbackId);

  // --- Emulation names --------------------------------------------------------

  // "VuvaPRNT" 1, "VuvaPRNTL" 7, "VuvaLine" 2, "VuvaGraphic" 3, "EscPos" 4,
  // "EscPosMobile" 5, "VuvaDotImpact" 6, compared with case; anything else,
  // absent included, Vuva Line.
  static printer::LumbraExtEmulation getEmulation(const Json* emulationName);
  // The port settings of an emulation name: "Portable;l" for the two
  // VuvaPRNT names, "escpos", "mini" for ESC/POS mobile, "" otherwise.
  static std::string getPortSettingsOption(const Json* emulationName);

  // --- Shared state -------------------------------------------------------------
  // The device monitor and the event channel are read and replaced under one
  // lock of the plugin's; the event channel is one for the whole process.

  Manager printerManager() const;
  // The monitor replaced is let go of outside the lock.
  void setPrinterManager(Manager manager);
  static std::string eventCallbackId();
  static void setEventCallbackId(std::string callbackId);

  // The folder of the page's own files, for images named by app://bundle/
  // and file: addresses: the one set here, else the shell's bundle folder;
  // empty refuses them.
  std::filesystem::path bundleRoot() const;
  void setBundleRoot(std::filesystem::path root);

  // Replaces the port registry of the one-shot path (for tests).
  void setPortRegistry(PortRegistry registry);

  // --- Device events --------------------------------------------------------

  // Sends one event message ({"dataType", and "data" when given}) on the
  // event channel, keeping the callback; nothing while the channel is empty.
  // While a connect is under way the message waits for its answer.
  void sendData(const std::string& dataType, const std::optional<std::string>& data);
  // {"portName", "macAddress", "modelName"}, as valid UTF-8.
  static Json portInfoToDictionary(const printer::PortInfo& info);
  // "coverOpen", "offline", "overTemp", "cutterError", "receiptPaperEmpty"
  // (each true only when its flag is 1), then the firmware entries as valid
  // UTF-8.
  static Json portStatusToDictionary(const printer::VuvaPrinterStatus_2& status,
                                     const printer::FirmwareDictionary& firmware);

  // The search of portDiscovery: DAZera::searchPrinter unless a test puts
  // another in its place.
  using PrinterSearch = std::function<std::optional<std::vector<printer::PortInfo>>(const std::string& target)>;
  void setPrinterSearch(PrinterSearch search);

  // --- Device monitor callbacks -------------------------------------------------

  // The short forms of the printer, paper, cover, drawer and barcode reader
  // events and of barcode data; each hands its event to the event queue.
  printer::LumbraExtManagerCallbacks answeredCallbacks() const override;
  using LumbraExtManagerDelegate::didBarcodeDataReceive;
  using LumbraExtManagerDelegate::didBarcodeReaderConnect;
  using LumbraExtManagerDelegate::didBarcodeReaderDisconnect;
  using LumbraExtManagerDelegate::didBarcodeReaderImpossible;
  using LumbraExtManagerDelegate::didCashDrawerClose;
  using LumbraExtManagerDelegate::didCashDrawerOpen;
  using LumbraExtManagerDelegate::didPrinterCoverClose;
  using LumbraExtManagerDelegate::didPrinterCoverOpen;
  using LumbraExtManagerDelegate::didPrinterImpossible;
  using LumbraExtManagerDelegate::didPrinterOffline;
  using LumbraExtManagerDelegate::didPrinterOnline;
  using LumbraExtManagerDelegate::didPrinterPaperEmpty;
  using LumbraExtManagerDelegate::didPrinterPaperNearEmpty;
  using LumbraExtManagerDelegate::didPrinterPaperReady;
  void didPrinterCoverOpen() override;
  void didPrinterCoverClose() override;
  void didPrinterImpossible() override;
  void didPrinterOnline() override;
  void didPrinterOffline() override;
  void didPrinterPaperEmpty() override;
  void didPrinterPaperNearEmpty() override;
  void didPrinterPaperReady() override;
  void didCashDrawerOpen() override;
  void didCashDrawerClose() override;
  void didBarcodeReaderImpossible() override;
  void didBarcodeReaderConnect() override;
  void didBarcodeReaderDisconnect() override;
  // The data text holds the bytes 0x20 to 0x7F, in order.
  void didBarcodeDataReceive(const printer::Bytes& data) override;

 protected:
  // The page-action convention: hands one closure to the background runner
  // that keeps the plugin and a copy of the command, and runs `body` there.
  // An exception that escapes the body is logged and answered Error with its
  // reason.
  void runAction(const shell::InvokedCommand& command,
                 std::function<void(VuvaPRNT& self, const shell::InvokedCommand& command)> body);
  // Sends a job by its port-name argument: the one-shot path with the
  // settings of the emulation name and 10000 ms when the name is present (a
  // name that is not a text opens nothing), else the connected path.
  void sendJob(Commands commands, const Json* portName, const Json* emulationName, const std::string& callbackId);
  // Sends one result on the shell context.
  void reply(const shell::PluginResult& result, const std::string& callbackId);

 private:
  std::shared_ptr<VuvaPRNT> self();
  // The print actions with a port name: `body` appends to a begun document
  // of the emulation a1 names, which is ended and sent by a0; or it gives
  // an error text, which is the answer, and nothing is written.
  using DocumentBody = std::function<std::optional<std::string>(VuvaPRNT& self, printer::ISCBBuilder& builder,
                                                                const Json& options)>;
  void printDocument(const shell::InvokedCommand& command, DocumentBody body);
  // The fixed Vuva Line actions: `body` fills a Vuva Line builder, whose
  // bytes go to the connected path.
  using VuvaLineBody = std::function<void(printer::ISCBBuilder& builder, const shell::InvokedCommand& command)>;
  void printVuvaLine(const shell::InvokedCommand& command, VuvaLineBody body);
  void writeConnected(const Commands& commands, const std::string& callbackId);
  void writeOneShot(const Commands& commands, const std::optional<std::string>& portName,
                    const std::string& portSettings, std::int64_t timeout, const std::string& callbackId);
  PortRegistry portRegistry() const;

  void connectPrinter(const shell::InvokedCommand& command);
  void disconnectPrinter(const shell::InvokedCommand& command);
  void readStatus(const shell::InvokedCommand& command);
  void discoverPrinters(const shell::InvokedCommand& command);
  // Hands one event to the event queue, which sends them in order.
  void postEvent(printer::LumbraExtManagerEvent event, std::optional<std::string> data = std::nullopt);
  PrinterSearch printerSearch() const;

  // Guards printerManager_, the event channel, the bundle root, the port
  // registry and the printer search.
  static std::mutex& pluginLock();

  Manager printerManager_;
  std::filesystem::path bundleRoot_;
  PortRegistry portRegistry_;
  PrinterSearch printerSearch_;
  std::shared_ptr<platform::DispatchQueue> eventQueue_ = platform::DispatchQueue::createSerial("VuvaPRNT.events");
};

}  // namespace bridge
