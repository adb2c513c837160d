#include "shell/page_message.h"

#include <cstdint>

#include <nlohmann/json.hpp>

#include "platform/json_reader.h"

namespace shell {

namespace {

using nlohmann::json;

int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The code unit of the \uXXXX escape whose backslash is at text[at]; -1
// when there is no complete one.
long escapedUnit(std::string_view text, std::size_t at) {
  if (text.size() - at < 6 || text[at] != '\\' || text[at + 1] != 'u') return -1;
  long unit = 0;
  for (std::size_t k = at + 2; k < at + 6; ++k) {
    const int digit = hexDigit(text[k]);
    if (digit < 0) return -1;
    unit = unit * 16 + digit;
  }
  return unit;
}

bool isHighSurrogate(long unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(long unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// One pass over a message before it is parsed: it measures the nesting of
// lists and objects outside texts, and writes \ufffd over every escape of a
// lone surrogate (an escape of the same length, so `text` is changed in
// place, and only copied once one is found). For any text the parser
// accepts, texts begin and end here where they do for the parser.
struct Prepared {
  bool tooDeep = false;
  std::optional<std::string> repaired;
};

Prepared prepare(std::string_view text) {
  Prepared out;
  std::size_t depth = 0;
  bool inText = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (!inText) {
      if (c == '"') {
        inText = true;
      } else if (c == '[' || c == '{') {
        if (++depth > kMaxPageMessageDepth) {
          out.tooDeep = true;
          return out;
        }
      } else if ((c == ']' || c == '}') && depth > 0) {
        --depth;
      }
      continue;
    }
    if (c == '"') {
      inText = false;
      continue;
    }
    if (c != '\\') continue;
    const long unit = escapedUnit(text, i);
    if (unit < 0) {
      ++i;  // a one-letter escape (or a bad one, which the parser refuses)
      continue;
    }
    if (isHighSurrogate(unit) && isLowSurrogate(escapedUnit(text, i + 6))) {
      i += 11;  // a pair
      continue;
    }
    if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
      if (!out.repaired) out.repaired.emplace(text);
      out.repaired->replace(i, 6, "\\ufffd");
    }
    i += 5;
  }
  return out;
}

// Keeps the text of the last "callbackId" member of the outermost object;
// everything else is looked at and dropped.
class CallbackIdReader final : public json::json_sax_t {
 public:
  std::optional<std::string> id;

  bool null() override { return value(); }
  bool boolean(bool) override { return value(); }
  bool number_integer(number_integer_t) override { return value(); }
  bool number_unsigned(number_unsigned_t) override { return value(); }
  bool number_float(number_float_t, const string_t&) override { return value(); }
  bool string(string_t& text) override {
    if (depth_ == 1 && atId_) id = text;
    return value();
  }
  bool binary(binary_t&) override { return value(); }
  bool start_object(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_array() override { return close(); }
  bool key(string_t& name) override {
    atId_ = depth_ == 1 && name == "callbackId";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool value() {
    atId_ = false;
    return true;
  }
  bool open() {
    atId_ = false;
    ++depth_;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  std::size_t depth_ = 0;
  bool atId_ = false;
};

std::string malformed(const std::string& reason) { return "Malformed call: " + reason; }

}  // namespace

std::optional<std::string> callbackIdFromHead(std::string_view text) {
  const std::string_view head = text.substr(0, kCallbackIdWindow);
  CallbackIdReader reader;
  json::sax_parse(head.begin(), head.end(), &reader);
  if (reader.id && reader.id->empty()) return std::nullopt;
  return reader.id;
}

std::string PageMessage::describe(UnreadableMessage problem) {
  switch (problem) {
    case UnreadableMessage::NotText:
      return malformed("the message must be a JSON text");
    case UnreadableMessage::TooLarge:
      return malformed("the message is larger than " + std::to_string(kMaxPageMessageBytes) + " bytes");
  }
  return malformed("the message cannot be read");
}

PageMessage PageMessage::read(std::string_view text) {
  PageMessage out;
  const auto refuse = [&](std::string error) {
    out.callbackId = callbackIdFromHead(text);
    out.error = std::move(error);
    return out;
  };
  if (text.size() > kMaxPageMessageBytes) return refuse(describe(UnreadableMessage::TooLarge));
  const Prepared prepared = prepare(text);
  if (prepared.tooDeep) {
    return refuse(malformed("lists and objects are nested deeper than " + std::to_string(kMaxPageMessageDepth) +
                            " levels"));
  }
  json message = platform::readJSON(prepared.repaired ? std::string_view(*prepared.repaired) : text);
  if (message.is_discarded()) return refuse(malformed("the message is not valid JSON"));
  std::string error;
  out.command = InvokedCommand::commandFromMessage(std::move(message), error);
  if (out.command) return out;
  // A message that parsed but is no call (and so was left whole): its own
  // callback id, when it has a usable one.
  const auto id = message.is_object() ? message.find("callbackId") : message.end();
  if (message.is_object() && id != message.end() && id->is_string() && !id->get_ref<const std::string&>().empty()) {
    out.callbackId = id->get<std::string>();
  }
  out.error = malformed(error);
  return out;
}

}  // namespace shell
