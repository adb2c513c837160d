// Actions of "RasterRig":
//   compare [hex, source]
//     plays the Vuva Line raster commands `hex` (the received bytes between
//     the document's start and its end) the way a printer would, and answers
//     {"problem": null} when the dots on paper are the dots of the source's
//     image, or a text that tells the first difference. source:
//       {"text": t, "fontSize": s, "paperWidth": w}: t drawn in "Menlo" at s
//         into a box w wide, converted at its own width without diffusion;
//       {"uri": u, "paperWidth": w}: the image at u, read from the app's
//         bundle folder under the image source's policy, scaled with
//         diffusion to w dots.

#include "tests/e2e/raster_rig.h"

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "bridge/image_source.h"
#include "platform/text_image.h"
#include "printer/commands/raster/bitmap_converter.h"
#include "shell/plugin.h"
#include "tests/support/hex.h"
#include "tests/support/raster_replay.h"

namespace e2e {

namespace {

using nlohmann::json;
using shell::CommandStatus;
using shell::InvokedCommand;
using shell::PluginResult;

struct Converted {
  std::optional<printer::SCBBitmapConverter> dots;
  std::string problem;
};

Converted convert(const json& source, const std::filesystem::path& bundleRoot) {
  const auto number = [&](const char* key, double fallback) {
    return source.contains(key) && source[key].is_number() ? source[key].get<double>() : fallback;
  };
  using printer::SCBBitmapConverterRotation;
  if (source.contains("text") && source["text"].is_string()) {
    const auto font = platform::Font::fontWithName("Menlo", static_cast<std::int64_t>(number("fontSize", 25)));
    if (!font) return {std::nullopt, "no font of that size"};
    const auto image = platform::imageWithString(source["text"].get<std::string>(), *font, number("paperWidth", 576));
    if (!image) return {std::nullopt, "the text draws no image"};
    return {std::make_optional<printer::SCBBitmapConverter>(&*image, false, -1, true, SCBBitmapConverterRotation::Normal),
            ""};
  }
  if (source.contains("uri") && source["uri"].is_string()) {
    const bridge::ImageSource images(bundleRoot);
    const auto read = images.imageOf(source["uri"].get<std::string>());
    if (!read.value) return {std::nullopt, "the image cannot be had: " + read.error.reason};
    return {std::make_optional<printer::SCBBitmapConverter>(&*read.value, true,
                                                             static_cast<std::int64_t>(number("paperWidth", 576)),
                                                             true, SCBBitmapConverterRotation::Normal),
            ""};
  }
  return {std::nullopt, "no text or uri in " + source.dump()};
}

std::string compare(const std::string& hex, const json& source, const std::filesystem::path& bundleRoot) {
  const Converted converted = convert(source, bundleRoot);
  if (!converted.dots) return converted.problem;
  const printer::SCBBitmapConverter& dots = *converted.dots;
  const tests::Replay replay = tests::replayRaster(tests::RasterForm::VuvaLine, tests::hex(hex));
  if (!replay.error.empty()) return "the raster does not play: " + replay.error;
  std::int64_t black = 0;
  for (std::int64_t y = 0; y < dots.height(); ++y) {
    for (std::int64_t x = 0; x < dots.width(); ++x) {
      const bool expected = dots.isPixelBlack(x, y);
      black += expected ? 1 : 0;
      if (replay.paper.black(x, y) != expected) {
        return "dot " + std::to_string(x) + "," + std::to_string(y) + " of " + std::to_string(dots.width()) + " x " +
               std::to_string(dots.height()) + " is " + (expected ? "white" : "black") + " on paper";
      }
    }
  }
  if (black == 0) return "the image has no black dot to compare";
  if (replay.paper.blackCount() != black) {
    return std::to_string(replay.paper.blackCount() - black) + " black dots on paper outside the image";
  }
  return "";
}

class RasterRig : public shell::Plugin {
 public:
  RasterRig() { addAction("compare", &RasterRig::compare); }

  // Draws and replays on a runner thread, so that the main thread goes on
  // serving.
  void compare(const InvokedCommand& command) {
    auto context = commandDelegatePointer();
    context->runInBackground([context, command] {
      const json& hex = command.argumentAtIndex(0);
      const std::string problem = hex.is_string()
                                      ? e2e::compare(hex.get<std::string>(), command.argumentAtIndex(1),
                                                     context->bundleRoot())
                                      : "no hex";
      const json answer{{"problem", problem.empty() ? json() : json(problem)}};
      context->sendPluginResult(PluginResult::messageAsDictionary(CommandStatus::OK, answer), command.callbackId());
    });
  }
};

}  // namespace

void registerRasterRig(shell::PluginRegistry& registry) { registry.registerClass<RasterRig>("RasterRig"); }

}  // namespace e2e
