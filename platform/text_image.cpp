#include "platform/text_image.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <mutex>

#include "platform/log.h"

namespace platform {

namespace {

// Family names that stand for another on this system.
struct FamilyAlias {
  std::string_view name;
  std::string_view family;
};
constexpr FamilyAlias kFamilyAliases[] = {
    {"Menlo", "DejaVu Sans Mono"},
};
constexpr const char* kFallbackFamily = "monospace";

// The widest box Pango units can describe with room to spare.
constexpr double kMaxBoxWidth = 1 << 20;

// One font map and context for the process: the first layout pays for
// reading the font configuration, and later ones reuse it. Pango's font
// maps are not safe to share between threads, so drawings take turns.
struct TextRenderer {
  std::mutex mutex;
  PangoFontMap* fontMap = nullptr;
  PangoContext* context = nullptr;
  std::map<std::string, std::string, std::less<>> families;  // requested name -> family used

  TextRenderer() {
    fontMap = pango_cairo_font_map_new();
    context = pango_font_map_create_context(fontMap);
    // Fixed options, so the picture does not depend on the desktop's
    // font settings: grey antialiasing, light hinting, whole-pixel metrics.
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_SLIGHT);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_ON);
    pango_cairo_context_set_font_options(context, options);
    cairo_font_options_destroy(options);
  }

  // Whether a family of that name is installed (not merely matched by
  // fontconfig's nearest substitute). Called with the mutex held.
  bool hasFamily(std::string_view family) {
    PangoFontDescription* want = pango_font_description_new();
    const std::string name(family);
    pango_font_description_set_family(want, name.c_str());
    pango_font_description_set_absolute_size(want, 12 * PANGO_SCALE);
    bool found = false;
    if (PangoFont* font = pango_font_map_load_font(fontMap, context, want)) {
      PangoFontDescription* got = pango_font_describe(font);
      const char* gotFamily = pango_font_description_get_family(got);
      found = gotFamily != nullptr && g_ascii_strcasecmp(gotFamily, name.c_str()) == 0;
      pango_font_description_free(got);
      g_object_unref(font);
    }
    pango_font_description_free(want);
    return found;
  }

  // The family to lay a font name out with. Called with the mutex held.
  const std::string& familyFor(const std::string& name) {
    const auto known = families.find(name);
    if (known != families.end()) return known->second;
    std::string family = name;
    for (const auto& alias : kFamilyAliases) {
      if (alias.name != name) continue;
      if (hasFamily(alias.family)) {
        family = alias.family;
      } else {
        family = kFallbackFamily;
        log("Font " + name + ": " + std::string(alias.family) + " is not installed; using " + kFallbackFamily);
      }
    }
    return families.emplace(name, std::move(family)).first->second;
  }
};

TextRenderer& renderer() {
  static TextRenderer* const instance = new TextRenderer();  // lives as long as the process
  return *instance;
}

// The text with every byte that is not part of UTF-8 (and every NUL)
// replaced by U+FFFD, as Pango takes only valid text.
std::string validUtf8(std::string_view text) {
  if (g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return std::string(text);
  gchar* valid = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
  std::string out(valid);
  g_free(valid);
  return out;
}

// Cairo's ARGB32 is one native-endian 32-bit word per pixel, alpha in the
// top byte, colours premultiplied: the same meaning as ARGBPixel, but not
// the same byte order everywhere, so each word is taken apart in place.
void cairoWordsToPixels(std::vector<ARGBPixel>& pixels) {
  for (ARGBPixel& p : pixels) {
    std::uint32_t word;
    std::memcpy(&word, &p, 4);
    p = ARGBPixel{static_cast<std::uint8_t>(word >> 24), static_cast<std::uint8_t>(word >> 16),
                  static_cast<std::uint8_t>(word >> 8), static_cast<std::uint8_t>(word)};
  }
}

struct LayoutUnref {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutUnref>;

// How much text is laid out at first, and at most; and how much laid-out
// text past the last visible line shows that the box is full (enough for
// the widest line of the smallest glyphs, so that the text after the cut
// cannot change what is seen).
constexpr std::size_t kFirstTake = 16 * 1024;
constexpr std::size_t kMostTaken = 4 * 1024 * 1024;
constexpr std::size_t kSpareText = 8 * 1024;
// The widest unwrapped paragraph, in pixels, that Pango's units hold.
constexpr double kMaxAdvance = static_cast<double>(std::numeric_limits<int>::max() / PANGO_SCALE);
constexpr std::string_view kEllipsis = "\u2026";

// The end of the longest prefix of at most n bytes that ends between two
// UTF-8 characters.
std::size_t characterBoundary(std::string_view text, std::size_t n) {
  if (n >= text.size()) return text.size();
  while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
  return n;
}

// Whether text holds nothing to see: blanks and line breaks only.
bool nothingToSee(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      ++i;
    } else if (text.substr(i, 3) == "\u2028" || text.substr(i, 3) == "\u2029") {
      i += 3;
    } else {
      return false;
    }
  }
  return true;
}

// The box the text is laid out in, with its font.
struct TextBox {
  TextRenderer& renderer;
  const std::string& family;
  double size;
  double width;

