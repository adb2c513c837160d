#include "platform/text_image.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/bands.h"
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

// Cairo draws the black text onto the image's pixels while they are still
// transparent (all zero), so each pixel's alpha is the ink's coverage, in
// Cairo's ARGB32: one native-endian 32-bit word per pixel, alpha in the top
// byte. Black at coverage c over white is the opaque grey 255 - c, which is
// what each word becomes, as an ARGBPixel (whose bytes are alpha, red,
// green and blue in memory order).
void coverageToPixels(unsigned char* bytes, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    std::uint32_t word;
    std::memcpy(&word, bytes + 4 * i, 4);
    const std::uint32_t grey = 255 - (word >> 24);
    if constexpr (std::endian::native == std::endian::little) {
      word = 0xFFu | grey << 8 | grey << 16 | grey << 24;
    } else {
      word = 0xFFu << 24 | grey << 16 | grey << 8 | grey;
    }
    std::memcpy(bytes + 4 * i, &word, 4);
  }
}

// The rows are independent: a large image is turned in bands at once.
void coverageToPixels(Image& image) {
  static_assert(sizeof(ARGBPixel) == 4, "a pixel is one Cairo word");
  const std::int64_t width = image.pixelWidth();
  inBands(image.pixelHeight(), width * image.pixelHeight(), [&](std::int64_t y0, std::int64_t y1) {
    coverageToPixels(reinterpret_cast<unsigned char*>(image.pixels().data() + y0 * width),
                     static_cast<std::size_t>((y1 - y0) * width));
  });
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

// One layout of some paragraphs, shared by the cache entries of its
// paragraphs: their lines are its lines.
struct SharedLayout {
  LayoutPtr layout;
  std::size_t bytes = 0;  // of its text
};

struct LaidOutLine {
  PangoLayoutLine* line = nullptr;
  int x = 0;         // the line's left, Pango units
  int baseline = 0;  // below the paragraph's top, Pango units
};

// A paragraph's lines, as a layout laid them out.
struct Paragraph {
  std::shared_ptr<const SharedLayout> layout;
  std::vector<LaidOutLine> lines;
  int right = 0;   // the widest line's right end
  int height = 0;  // of all its lines
  // Every line runs left to right. A paragraph without a strong direction
  // takes that of the one before it, which a layout of other paragraphs
  // around it cannot know; where all run left to right, every paragraph is
  // laid out as the layout of the whole text would lay it out.
  bool leftToRight = true;
};
using ParagraphPtr = std::shared_ptr<const Paragraph>;

// The paragraphs laid out lately, by font, box and text: receipts repeat
// most of their lines (the shop, the dashes, the items, the thanks), and
// laying a line out costs far more than drawing it. Least recently used
// ones go first, within a number of paragraphs and of laid-out text. Its
// lines belong to layouts of the one renderer, so the cache is used with
// the renderer's mutex held.
class ParagraphCache {
 public:
  ParagraphPtr find(const TextBox& box, std::string_view text) {
    const auto found = index_.find(keyOf(box, text));
    if (found == index_.end()) return nullptr;
    order_.splice(order_.begin(), order_, found->second);
    return found->second->paragraph;
  }

  void keep(const TextBox& box, std::string_view text, ParagraphPtr paragraph) {
    if (paragraph->layout->bytes > kMostLaidOutBytes / 4) return;
    std::string key = keyOf(box, text);
    if (index_.count(key) != 0) return;  // a paragraph twice in one text
    if (layoutEntries_[paragraph->layout.get()]++ == 0) laidOutBytes_ += paragraph->layout->bytes;
    order_.push_front(Entry{key, std::move(paragraph)});
    index_.emplace(std::move(key), order_.begin());
    while (order_.size() > kMostEntries || laidOutBytes_ > kMostLaidOutBytes) {
      const SharedLayout* layout = order_.back().paragraph->layout.get();
      if (--layoutEntries_[layout] == 0) {
        laidOutBytes_ -= layout->bytes;
        layoutEntries_.erase(layout);
      }
      index_.erase(order_.back().key);
      order_.pop_back();
    }
  }

 private:
  static constexpr std::size_t kMostEntries = 512;
  static constexpr std::size_t kMostLaidOutBytes = 128 * 1024;

  struct Entry {
    std::string key;
    ParagraphPtr paragraph;
  };

  static std::string keyOf(const TextBox& box, std::string_view text) {
    std::string key = box.family;
    key += '\0';
    key.append(reinterpret_cast<const char*>(&box.size), sizeof box.size);
    key.append(reinterpret_cast<const char*>(&box.width), sizeof box.width);
    key += text;
    return key;
  }

  std::list<Entry> order_;  // most recently used first
  std::unordered_map<std::string, std::list<Entry>::iterator> index_;
  std::unordered_map<const SharedLayout*, std::size_t> layoutEntries_;  // the entries that share each layout
  std::size_t laidOutBytes_ = 0;                                        // of the layouts entries hold
};

ParagraphCache& paragraphCache() {
  static ParagraphCache* const instance = new ParagraphCache();  // lives as long as the process
  return *instance;
}

// The text split at its line feeds into paragraphs, without the line feeds
// (and a carriage return before one).
std::vector<std::string_view> paragraphsOf(std::string_view text) {
  std::vector<std::string_view> paragraphs;
  std::size_t start = 0;
  for (std::size_t feed = text.find('\n'); feed != std::string_view::npos; feed = text.find('\n', start)) {
    const std::size_t end = feed > start && text[feed - 1] == '\r' ? feed - 1 : feed;
    paragraphs.push_back(text.substr(start, end - start));
    start = feed + 1;
  }
  paragraphs.push_back(text.substr(start));
  return paragraphs;
}

// The paragraphs laid out in one layout, each with its own lines; none when
// the layout cut them short (then the text does not fit the box anyway).
// Pango lays each paragraph out on its own, so what one paragraph shows
// does not depend on the others in the layout (but for its direction: see
// Paragraph).
std::optional<std::vector<Paragraph>> layOutParagraphs(const TextBox& box,
                                                       const std::vector<std::string_view>& paragraphs) {
  std::string joined;
  std::vector<std::size_t> starts;  // of each paragraph in the joined text
  for (const std::string_view p : paragraphs) {
    if (!starts.empty()) joined += '\n';
    starts.push_back(joined.size());
    joined += p;
  }
  auto shared = std::make_shared<SharedLayout>();
  shared->layout = box.layOut(joined);
  shared->bytes = joined.size();
  PangoLayout* layout = shared->layout.get();
  if (pango_layout_is_ellipsized(layout)) return std::nullopt;

  std::vector<Paragraph> laidOut(paragraphs.size());
  std::vector<int> tops(paragraphs.size(), -1);
  PangoLayoutIter* iter = pango_layout_get_iter(layout);
  do {
    PangoLayoutLine* line = pango_layout_iter_get_line_readonly(iter);
    // The paragraph a line belongs to: the last that starts at or before it
    // (an empty one starts where its line does).
    const auto at = static_cast<std::size_t>(line->start_index);
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin()) - 1;
    PangoRectangle logical;
    pango_layout_iter_get_line_extents(iter, nullptr, &logical);
    if (tops[k] < 0) tops[k] = logical.y;
    Paragraph& p = laidOut[k];
    p.lines.push_back({line, logical.x, pango_layout_iter_get_baseline(iter) - tops[k]});
    p.right = std::max(p.right, logical.x + logical.width);
    p.height = logical.y + logical.height - tops[k];
    p.leftToRight = p.leftToRight && line->resolved_dir == PANGO_DIRECTION_LTR;
  } while (pango_layout_iter_next_line(iter));
  pango_layout_iter_free(iter);
  for (Paragraph& p : laidOut) {
    if (p.lines.empty()) return std::nullopt;
    p.layout = shared;
  }
  return laidOut;
}

