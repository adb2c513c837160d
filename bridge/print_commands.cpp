/*
 * Turns a page's list of print commands into calls on a builder. appendCommands walks the list
 * with one Job, which carries the encoding in force, the log and the outcome; for each element
 * commandOf picks one command through KeyIndex, and its handler in kCommands reads the value and
 * any side members. Job::text and Job::option do the conversions the handlers share. An encoding
 * set by one element holds for the later ones, so list order matters. Elements without a command
 * are logged and passed over, but a failed image fetch ends the walk, with earlier output left in
 * the builder.
 */
#include "bridge/print_commands.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>
#include <vector>

#include "bridge/job_log.h"
#include "bridge/option_tables.h"
#include "bridge/text_encoding.h"

namespace bridge {

namespace {

using namespace printer;

// The state of one call: the builder, the encoding in force and what has
// been noted so far.
struct Job {
  ISCBBuilder& builder;
  const ImageFetcher& imageSource;
  TextEncoder encoder;
  // US-ASCII holds until an "appendEncoding" element; one whose name is unknown switches to the
  // table's default, Windows-1252, and not back to this.
  TextEncoding encoding = TextEncoding::USASCII;
  JobLog log{"Print commands: "};
  PrintCommandsOutcome outcome;
  // The element's place in the page's list, skipped elements included; it is what an ImageFailure
  // reports.
  std::size_t index = 0;
  bool stopped = false;

  Job(ISCBBuilder& b, const ImageFetcher& source) : builder(b), imageSource(source) {}

  // A text value in the encoding in force. A number prints as it is shown;
  // any other kind gives no bytes.
  Bytes text(std::string_view command, const Json* value) {
    // Owns the digits of a number while textValue views them, so it has to live until encode is
    // done.
    std::string shown;
    std::string_view textValue;
    if (value != nullptr && value->is_string()) {
      textValue = value->get_ref<const std::string&>();
    } else if (value != nullptr && value->is_number()) {
      shown = shownValue(value);
      textValue = shown;
    } else {
      log.note(std::string(command) + ": the text is " + (value ? kindName(*value) : "missing") +
               "; nothing is printed for it");
      // The handlers pass these empty bytes on, so the builder call still happens.
      return {};
    }
    EncodedText encoded = encoder.encode(textValue, encoding);
    if (encoded.replaced != 0) {
      outcome.replacedCharacters += encoded.replaced;
      log.note(std::string(command) + ": characters that " + encodingName(encoding) + " cannot hold print as \"?\"");
    }
    return std::move(encoded.bytes);
  }

