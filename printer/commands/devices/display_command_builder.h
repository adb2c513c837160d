#pragma once
// Command builders for a customer display attached to the printer. The
// builder collects display commands; passThroughCommands wraps them into the
// frames the printer forwards to the display.

#include <cstdint>
#include <span>

#include "platform/image.h"
#include "printer/commands/types.h"

namespace printer {

// The base of display command builders: verbatim appends and the display
// operations, which append nothing here.
class ISDCBBuilder {
 public:
  ISDCBBuilder() = default;
  virtual ~ISDCBBuilder() = default;
  ISDCBBuilder(const ISDCBBuilder&) = delete;
  ISDCBBuilder& operator=(const ISDCBBuilder&) = delete;

  // A new buffer on each call; commands stays as it is.
  Bytes passThroughCommands() const;

  void appendByte(std::uint8_t data);
  void appendData(const Bytes& otherData);
  // A null pointer appends nothing, whatever the length.
  void appendBytes(const std::uint8_t* bytes, std::uint64_t length);

  virtual void appendBackSpace() {}
  virtual void appendHorizontalTab() {}
  virtual void appendLineFeed() {}
  virtual void appendCarriageReturn() {}
  virtual void appendBitmap(const platform::Image* image, bool diffusion);
  virtual void appendInternational(std::int64_t international);
  virtual void appendCodePage(std::int64_t codePage);
  virtual void appendDeleteToEndOfLine() {}
  virtual void appendClearScreen() {}
  virtual void appendHomePosition() {}
  virtual void appendTurnOn(bool turnOn);
  // x is the column, y the row.
  virtual void appendSpecifiedPosition(std::int32_t x, std::int32_t y);
  virtual void appendCursorMode(std::int64_t cursorMode);
  virtual void appendContrastMode(std::int64_t contrastMode);
  // n is the character number, code its character code; font holds the dot
  // pattern (16 bytes for a single-byte character, 32 for a double-byte one)
  // and is not read when code is 0.
  virtual void appendUserDefinedCharacter(std::int32_t n, std::int32_t code, std::span<const std::uint8_t> font);
  virtual void appendUserDefinedDbcsCharacter(std::int32_t n, std::int32_t code, std::span<const std::uint8_t> font);

  // The live command buffer.
  Bytes& commands() { return commands_; }
  const Bytes& commands() const { return commands_; }

 private:
  Bytes commands_;
};

// The DIR222 display: two lines of 20 columns, and a 160 x 40 dot graphic
// mode.
class DIR222BuilderImpl : public ISDCBBuilder {
 public:
  static constexpr std::int64_t kGraphicWidth = 160;
  static constexpr std::int64_t kGraphicHeight = 40;
  static constexpr std::int32_t kColumns = 20;
  static constexpr std::int32_t kRows = 2;
  static constexpr std::size_t kCharacterPatternSize = 16;
  static constexpr std::size_t kDbcsCharacterPatternSize = 32;

  void appendBackSpace() override;
  void appendHorizontalTab() override;
  void appendLineFeed() override;
  void appendCarriageReturn() override;
  // 1B 20 and the 160 x 40 image, column by column, 8 rows a byte with the
  // top row in the most significant bit; a set bit is a white dot.
  void appendBitmap(const platform::Image* image, bool diffusion) override;
  void appendInternational(std::int64_t international) override;
  void appendCodePage(std::int64_t codePage) override;
  void appendDeleteToEndOfLine() override;
  void appendClearScreen() override;
  void appendHomePosition() override;
  void appendTurnOn(bool turnOn) override;
  // A column outside 1..20 or a row other than 1 and 2 becomes 1.
  void appendSpecifiedPosition(std::int32_t x, std::int32_t y) override;
  void appendCursorMode(std::int64_t cursorMode) override;
  void appendContrastMode(std::int64_t contrastMode) override;
  // A pattern shorter than the character needs appends nothing at all.
  void appendUserDefinedCharacter(std::int32_t n, std::int32_t code, std::span<const std::uint8_t> font) override;
  void appendUserDefinedDbcsCharacter(std::int32_t n, std::int32_t code,
                                      std::span<const std::uint8_t> font) override;
};

}  // namespace printer