// A text is drawn by paragraphs when it has a few, and they cannot reach
// the bottom of the box (its lines are at least the font size high).
constexpr std::size_t kLeastParagraphs = 2;
constexpr std::size_t kMostParagraphText = kFirstTake;

bool drawnByParagraphs(std::string_view text, double size) {
  if (text.size() > kMostParagraphText) return false;
  const auto feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  return feeds + 1 >= kLeastParagraphs && static_cast<double>(feeds + 1) * size <= kTextBoxHeight;
}

// The image's size for laid-out text whose lines reach `right` and
// `bottom` (Pango units): rounded up to whole pixels, within the box; none,
// with a log line, when it would be too large.
std::optional<Image> canvasFor(std::int64_t right, std::int64_t bottom, double boxWidth) {
  const double usedWidth = std::ceil(static_cast<double>(std::max<std::int64_t>(0, right)) / PANGO_SCALE);
  const double usedHeight = std::ceil(static_cast<double>(std::max<std::int64_t>(0, bottom)) / PANGO_SCALE);
  const auto w = static_cast<std::int64_t>(std::min(usedWidth, std::floor(boxWidth)));
  const auto h = static_cast<std::int64_t>(std::min(usedHeight, kTextBoxHeight));
  if (w <= 0 || h <= 0) return std::nullopt;
  if (w * h > kMaxImagePixels || cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, static_cast<int>(w)) != w * 4) {
    log("Text image of " + std::to_string(w) + " x " + std::to_string(h) + " is too large");
    return std::nullopt;
  }
  return Image(w, h);
}

