// The printing plugin's actions besides print: text, text drawn as an image,
// an image by address, the drawers, the fixed Vuva Line commands, and the
// receipt and ticket layouts.

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "bridge/image_source.h"
#include "bridge/job_log.h"
#include "bridge/layouts.h"
#include "bridge/option_tables.h"
#include "bridge/text_encoding.h"
#include "bridge/vuva_prnt.h"
#include "platform/clock.h"
#include "platform/log.h"
#include "platform/text_image.h"
#include "printer/commands/lumbra_ext.h"

namespace bridge {

namespace {

using namespace printer;
using shell::CommandStatus;
using shell::InvokedCommand;
using shell::PluginResult;

constexpr double kDefaultPaperWidth = 576;
constexpr double kMostPaperWidth = 4096;
constexpr double kDefaultFontSize = 25;
constexpr double kLeastFontSize = 1;
constexpr double kMostFontSize = 512;
constexpr const char* kReceiptFont = "Menlo";
constexpr std::int64_t kPrintDataUnitFeed = 32;
constexpr std::int64_t kPrintDataQrCell = 6;

// The fixed commands: reset, the black mark sensor on and off, the factory
// settings, each of the last three followed by the command that stores it.
constexpr std::uint8_t kHardReset[] = {0x1B, 0x3F, 0x0A, 0x00};
constexpr std::uint8_t kBlackMarkOn[] = {0x1B, 0x1D, 0x23, 0x2B, 0x31, 0x30, 0x31, 0x30, 0x30, 0x0A, 0x00};
constexpr std::uint8_t kBlackMarkOff[] = {0x1B, 0x1D, 0x23, 0x2D, 0x31, 0x30, 0x31, 0x30, 0x30, 0x0A, 0x00};
constexpr std::uint8_t kDefaultSettings[] = {0x1B, 0x1D, 0x23, 0x2A, 0x30, 0x30, 0x30, 0x30, 0x30, 0x0A, 0x00};
constexpr std::uint8_t kStoreSettings[] = {0x1B, 0x1D, 0x23, 0x57, 0x30, 0x30, 0x30, 0x30, 0x30, 0x0A, 0x00};

template <std::size_t N>
void appendFixed(ISCBBuilder& builder, const std::uint8_t (&bytes)[N]) {
  builder.appendBytes(bytes, N);
}

PluginResult error(std::string text) { return PluginResult::messageAsString(CommandStatus::Error, std::move(text)); }

// The texts of one action in Windows-1252; a character the set cannot hold
// prints as "?" and is logged once.
class ActionTexts {
 public:
  explicit ActionTexts(std::string_view logPrefix) : log_(logPrefix) {}

  Bytes operator()(std::optional<std::string_view> text, std::string_view name) {
    if (!text) return {};
    EncodedText encoded = encoder_.encode(*text, TextEncoding::Windows1252);
    if (encoded.replaced != 0)
      log_.note(std::string(name) + ": characters that Windows-1252 cannot hold print as \"?\"");
    return std::move(encoded.bytes);
  }