  // A value looked up in a name table; a value that was given but gave the
  // default is noted when the table does not name it.
  template <class E>
  E option(std::string_view command, OptionTable table, E (*lookup)(const Json*), const Json* value) {
    const E result = lookup(value);
    // Only a result equal to the default can be a miss, so the table is searched again just for
    // those. A name that means the default, such as "left", passes this test too, but
    // describeUnusedOption then returns nothing for it.
    if (value != nullptr && !value->is_null() && result == lookup(nullptr)) {
      if (auto line = describeUnusedOption(table, value)) log.note(std::string(command) + ": " + *line);
    }
    return result;
  }
};

// Where a placed symbol or image goes.
struct Placement {
  enum class Form { Absolute, Aligned, Plain } form = Form::Plain;
  std::int64_t position = 0;
  SCBAlignmentPosition alignment = SCBAlignmentPosition::Left;
};

Placement placementOf(Job& job, std::string_view command, const Json& element) {
  // Tried first, so an element that holds both keys is placed by position and its alignment is not
  // read.
  if (const Json* position = member(&element, "absolutePosition")) {
    const std::int32_t dots = readInt32(position);
    // A 0, a JSON null or a text without a number all read as 0 and become 40; a negative number
    // is passed on as it is.
    return {Placement::Form::Absolute, dots == 0 ? 40 : dots};
  }
  if (const Json* alignment = member(&element, "alignment")) {
    return {Placement::Form::Aligned, 0, job.option(command, OptionTable::Alignment, getAlignment, alignment)};
  }
  return {};
}

// An integer parameter: `fallback` when it is missing or reads as 0.
std::int64_t sizeParameter(const Json& element, std::string_view key, std::int64_t fallback) {
  // A "cell" of 0 and a missing "cell" both give the fallback, while "3" gives 3 and a negative
  // number goes through unchanged.
  const std::int32_t value = readInt32(member(&element, key));
  return value == 0 ? fallback : value;
}

using Handler = void (*)(Job&, const Json& element, const Json* value);

struct Command {
  std::string_view key;
  // The value pointer it receives comes from the element itself, so it is never null, though it
  // may point to JSON null.
  Handler run;
};

void appendBarcode(Job& job, const Json& element, const Json* value) {
  const Bytes data = job.text("appendBarcode", value);
  const Json* symbologyName = member(&element, "BarcodeSymbology");
  const Json* widthName = member(&element, "BarcodeWidth");
  const SCBBarcodeSymbology symbology =
      job.option("appendBarcode", OptionTable::BarcodeSymbology, getBarcodeSymbology, symbologyName);
  const SCBBarcodeWidth width = job.option("appendBarcode", OptionTable::BarcodeWidth, getBarcodeWidth, widthName);
  const Json* heightValue = member(&element, "height");
  // Only a missing height gives 40. A height of 0 or JSON null is passed on as 0, unlike the
  // parameters read by sizeParameter.
  const std::int64_t height = heightValue ? readInt32(heightValue) : 40;
  const bool hri = readFlag(member(&element, "hri"));
  const Placement place = placementOf(job, "appendBarcode", element);
  switch (place.form) {
    case Placement::Form::Absolute:
      job.builder.appendBarcodeDataWithAbsolutePosition(data, symbology, width, height, hri, place.position);
      break;
    case Placement::Form::Aligned:
      job.builder.appendBarcodeDataWithAlignment(data, symbology, width, height, hri, place.alignment);
      break;
    case Placement::Form::Plain:
      job.builder.appendBarcodeData(data, symbology, width, height, hri);
      break;
  }
}

void appendQrCode(Job& job, const Json& element, const Json* value) {
  // The data is encoded like printed text, so the bytes in the symbol depend on the last
  // "appendEncoding".
  const Bytes data = job.text("appendQrCode", value);
  const Json* modelName = member(&element, "QrCodeModel");
  const Json* levelName = member(&element, "QrCodeLevel");
  const SCBQrCodeModel model = job.option("appendQrCode", OptionTable::QrCodeModel, getQrCodeModel, modelName);
  const SCBQrCodeLevel level = job.option("appendQrCode", OptionTable::QrCodeLevel, getQrCodeLevel, levelName);
  const std::int64_t cell = sizeParameter(element, "cell", 4);
  const Placement place = placementOf(job, "appendQrCode", element);
  switch (place.form) {
    case Placement::Form::Absolute:
      job.builder.appendQrCodeDataWithAbsolutePosition(data, model, level, cell, place.position);
      break;
    case Placement::Form::Aligned:
      job.builder.appendQrCodeDataWithAlignment(data, model, level, cell, place.alignment);
      break;
    case Placement::Form::Plain:
      job.builder.appendQrCodeData(data, model, level, cell);
      break;
  }
}

void appendBitmap(Job& job, const Json& element, const Json* value) {
  const Json* widthValue = member(&element, "width");
  const std::int64_t width = widthValue ? readInt32(widthValue) : 576;
  const bool diffusion = readFlag(member(&element, "diffusion"));
  const bool bothScale = readFlag(member(&element, "bothScale"));
  const Json* rotationName = member(&element, "rotation");
  const SCBBitmapConverterRotation rotation =
      job.option("appendBitmap", OptionTable::Rotation, getBitmapConverterRotation, rotationName);

  platform::ImagePtr image;
  // Without an image source the image stays null and the builder is still called, with a null
  // pointer.
  if (job.imageSource) {
    const auto uri = readText(value);
    if (!uri) job.log.note(std::string("appendBitmap: the URI is ") + (value ? kindName(*value) : "missing"));
    // A missing or non-text URI is logged and then fetched as the empty address, so the source
    // decides the outcome.
    const std::string address(uri.value_or(std::string_view{}));
    ImageFetch fetched = job.imageSource(address);
    // Failure needs both signs: no image and an error text. No image with an empty error goes on
    // to the builder as a null image.
    if (!fetched.image && !fetched.error.empty()) {
      job.log.note("appendBitmap: no image: " + fetched.error);
      job.outcome.imageFailure = ImageFailure{job.index, address, std::move(fetched.error)};
      // Nothing is appended for this element, and the flag keeps the later ones from being run.
      job.stopped = true;
      return;
    }
    image = std::move(fetched.image);
  }
  const Placement place = placementOf(job, "appendBitmap", element);
  switch (place.form) {
    case Placement::Form::Absolute:
      job.builder.appendBitmapWithAbsolutePosition(image.get(), diffusion, width, bothScale, rotation,
                                                   place.position);
      break;
    case Placement::Form::Aligned:
      job.builder.appendBitmapWithAlignment(image.get(), diffusion, width, bothScale, rotation, place.alignment);
      break;
    case Placement::Form::Plain:
      job.builder.appendBitmap(image.get(), diffusion, width, bothScale, rotation);
      break;
  }
}

// Logs a wrong kind here, since getCommandAsBytes would turn it into no bytes silently. The
// builder is then called with a size of 0.
Bytes byteList(Job& job, std::string_view command, const Json* value) {
  if (value == nullptr || !value->is_array()) {
    job.log.note(std::string(command) + ": the bytes are " + (value ? kindName(*value) : "missing") + ", not a list");
    return {};
  }
  return getCommandAsBytes(*value);
}

// In the order in which they are tried.
constexpr Command kCommands[] = {
    {"appendInternational",
     [](Job& job, const Json&, const Json* v) {
       job.builder.appendInternational(job.option("appendInternational", OptionTable::International, getInternational, v));
     }},
    {"appendCharacterSpace", [](Job& job, const Json&, const Json* v) { job.builder.appendCharacterSpace(readInt32(v)); }},
    {"appendEncoding",
     [](Job& job, const Json&, const Json* v) {
       // Changes only how later texts are turned into bytes; nothing is sent to the builder, so
       // the printer's code page has to be chosen separately with "appendCodePage".
       job.encoding = job.option("appendEncoding", OptionTable::Encoding, getEncoding, v);
     }},
    {"appendCodePage",
     [](Job& job, const Json&, const Json* v) {
       job.builder.appendCodePage(job.option("appendCodePage", OptionTable::CodePage, getCodePageType, v));
     }},
    {"append", [](Job& job, const Json&, const Json* v) { job.builder.appendData(job.text("append", v)); }},
    {"appendRaw", [](Job& job, const Json&, const Json* v) { job.builder.appendRawData(job.text("appendRaw", v)); }},
    {"appendEmphasis",
     [](Job& job, const Json&, const Json* v) { job.builder.appendDataWithEmphasis(job.text("appendEmphasis", v)); }},
    {"enableEmphasis", [](Job& job, const Json&, const Json* v) { job.builder.appendEmphasis(readFlag(v)); }},
    {"appendInvert",
     [](Job& job, const Json&, const Json* v) { job.builder.appendDataWithInvert(job.text("appendInvert", v)); }},
    {"enableInvert", [](Job& job, const Json&, const Json* v) { job.builder.appendInvert(readFlag(v)); }},
    {"appendUnderline",
     [](Job& job, const Json&, const Json* v) {
       job.builder.appendDataWithUnderLine(job.text("appendUnderline", v));
     }},
    {"enableUnderline", [](Job& job, const Json&, const Json* v) { job.builder.appendUnderLine(readFlag(v)); }},
    {"appendLineFeed", [](Job& job, const Json&, const Json* v) { job.builder.appendLineFeed(readInt32(v)); }},
    {"appendUnitFeed", [](Job& job, const Json&, const Json* v) { job.builder.appendUnitFeed(readInt32(v)); }},
    {"appendLineSpace", [](Job& job, const Json&, const Json* v) { job.builder.appendLineSpace(readInt32(v)); }},
    {"appendFontStyle",
     [](Job& job, const Json&, const Json* v) {
       job.builder.appendFontStyle(job.option("appendFontStyle", OptionTable::Font, getFont, v));
     }},
    {"appendCutPaper",
     [](Job& job, const Json&, const Json* v) {
       // An unknown name still cuts: the lookup falls back to PartialCutWithFeed.
       job.builder.appendCutPaper(job.option("appendCutPaper", OptionTable::CutPaper, getCutPaperAction, v));
     }},
    {"openCashDrawer",
     [](Job& job, const Json&, const Json* v) { job.builder.appendPeripheral(getPeripheralChannel(v)); }},
    {"appendBlackMark",
     [](Job& job, const Json&, const Json* v) {
       job.builder.appendBlackMark(job.option("appendBlackMark", OptionTable::BlackMark, getBlackMarkType, v));
     }},
    {"appendBytes",
     [](Job& job, const Json&, const Json* v) {
       const Bytes bytes = byteList(job, "appendBytes", v);
       job.builder.appendBytes(bytes.data(), bytes.size());
     }},
    {"appendRawBytes",
     [](Job& job, const Json&, const Json* v) {
       const Bytes bytes = byteList(job, "appendRawBytes", v);
       job.builder.appendRawBytes(bytes.data(), bytes.size());
     }},
    {"appendAbsolutePosition",
     [](Job& job, const Json& element, const Json* v) {
       const std::int32_t position = readInt32(v);
       // With "data" the text and the position go into one builder call; a "data" holding JSON
       // null still counts as held and takes this branch with no bytes.
       if (const Json* data = member(&element, "data"))
         job.builder.appendDataWithAbsolutePosition(job.text("appendAbsolutePosition", data), position);
       else
         job.builder.appendAbsolutePosition(position);
     }},
    {"appendAlignment",
     [](Job& job, const Json& element, const Json* v) {
       const SCBAlignmentPosition alignment = job.option("appendAlignment", OptionTable::Alignment, getAlignment, v);
       if (const Json* data = member(&element, "data"))
         job.builder.appendDataWithAlignment(job.text("appendAlignment", data), alignment);
       else
         job.builder.appendAlignment(alignment);
     }},
    {"appendHorizontalTabPosition",
     [](Job& job, const Json&, const Json* v) {
       // A JSON null is skipped without a log line; an empty list does reach the builder, as an
       // empty set of positions.
       if (v->is_null()) return;
       if (const auto positions = readTabList(v))
         job.builder.appendHorizontalTabPosition(*positions);
       else
         job.log.note(std::string("appendHorizontalTabPosition: the positions are ") + kindName(*v) + ", not a list");
     }},
    {"appendMultiple",
     [](Job& job, const Json& element, const Json* v) {
       const Bytes data = job.text("appendMultiple", v);
       // A missing or zero size means 2 here, while "enableMultiple" falls back to 1 for each
       // side.
       job.builder.appendDataWithMultiple(data, sizeParameter(element, "width", 2), sizeParameter(element, "height", 2));
     }},
    {"enableMultiple",
     [](Job& job, const Json& element, const Json* v) {
       // Turning it off sets 1 by 1 whatever width and height the element holds.
       if (readFlag(v))
         job.builder.appendMultiple(sizeParameter(element, "width", 1), sizeParameter(element, "height", 1));
       else
         job.builder.appendMultiple(1, 1);
     }},
    {"appendLogo",
     [](Job& job, const Json& element, const Json* v) {
       // The size comes from a side member, since the command's own value is the integer passed as
       // the second argument.
       const Json* size = member(&element, "logoSize");
       job.builder.appendLogo(job.option("appendLogo", OptionTable::LogoSize, getLogoSize, size), readInt32(v));
     }},
    {"appendBarcode", appendBarcode},
    {"appendQrCode", appendQrCode},
    {"appendBitmap", appendBitmap},
};

// Doubles as the mark for an empty slot and for no command, as it is one past the last valid
// place.
constexpr std::size_t kCommandCount = std::size(kCommands);

// The command keys in a small open-addressed table, so that finding an
// element's command costs one hash and, for a command key, one comparison.
class KeyIndex {
 public:
  // Two keys with one hash would both be kept: the later takes the next free slot, which find
  // reaches by the same steps.
  KeyIndex() {
    slots_.fill(kCommandCount);
    for (std::size_t i = 0; i < kCommandCount; ++i) {
      std::size_t slot = hash(kCommands[i].key);
      while (slots_[slot] != kCommandCount) slot = (slot + 1) % kSlots;
      slots_[slot] = i;
    }
  }
  // The place of `key` in the order, or kCommandCount when it is no command.
  std::size_t find(std::string_view key) const {
    // Stops at the key or at an empty slot. An empty slot proves the key absent because nothing is
    // ever removed, and one is sure to turn up because there are more slots than commands.
    for (std::size_t slot = hash(key);; slot = (slot + 1) % kSlots) {
      const std::size_t i = slots_[slot];
      if (i == kCommandCount || kCommands[i].key == key) return i;
    }
  }