// Draws in black on opaque white into a new image: `draw` shows the text on
// a Cairo context over the image's pixels.
bool drawOnto(Image& image, const std::function<void(cairo_t*)>& draw) {
  const int w = static_cast<int>(image.pixelWidth());
  cairo_surface_t* surface = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(image.pixels().data()),
                                                                 CAIRO_FORMAT_ARGB32, w,
                                                                 static_cast<int>(image.pixelHeight()), w * 4);
  bool drawn = false;
  if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS) {
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0, 0, 0);
    draw(cr);
    drawn = cairo_status(cr) == CAIRO_STATUS_SUCCESS;
    cairo_destroy(cr);
    cairo_surface_flush(surface);
  }
  cairo_surface_destroy(surface);
  if (!drawn) {
    log("Text image: no canvas of " + std::to_string(image.pixelWidth()) + " x " + std::to_string(image.pixelHeight()));
    return false;
  }
  coverageToPixels(image);
  return true;
}

std::optional<Image> drawInOnePiece(const TextBox& box, const std::string& text) {
  const LayoutPtr layout = box.layOutVisible(text);
  PangoRectangle logical;
  pango_layout_get_extents(layout.get(), nullptr, &logical);
  std::optional<Image> image = canvasFor(logical.x + logical.width, logical.y + logical.height, box.width);
  if (!image || !drawOnto(*image, [&](cairo_t* cr) {
        cairo_move_to(cr, 0, 0);
        pango_cairo_show_layout(cr, layout.get());
      })) {
    return std::nullopt;
  }
  return image;
}

// The text's paragraphs, those laid out lately found again and the others
// laid out together, stacked and drawn line by line where one layout of the
// whole text would draw them; the text as one piece when they do not all
// run left to right or do not fit in the box. Each paragraph but the last
// is a whole number of pixels high, so that the lines below it are drawn at
// the same fraction of a pixel as in one layout.
std::optional<Image> drawByParagraphs(const TextBox& box, const std::string& text) {
  const std::vector<std::string_view> runs = paragraphsOf(text);
  std::vector<ParagraphPtr> paragraphs(runs.size());
  std::vector<std::string_view> missing;
  for (std::size_t i = 0; i < runs.size(); ++i) {
    paragraphs[i] = paragraphCache().find(box, runs[i]);
    if (!paragraphs[i]) missing.push_back(runs[i]);
  }
  if (!missing.empty()) {
    std::optional<std::vector<Paragraph>> laidOut = layOutParagraphs(box, missing);
    if (!laidOut) return drawInOnePiece(box, text);
    std::size_t next = 0;
    for (std::size_t i = 0; i < runs.size(); ++i) {
      if (paragraphs[i]) continue;
      paragraphs[i] = std::make_shared<const Paragraph>(std::move((*laidOut)[next++]));
      paragraphCache().keep(box, runs[i], paragraphs[i]);
    }
  }
  std::int64_t right = 0;
  std::int64_t bottom = 0;
  for (const ParagraphPtr& p : paragraphs) {
    if (!p->leftToRight || bottom % PANGO_SCALE != 0) return drawInOnePiece(box, text);
    right = std::max<std::int64_t>(right, p->right);
    bottom += p->height;
  }
  if (bottom > static_cast<std::int64_t>(kTextBoxHeight) * PANGO_SCALE) return drawInOnePiece(box, text);
  std::optional<Image> image = canvasFor(right, bottom, box.width);
  if (!image || !drawOnto(*image, [&](cairo_t* cr) {
        std::int64_t top = 0;
        for (const ParagraphPtr& p : paragraphs) {
          for (const LaidOutLine& l : p->lines) {
            cairo_move_to(cr, static_cast<double>(l.x) / PANGO_SCALE, static_cast<double>(top + l.baseline) / PANGO_SCALE);
            pango_cairo_show_layout_line(cr, l.line);
          }
          top += p->height;
        }
      })) {
    return std::nullopt;
  }
  return image;
}

std::optional<Image> draw(std::string_view string, const Font& font, double width, bool byParagraphs) {
  if (string.empty() || !(width >= 1)) return std::nullopt;
  const double boxWidth = std::min(width, kMaxBoxWidth);
  const std::string text = validUtf8(string);

  TextRenderer& r = renderer();
  std::lock_guard<std::mutex> turn(r.mutex);
  const TextBox box{r, r.familyFor(font.name()), font.pointSize(), boxWidth};
  if (byParagraphs && drawnByParagraphs(text, box.size)) return drawByParagraphs(box, text);
  return drawInOnePiece(box, text);
}

}  // namespace

std::optional<Font> Font::fontWithName(std::string_view name, double size) {
  if (name.empty() || !(size > 0) || !(size <= kTextBoxHeight)) return std::nullopt;
  return Font(std::string(name), size);
}

std::optional<Image> imageWithString(std::string_view string, const Font& font, double width) {
  return draw(string, font, width, true);
}

std::optional<Image> imageWithStringInOnePiece(std::string_view string, const Font& font, double width) {
  return draw(string, font, width, false);
}

}  // namespace platform
