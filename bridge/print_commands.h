#pragma once
// The print-command interpreter: a page's list of print commands, each a
// small JSON object such as {"appendAlignment": "center"}, turned into one
// builder call each. The caller begins and ends the document and writes the
// bytes; the interpreter only appends.
//
// Each element's command is the first of the command keys, in their fixed
// order, that it holds (a key holding null counts). Texts are encoded in the
// current text encoding, US-ASCII at the start of every call until an
// "appendEncoding" command changes it.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>

#include "bridge/page_values.h"
#include "platform/image.h"
#include "printer/commands/builder.h"

namespace bridge {

// What an image source gives for the URI of an "appendBitmap" command: the
// decoded image, or no image and the reason why ("the scheme is not
// allowed", "HTTP status 404", ...).
struct ImageFetch {
  platform::ImagePtr image;
  std::string error;
};

// Fetches and decodes the image a URI names; called on the job's thread and
// may block it. An empty source gives no image and no error, and the bitmap
// command then appends what the builder appends for no image.
using ImageFetcher = std::function<ImageFetch(const std::string& uri)>;

// A bitmap command whose image could not be had. Nothing of the job should
// be printed; the reply names the URI and the reason.
struct ImageFailure {
  std::size_t index = 0;  // of the element in the list
  std::string uri;
  std::string reason;
};

struct PrintCommandsOutcome {
  // Set when an image source reported an error; interpretation stopped at
  // that command.
  std::optional<ImageFailure> imageFailure;
  // Characters printed as "?" because the encoding in force could not hold
  // them.
  std::size_t replacedCharacters = 0;
};

// Appends the commands of `printCommands` (a JSON array; absent, or not an
// array, appends nothing) to `builder`.
PrintCommandsOutcome appendCommands(printer::ISCBBuilder& builder, const Json* printCommands,
                                    const ImageFetcher& imageSource = {});

}  // namespace bridge