 private:
  static constexpr std::size_t kSlots = 128;  // more than four times the keys: short probes
  // The length and three characters: cheap, and it gives each command key
  // a slot of its own (other keys may collide and are then probed past).
  static std::size_t hash(std::string_view key) {
    if (key.empty()) return 0;
    const auto at = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(key[i])); };
    // For "append": 6 + 97 + 100 + 8 * 101 = 1011, which modulo 128 is slot 115.
    return (key.size() + at(0) + at(key.size() - 1) + 8 * at(key.size() / 2)) % kSlots;
  }
  std::array<std::size_t, kSlots> slots_{};
};

// The first command, in the fixed order, that an element holds, and its
// value.
std::pair<std::size_t, const Json*> commandOf(const Json& element) {
  static const KeyIndex index;
  std::pair<std::size_t, const Json*> first{kCommandCount, nullptr};
  for (auto it = element.begin(); it != element.end(); ++it) {
    const std::size_t which = index.find(it.key());
    // Keeps the lowest place, whatever order the keys are iterated in: an element with "append"
    // (place 4) and "appendAlignment" (place 22) runs only "append". Side keys such as "data" give
    // kCommandCount, which is never lower.
    if (which < first.first) first = {which, &it.value()};
  }
  return first;
}

}  // namespace

PrintCommandsOutcome appendCommands(ISCBBuilder& builder, const Json* printCommands, const ImageFetcher& imageSource) {
  Job job(builder, imageSource);
  // No list at all is an ordinary case and is not logged, unlike a value of another kind.
  if (printCommands == nullptr || printCommands->is_null()) return job.outcome;
  if (!printCommands->is_array()) {
    job.log.note(std::string("the print commands are ") + kindName(*printCommands) + ", not a list");
    return job.outcome;
  }
  for (const Json& element : *printCommands) {
    if (!element.is_object()) {
      job.log.note("an element that is not an object prints nothing");
    } else if (const auto [which, value] = commandOf(element); which == kCommandCount) {
      job.log.note("an element without a command key prints nothing");
    } else {
      kCommands[which].run(job, element, value);
      if (job.stopped) break;
    }
    ++job.index;
  }
  return job.outcome;
}

}  // namespace bridge