  LayoutPtr layOut(std::string_view text) const {
    LayoutPtr layout(pango_layout_new(renderer.context));
    PangoFontDescription* description = pango_font_description_new();
    pango_font_description_set_family(description, family.c_str());
    pango_font_description_set_absolute_size(description, size * PANGO_SCALE);
    pango_layout_set_font_description(layout.get(), description);
    pango_font_description_free(description);
    pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_height(layout.get(), static_cast<int>(kTextBoxHeight * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_ellipsize(layout.get(), PANGO_ELLIPSIZE_END);
    pango_layout_set_text(layout.get(), text.data(), static_cast<int>(text.size()));
    return layout;
  }

  static const PangoLayoutLine* lastLine(PangoLayout* layout) {
    return pango_layout_get_line_readonly(layout, pango_layout_get_line_count(layout) - 1);
  }

  static int height(PangoLayout* layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout, nullptr, &logical);
    return logical.y + logical.height;
  }

  // Whether the box is full with the first `taken` bytes of the text: lines
  // are left out, and more text cannot change what the last visible line
  // shows. An ellipsized last line runs on to the end of its paragraph.
  static bool isFull(PangoLayout* layout, std::string_view text, std::size_t taken) {
    const PangoLayoutLine* last = lastLine(layout);
    const auto start = static_cast<std::size_t>(last->start_index);
    const std::size_t end = start + static_cast<std::size_t>(last->length);
    if (pango_layout_is_ellipsized(layout)) return end < taken || taken - start >= kSpareText;
    return end < taken && !nothingToSee(text.substr(end, taken - end));
  }

  // The text as the box shows it. Pango lays out and shapes all the text it
  // is given, drops a paragraph whose unwrapped width overflows its units,
  // and ellipsizes by height only inside one paragraph. So the text is
  // given in growing prefixes until the box is full, never so long that a
  // paragraph of glyphs as wide as the font is high could overflow; and a
  // last visible line that leaves text unseen gets an ellipsis.
  LayoutPtr layOutVisible(std::string_view text) const {
    const auto most = std::min(kMostTaken, std::max<std::size_t>(1024, static_cast<std::size_t>(kMaxAdvance / size)));
    std::size_t taken = characterBoundary(text, std::min(kFirstTake, most));
    LayoutPtr layout = layOut(text.substr(0, taken));
    while (taken < text.size() && taken < most && !isFull(layout.get(), text, taken)) {
      const std::size_t more = characterBoundary(text, std::min(taken * 2, most));
      if (more <= taken) break;
      LayoutPtr longer = layOut(text.substr(0, more));
      if (height(longer.get()) < height(layout.get())) break;  // Pango dropped a paragraph after all
      layout = std::move(longer);
      taken = more;
    }
    const PangoLayoutLine* last = lastLine(layout.get());
    const auto end = static_cast<std::size_t>(last->start_index + last->length);
    if (pango_layout_is_ellipsized(layout.get()) || nothingToSee(text.substr(end))) return layout;
    std::string cut(text.substr(0, end));
    cut += kEllipsis;
    return layOut(cut);
  }
};

}  // namespace

std::optional<Font> Font::fontWithName(std::string_view name, double size) {
  if (name.empty() || !(size > 0) || !(size <= kTextBoxHeight)) return std::nullopt;
  return Font(std::string(name), size);
}

std::optional<Image> imageWithString(std::string_view string, const Font& font, double width) {
  if (string.empty() || !(width >= 1)) return std::nullopt;
  const double boxWidth = std::min(width, kMaxBoxWidth);
  const std::string text = validUtf8(string);

  TextRenderer& r = renderer();
  std::lock_guard<std::mutex> turn(r.mutex);
  const TextBox box{r, r.familyFor(font.name()), font.pointSize(), boxWidth};
  const LayoutPtr layout = box.layOutVisible(text);

  // The size the laid-out lines use, rounded up to whole pixels, within
  // the box.
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  const double usedWidth = std::ceil(static_cast<double>(std::max(0, logical.x + logical.width)) / PANGO_SCALE);
  const double usedHeight = std::ceil(static_cast<double>(std::max(0, logical.y + logical.height)) / PANGO_SCALE);
  const auto w = static_cast<std::int64_t>(std::min(usedWidth, std::floor(boxWidth)));
  const auto h = static_cast<std::int64_t>(std::min(usedHeight, kTextBoxHeight));
  if (w <= 0 || h <= 0) return std::nullopt;
  if (w * h > kMaxImagePixels) {
    log("Text image of " + std::to_string(w) + " x " + std::to_string(h) + " is too large");
    return std::nullopt;
  }

  // Cairo draws straight into the image's pixels, filled with opaque
  // white first (every byte 255, which reads the same in any byte order).
  static_assert(sizeof(ARGBPixel) == 4, "a pixel is one Cairo word");
  if (cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(w)) != w * 4) return std::nullopt;
  Image image(w, h);
  std::fill(image.pixels().begin(), image.pixels().end(), ARGBPixel{255, 255, 255, 255});
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.pixels().data()),
                                                                 CAIRO_FORMAT_ARGB32, static_cast<int>(w),
                                                                 static_cast<int>(h), static_cast<int>(w * 4));
  bool drawn = false;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_move_to(cr, 0, 0);
    pango_cairo_show_layout(cr, layout.get());
    drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  cairo_surface_destroy(surface);
  if (!drawn) {
    log("Text image: no canvas of " + std::to_string(w) + " x " + std::to_string(h));
    return std::nullopt;
  }
  cairoWordsToPixels(image.pixels());
  return image;
}

}  // namespace platform