 private:
  JobLog log_;
  TextEncoder encoder_;
};

// A number option: absent (or of a kind that holds no number) gives the
// default; a number that is not in range gives the Parameter Error that
// names the key and the value as the page gave it.
struct NumberOption {
  double value = 0;
  std::optional<std::string> error;
};

template <class InRange>
NumberOption numberOption(const Json& options, std::string_view key, std::optional<double> number, double fallback,
                          InRange inRange) {
  NumberOption option{number.value_or(fallback), std::nullopt};
  if (!inRange(option.value)) {
    option.error = errorText(kParameterErrorTitle,
                             std::string(key) + " " + shownValue(member(&options, key)) + " is out of range");
  }
  return option;
}

// "paperWidth", a 32-bit float: finite and at most 4096 dots; the raster
// receipt also wants it above 0.
NumberOption paperWidth(const Json& options, bool positive) {
  const auto width = readFloat32(member(&options, "paperWidth"));
  return numberOption(options, "paperWidth", width ? std::optional<double>(*width) : std::nullopt, kDefaultPaperWidth,
                      [positive](double w) { return std::isfinite(w) && w <= kMostPaperWidth && (!positive || w > 0); });
}

// "fontSize" without its fraction, 1 to 512.
NumberOption fontSize(const Json& options) {
  const auto size = readNumber(member(&options, "fontSize"));
  return numberOption(options, "fontSize", size ? std::optional<double>(std::trunc(*size)) : std::nullopt,
                      kDefaultFontSize, [](double s) { return s >= kLeastFontSize && s <= kMostFontSize; });
}

// The endings the options ask for: a partial cut with feed, then a pulse on
// each drawer. The keys count by their presence alone.
void appendCutAndDrawers(ISCBBuilder& builder, const Json& options) {
  if (keyHeld(&options, "cutReceipt")) builder.appendCutPaper(SCBCutPaperAction::PartialCutWithFeed);
  if (keyHeld(&options, "openCashDrawer")) {
    builder.appendPeripheral(SCBPeripheralChannel::No1);
    builder.appendPeripheral(SCBPeripheralChannel::No2);
  }
}

VuvaPRNT::Commands jobOf(const ISCBBuilder& builder) { return std::make_shared<const Bytes>(builder.commands()); }

}  // namespace

// --- Actions with a port name -------------------------------------------------------

void VuvaPRNT::printDocument(const InvokedCommand& command, DocumentBody body) {
  runAction(command, [body = std::move(body)](VuvaPRNT& self, const InvokedCommand& c) {
    const Json* emulationName = argument(c, 1);
    const Json& options = readDictionary(argument(c, 2));
    const auto builder = LumbraExt::createCommandBuilder(getEmulation(emulationName));
    builder->beginDocument();
    if (std::optional<std::string> failure = body(self, *builder, options)) {
      platform::log("VuvaPRNT " + c.methodName() + ": " + *failure);
      self.reply(error(std::move(*failure)), c.callbackId());
      return;
    }
    builder->endDocument();
    self.sendJob(jobOf(*builder), argument(c, 0), emulationName, c.callbackId());
  });
}

void VuvaPRNT::printRawText(const InvokedCommand& command) {
  printDocument(command, [](VuvaPRNT&, ISCBBuilder& b, const Json& options) -> std::optional<std::string> {
    ActionTexts texts("printRawText: ");
    b.appendData(texts(readText(member(&options, "text")), "text"));
    appendCutAndDrawers(b, options);
    return std::nullopt;
  });
}

void VuvaPRNT::printRasterReceipt(const InvokedCommand& command) {
  printDocument(command, [](VuvaPRNT&, ISCBBuilder& b, const Json& options) -> std::optional<std::string> {
    const NumberOption size = fontSize(options);
    if (size.error) return size.error;
    const NumberOption width = paperWidth(options, true);
    if (width.error) return width.error;
    std::optional<platform::Image> image;
    const auto text = readText(member(&options, "text"));
    if (const auto font = platform::Font::fontWithName(kReceiptFont, size.value); font && text) {
      image = platform::imageWithString(*text, *font, width.value);
    }
    b.appendBitmap(image ? &*image : nullptr, false);
    appendCutAndDrawers(b, options);
    return std::nullopt;
  });
}

void VuvaPRNT::printRasterData(const InvokedCommand& command) {
  printDocument(command, [](VuvaPRNT& self, ISCBBuilder& b, const Json& options) -> std::optional<std::string> {
    const NumberOption width = paperWidth(options, false);
    if (width.error) return width.error;
    // Finite and at most 4096: its integer part fits; 0 or less is the
    // image's own width.
    const std::int64_t dots = width.value > 0 ? static_cast<std::int64_t>(width.value) : 0;
    std::optional<platform::Image> image;
    if (const auto uri = readText(member(&options, "uri"))) {
      const ImageSource source(self.bundleRoot());
      Sourced<platform::Image> read = source.imageOf(*uri, platform::deadlineAfter(kImageReadLimit));
      if (!read.value) return imageErrorText(*uri, read.error.reason);
      image = std::move(read.value);
    } else {
      platform::log("VuvaPRNT printRasterData: no uri; the document has no image");
    }
    b.appendBitmap(image ? &*image : nullptr, true, dots, true);
    appendCutAndDrawers(b, options);
    return std::nullopt;
  });
}

void VuvaPRNT::openCashDrawer(const InvokedCommand& command) {
  printDocument(command, [](VuvaPRNT&, ISCBBuilder& b, const Json&) -> std::optional<std::string> {
    b.appendPeripheral(SCBPeripheralChannel::No1);
    b.appendPeripheral(SCBPeripheralChannel::No2);
    return std::nullopt;
  });
}

// --- Fixed Vuva Line actions ----------------------------------------------------------

void VuvaPRNT::printVuvaLine(const InvokedCommand& command, VuvaLineBody body) {
  runAction(command, [body = std::move(body)](VuvaPRNT& self, const InvokedCommand& c) {
    const auto builder = LumbraExt::createCommandBuilder(LumbraExtEmulation::VuvaLine);
    body(*builder, c);
    // Already on the background runner: the job is written here, without
    // another hop.
    self.writeConnected(jobOf(*builder), c.callbackId());
  });
}

void VuvaPRNT::printRawData(const InvokedCommand& command) {
  printVuvaLine(command, [](ISCBBuilder& b, const InvokedCommand& c) {
    ActionTexts texts("printRawData: ");
    b.appendData(texts(readText(argument(c, 0)), "text"));
  });
}

void VuvaPRNT::printData(const InvokedCommand& command) {
  printVuvaLine(command, [](ISCBBuilder& b, const InvokedCommand& c) {
    ActionTexts texts("printData: ");
    const bool none = c.arguments().empty();
    b.beginDocument();
    b.appendCodePage(SCBCodePageType::CP1252);
    b.appendInternational(none ? SCBInternationalType::USA : getInternational(argument(c, 3)));
    b.appendAlignment(none ? SCBAlignmentPosition::Center : getAlignment(argument(c, 2)));
    b.appendFontStyle(none ? SCBFontStyleType::A : getFont(argument(c, 4)));
    b.appendData(texts(readText(argument(c, 0)), "text"));
    b.appendUnitFeed(kPrintDataUnitFeed);
    if (const auto qr = readText(argument(c, 1))) {
      b.appendQrCodeDataWithAlignment(texts(qr, "QR code data"), SCBQrCodeModel::No2, SCBQrCodeLevel::Q,
                                      kPrintDataQrCell, SCBAlignmentPosition::Center);
    }
    b.appendCutPaper(SCBCutPaperAction::PartialCutWithFeed);
    b.endDocument();
  });
}

void VuvaPRNT::hardReset(const InvokedCommand& command) {
  printVuvaLine(command, [](ISCBBuilder& b, const InvokedCommand&) { appendFixed(b, kHardReset); });
}

void VuvaPRNT::activateBlackMarkSensor(const InvokedCommand& command) {
  printVuvaLine(command, [](ISCBBuilder& b, const InvokedCommand&) {
    appendFixed(b, kBlackMarkOn);
    appendFixed(b, kStoreSettings);
  });
}

void VuvaPRNT::cancelBlackMarkSensor(const InvokedCommand& command) {
  printVuvaLine(command, [](ISCBBuilder& b, const InvokedCommand&) {
    appendFixed(b, kBlackMarkOff);
    appendFixed(b, kStoreSettings);
  });
}

void VuvaPRNT::setToDefaultSettings(const InvokedCommand& command) {
  printVuvaLine(command, [](ISCBBuilder& b, const InvokedCommand&) {
    appendFixed(b, kDefaultSettings);
    appendFixed(b, kStoreSettings);
  });
}

void VuvaPRNT::printReceipt(const InvokedCommand& command) {
  printVuvaLine(command, [](ISCBBuilder& b, const InvokedCommand& c) { appendReceipt(b, readText(argument(c, 0))); });
}

void VuvaPRNT::printTicket(const InvokedCommand& command) {
  printVuvaLine(command, [](ISCBBuilder& b, const InvokedCommand& c) { appendTicket(b, readText(argument(c, 0))); });
}

}  // namespace bridge
