/*
 * Pins down what the base builder does by itself and how its combined operations are made up of
 * simpler ones. Tests of bytes read commands() on a builder; tests of order run a call on a
 * RecordingBuilder and compare its list of calls with the expected one. The two views meet in
 * MarkingBuilder, whose overrides write bytes that must turn up inside combined operations. Image
 * tests also look at the converted bitmaps that reach the recorder.
 */
#include "printer/commands/builder.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/hex.h"
#include "tests/support/recording_builder.h"

namespace {

using namespace printer;
using tests::hex;
using tests::RecordingBuilder;
using Calls = std::vector<std::string>;

// The same three bytes as a container and as a raw array, so the data form and the bytes form of
// an operation can be held to one result.
const Bytes kAbc = {'A', 'B', 'C'};
const std::uint8_t kAbcRaw[] = {'A', 'B', 'C'};

// A reference taken before an append must show what is appended later, and the const overload must
// return the same object. Overrides that write through commands() depend on this.
TEST(Builder, CommandsIsTheLiveBuffer) {
  ISCBBuilder b;
  Bytes& first = b.commands();
  b.appendByte(0x1B);
  Bytes& second = b.commands();
  EXPECT_EQ(&first, &second);
  b.appendData(kAbc);
  EXPECT_EQ(first, hex("1B 41 42 43"));
  const ISCBBuilder& constView = b;
  EXPECT_EQ(&constView.commands(), &first);
}

// The arguments are ordinary, usable ones, so an empty buffer here is not owed to empty or refused
// input. A derived builder can therefore leave an operation out and have it add nothing to the
// stream.
TEST(Builder, BaseAppendsNothingForEmulationOperations) {
  ISCBBuilder b;
  const platform::Image image(8, 8);
  b.beginDocument();
  b.endDocument();
  b.appendInitialization(SCBInitializationType{});
  b.appendFontStyle(SCBFontStyleType::B);
  b.appendCodePage(SCBCodePageType::CP1252);
  b.appendInternational(SCBInternationalType::Japan);
  b.appendLineFeed();
  b.appendLineFeed(3);
  b.appendUnitFeed(24);
  b.appendCharacterSpace(2);
  b.appendLineSpace(30);
  b.appendEmphasis(true);
  b.appendInvert(true);
  b.appendMultiple(2, 2);
  b.appendMultipleHeight(2);
  b.appendMultipleWidth(2);
  b.appendUnderLine(true);
  b.appendLogo(SCBLogoSize::Normal, 1);
  b.appendAbsolutePosition(40);
  b.appendAlignment(SCBAlignmentPosition::Center);
  b.appendHorizontalTabPosition({8, 16});
  b.appendCutPaper(SCBCutPaperAction::PartialCutWithFeed);
  b.appendPeripheral(SCBPeripheralChannel::No1);
  b.appendPeripheral(SCBPeripheralChannel::No2, 100);
  b.appendSound(SCBSoundChannel::No1);
  b.appendSound(SCBSoundChannel::No2, 3);
  b.appendBarcodeData(kAbc, SCBBarcodeSymbology::Code39, SCBBarcodeWidth::Mode2, 40, true);
  b.appendPdf417Data(kAbc, 0, 0, SCBPdf417Level::ECC2, 2, 3);
  b.appendQrCodeData(kAbc, SCBQrCodeModel::No2, SCBQrCodeLevel::M, 4);
  b.appendBitmap(&image, true);
  b.appendBlackMark(SCBBlackMarkType::Valid);
  b.beginPageMode(Rect{0, 0, 576, 200}, SCBBitmapConverterRotation::Right90);
  b.appendPageModeVerticalAbsolutePosition(10);
  b.appendPageModeRotation(SCBBitmapConverterRotation::Left90);
  b.endPageMode();
  // On failure the stray bytes are printed in hex, which helps to tell which operation wrote them.
  EXPECT_TRUE(b.commands().empty()) << tests::toHex(b.commands());
}

// Zero bytes, FF and an ESC sequence must pass unchanged: nothing is escaped, and a zero does not
// end the data.
TEST(Builder, VerbatimAppendsKeepTheirBytes) {
  ISCBBuilder b;
  b.appendByte(0x00);
  b.appendData(kAbc);
  b.appendBytes(kAbcRaw, 2);
  b.appendRawByte(0xFF);
  b.appendRawData(hex("1B 40"));
  // Starts at the third byte with length 1, so it adds just the final 43.
  b.appendRawBytes(kAbcRaw + 2, 1);
  // Empty data and a length of 0 are valid and leave the buffer as it is.
  b.appendData({});
  b.appendBytes(kAbcRaw, 0);
  EXPECT_EQ(b.commands(), hex("00 41 42 43 41 42 FF 1B 40 43"));
}

// Source and destination are the same buffer here. When a vector grows it frees its old storage,
// so an append that went on reading through the old pointer would read freed memory, and iterators
// into the vector would be invalid.
TEST(Builder, AppendingTheBuffersOwnBytesRepeatsThem) {
  ISCBBuilder b;
  b.appendData(kAbc);
  b.appendData(b.commands());
  EXPECT_EQ(b.commands(), hex("41 42 43 41 42 43"));
  // A range from the middle: the buffer holds 41 42 43 41 42 43, and two bytes from offset 1 are
  // 42 43.
  b.appendBytes(b.commands().data() + 1, 2);
  EXPECT_EQ(b.commands(), hex("41 42 43 41 42 43 42 43"));
  // Large enough that the buffer must move while appending.
  Bytes big(11000, 0x55);
  b.appendRawData(big);
  // A real copy, since the reference that commands() returns would change along with the append
  // below.
  const Bytes before = b.commands();
  // Pointer and length are taken before the call and cover 8 + 11000 = 11008 bytes, so the buffer
  // must end at 22016 bytes and not keep feeding on what it adds.
  b.appendRawBytes(b.commands().data(), b.commands().size());
  Bytes twice = before;
  twice.insert(twice.end(), before.begin(), before.end());
  EXPECT_EQ(b.commands(), twice);
}

// Null with a length above 0 must drop a combined operation as a whole. If just the data were
// skipped, emphasis, size or alignment commands would still be sent around nothing.
TEST(Builder, NullBytesWithALengthAppendNothing) {
  RecordingBuilder b;
  b.appendRawBytes(nullptr, 5);
  b.appendBytesWithLineFeed(nullptr, 3);
  b.appendBytesWithLineFeed(nullptr, 3, 2);
  b.appendBytesWithUnitFeed(nullptr, 3, 2);
  b.appendBytesWithEmphasis(nullptr, 3);
  b.appendBytesWithInvert(nullptr, 3);
  b.appendBytesWithUnderLine(nullptr, 3);
  b.appendBytesWithMultiple(nullptr, 3, 2, 2);
  b.appendBytesWithMultipleHeight(nullptr, 3, 2);
  b.appendBytesWithMultipleWidth(nullptr, 3, 2);
  b.appendBytesWithAbsolutePosition(nullptr, 3, 2);
  b.appendBytesWithAlignment(nullptr, 3, SCBAlignmentPosition::Right);
  b.appendBarcodeBytes(nullptr, 3, SCBBarcodeSymbology::Code128, SCBBarcodeWidth::Mode1, 40, true);
  b.appendBarcodeBytesWithAbsolutePosition(nullptr, 3, SCBBarcodeSymbology::Code128, SCBBarcodeWidth::Mode1, 40,
                                           true, 9);
  b.appendBarcodeBytesWithAlignment(nullptr, 3, SCBBarcodeSymbology::Code128, SCBBarcodeWidth::Mode1, 40, true,
                                    SCBAlignmentPosition::Center);
  b.appendPdf417Bytes(nullptr, 3, 0, 0, SCBPdf417Level::ECC1, 2, 2);
  b.appendPdf417BytesWithAbsolutePosition(nullptr, 3, 0, 0, SCBPdf417Level::ECC1, 2, 2, 9);
  b.appendPdf417BytesWithAlignment(nullptr, 3, 0, 0, SCBPdf417Level::ECC1, 2, 2, SCBAlignmentPosition::Center);
  b.appendQrCodeBytes(nullptr, 3, SCBQrCodeModel::No2, SCBQrCodeLevel::L, 4);
  b.appendQrCodeBytesWithAbsolutePosition(nullptr, 3, SCBQrCodeModel::No2, SCBQrCodeLevel::L, 4, 9);
  b.appendQrCodeBytesWithAlignment(nullptr, 3, SCBQrCodeModel::No2, SCBQrCodeLevel::L, 4,
                                   SCBAlignmentPosition::Center);
  // An empty list also rules out the surrounding calls, such as appendEmphasis(true), which an
  // empty commands() would not reveal.
  EXPECT_EQ(b.calls(), Calls{});
  b.appendBytes(nullptr, 7);  // reaches the emulation, which appends nothing for it
  EXPECT_EQ(b.calls(), Calls{"appendBytes(null,7)"});
  EXPECT_TRUE(b.commands().empty());

  // A null pointer with length 0 is empty data: the surrounding commands stay.
  b.clear();
  b.appendBytesWithEmphasis(nullptr, 0);
  EXPECT_EQ(b.calls(), (Calls{"appendEmphasis(true)", "appendData()", "appendEmphasis(false)"}));
}

// One combined operation in its two forms, with the single list of calls that both must produce.
struct CompositeCase {
  const char* name;
  std::function<void(ISCBBuilder&)> data;   // the data form
  std::function<void(ISCBBuilder&)> bytes;  // the bytes form, same arguments
  Calls calls;
};

// The surrounding calls end in a fixed state, not in the one that was set before: emphasis, invert
// and underline go to false, multiple to 1,1 and alignment to 0. A caller that had centred its
// text must centre it again afterwards. An absolute position is set once and has nothing to undo.
TEST(Builder, CompositesCallTheBuildersOwnOperationsInOrder) {
  // Left is the value 0, so the "pdf417 aligned" case expects appendAlignment(0) twice: the call
  // is not skipped for already being the default.
  const auto L = SCBAlignmentPosition::Left;
  const auto R = SCBAlignmentPosition::Right;
  // The recorder writes enum arguments as numbers: JAN13 shows as 3, Mode3 as 2, ECC5 as 5, No1 as
  // 0 and H as 3.
  const auto sym = SCBBarcodeSymbology::JAN13;
  const auto bw = SCBBarcodeWidth::Mode3;
  const auto ecc = SCBPdf417Level::ECC5;
  const auto model = SCBQrCodeModel::No1;
  const auto level = SCBQrCodeLevel::H;
  const std::uint8_t* p = kAbcRaw;
  // Barcode, PDF417 and QR code calls with a position are recorded themselves and then as the two
  // calls they split into, so a derived builder can override the pair as one step. Plain data with
  // a position shows just the two inner calls.
  const CompositeCase cases[] = {
      {"line feed", [&](ISCBBuilder& b) { b.appendDataWithLineFeed(kAbc); },
       [&](ISCBBuilder& b) { b.appendBytesWithLineFeed(p, 3); }, {"appendData(41 42 43)", "appendLineFeed()"}},
      {"line feeds", [&](ISCBBuilder& b) { b.appendDataWithLineFeed(kAbc, 4); },
       [&](ISCBBuilder& b) { b.appendBytesWithLineFeed(p, 3, 4); }, {"appendData(41 42 43)", "appendLineFeed(4)"}},
      {"unit feed", [&](ISCBBuilder& b) { b.appendDataWithUnitFeed(kAbc, 24); },
       [&](ISCBBuilder& b) { b.appendBytesWithUnitFeed(p, 3, 24); }, {"appendData(41 42 43)", "appendUnitFeed(24)"}},
      {"emphasis", [&](ISCBBuilder& b) { b.appendDataWithEmphasis(kAbc); },
       [&](ISCBBuilder& b) { b.appendBytesWithEmphasis(p, 3); },
       {"appendEmphasis(true)", "appendData(41 42 43)", "appendEmphasis(false)"}},
      {"invert", [&](ISCBBuilder& b) { b.appendDataWithInvert(kAbc); },
       [&](ISCBBuilder& b) { b.appendBytesWithInvert(p, 3); },
       {"appendInvert(true)", "appendData(41 42 43)", "appendInvert(false)"}},
      {"under line", [&](ISCBBuilder& b) { b.appendDataWithUnderLine(kAbc); },
       [&](ISCBBuilder& b) { b.appendBytesWithUnderLine(p, 3); },
       {"appendUnderLine(true)", "appendData(41 42 43)", "appendUnderLine(false)"}},
      {"multiple", [&](ISCBBuilder& b) { b.appendDataWithMultiple(kAbc, 3, 2); },
       [&](ISCBBuilder& b) { b.appendBytesWithMultiple(p, 3, 3, 2); },
       {"appendMultiple(3,2)", "appendData(41 42 43)", "appendMultiple(1,1)"}},
      {"multiple height", [&](ISCBBuilder& b) { b.appendDataWithMultipleHeight(kAbc, 3); },
       [&](ISCBBuilder& b) { b.appendBytesWithMultipleHeight(p, 3, 3); },
       {"appendMultiple(1,3)", "appendData(41 42 43)", "appendMultiple(1,1)"}},
      {"multiple width", [&](ISCBBuilder& b) { b.appendDataWithMultipleWidth(kAbc, 5); },
       [&](ISCBBuilder& b) { b.appendBytesWithMultipleWidth(p, 3, 5); },
       {"appendMultiple(5,1)", "appendData(41 42 43)", "appendMultiple(1,1)"}},
      {"absolute position", [&](ISCBBuilder& b) { b.appendDataWithAbsolutePosition(kAbc, 120); },
       [&](ISCBBuilder& b) { b.appendBytesWithAbsolutePosition(p, 3, 120); },
       {"appendAbsolutePosition(120)", "appendData(41 42 43)"}},
      {"alignment", [&](ISCBBuilder& b) { b.appendDataWithAlignment(kAbc, R); },
       [&](ISCBBuilder& b) { b.appendBytesWithAlignment(p, 3, R); },
       {"appendAlignment(2)", "appendData(41 42 43)", "appendAlignment(0)"}},
      {"barcode", [&](ISCBBuilder& b) { b.appendBarcodeData(kAbc, sym, bw, 40, true); },
       [&](ISCBBuilder& b) { b.appendBarcodeBytes(p, 3, sym, bw, 40, true); },
       {"appendBarcodeData(41 42 43,3,2,40,true)"}},
      {"barcode at position", [&](ISCBBuilder& b) { b.appendBarcodeDataWithAbsolutePosition(kAbc, sym, bw, 40, false, 7); },
       [&](ISCBBuilder& b) { b.appendBarcodeBytesWithAbsolutePosition(p, 3, sym, bw, 40, false, 7); },
       {"appendBarcodeDataWithAbsolutePosition(41 42 43,3,2,40,false,7)", "appendAbsolutePosition(7)",
        "appendBarcodeData(41 42 43,3,2,40,false)"}},
      {"barcode aligned", [&](ISCBBuilder& b) { b.appendBarcodeDataWithAlignment(kAbc, sym, bw, 40, true, R); },
       [&](ISCBBuilder& b) { b.appendBarcodeBytesWithAlignment(p, 3, sym, bw, 40, true, R); },
       {"appendAlignment(2)", "appendBarcodeData(41 42 43,3,2,40,true)", "appendAlignment(0)"}},
      {"pdf417", [&](ISCBBuilder& b) { b.appendPdf417Data(kAbc, 4, 3, ecc, 2, 3); },
       [&](ISCBBuilder& b) { b.appendPdf417Bytes(p, 3, 4, 3, ecc, 2, 3); }, {"appendPdf417Data(41 42 43,4,3,5,2,3)"}},
      {"pdf417 at position", [&](ISCBBuilder& b) { b.appendPdf417DataWithAbsolutePosition(kAbc, 4, 3, ecc, 2, 3, 8); },
       [&](ISCBBuilder& b) { b.appendPdf417BytesWithAbsolutePosition(p, 3, 4, 3, ecc, 2, 3, 8); },
       {"appendPdf417DataWithAbsolutePosition(41 42 43,4,3,5,2,3,8)", "appendAbsolutePosition(8)",
        "appendPdf417Data(41 42 43,4,3,5,2,3)"}},
      {"pdf417 aligned", [&](ISCBBuilder& b) { b.appendPdf417DataWithAlignment(kAbc, 4, 3, ecc, 2, 3, L); },
       [&](ISCBBuilder& b) { b.appendPdf417BytesWithAlignment(p, 3, 4, 3, ecc, 2, 3, L); },
       {"appendAlignment(0)", "appendPdf417Data(41 42 43,4,3,5,2,3)", "appendAlignment(0)"}},
      {"qr code", [&](ISCBBuilder& b) { b.appendQrCodeData(kAbc, model, level, 6); },
       [&](ISCBBuilder& b) { b.appendQrCodeBytes(p, 3, model, level, 6); }, {"appendQrCodeData(41 42 43,0,3,6)"}},
      {"qr code at position", [&](ISCBBuilder& b) { b.appendQrCodeDataWithAbsolutePosition(kAbc, model, level, 6, 9); },
       [&](ISCBBuilder& b) { b.appendQrCodeBytesWithAbsolutePosition(p, 3, model, level, 6, 9); },
       {"appendQrCodeDataWithAbsolutePosition(41 42 43,0,3,6,9)", "appendAbsolutePosition(9)",
        "appendQrCodeData(41 42 43,0,3,6)"}},
      {"qr code aligned",
       [&](ISCBBuilder& b) { b.appendQrCodeDataWithAlignment(kAbc, model, level, 6, SCBAlignmentPosition::Center); },
       [&](ISCBBuilder& b) { b.appendQrCodeBytesWithAlignment(p, 3, model, level, 6, SCBAlignmentPosition::Center); },
       {"appendAlignment(1)", "appendQrCodeData(41 42 43,0,3,6)", "appendAlignment(0)"}},
  };
  // Each form gets its own recorder, so the lists cannot run together. The bytes forms are
  // expected to arrive as appendData, which means an override of appendData sees both kinds of
  // input.
  for (const auto& c : cases) {
    RecordingBuilder viaData;
    c.data(viaData);
    EXPECT_EQ(viaData.calls(), c.calls) << c.name;
    RecordingBuilder viaBytes;
    c.bytes(viaBytes);
    EXPECT_EQ(viaBytes.calls(), c.calls) << c.name << " (bytes form)";
  }
}

// The defaults are 200 for a peripheral and 1 for a sound. A height alone goes out with width 1,
// and a width alone with height 1, the width being the first argument of appendMultiple.
TEST(Builder, ShortFormsFillInTheirDefaults) {
  struct Case {
    std::function<void(ISCBBuilder&)> shortForm;
    std::function<void(ISCBBuilder&)> fullForm;
  };
  const Case cases[] = {
      {[](ISCBBuilder& b) { b.appendPeripheral(SCBPeripheralChannel::No2); },
       [](ISCBBuilder& b) { b.appendPeripheral(SCBPeripheralChannel::No2, 200); }},
      {[](ISCBBuilder& b) { b.appendSound(SCBSoundChannel::No1); },
       [](ISCBBuilder& b) { b.appendSound(SCBSoundChannel::No1, 1); }},
      {[](ISCBBuilder& b) { b.appendMultipleHeight(3); }, [](ISCBBuilder& b) { b.appendMultiple(1, 3); }},
      {[](ISCBBuilder& b) { b.appendMultipleWidth(4); }, [](ISCBBuilder& b) { b.appendMultiple(4, 1); }},
  };
  for (const auto& c : cases) {
    RecordingBuilder a, b;
    c.shortForm(a);
    c.fullForm(b);
    // Two empty lists would compare equal, so the count is checked first. It also shows that a
    // short form is passed on as one full call, without an entry of its own.
    ASSERT_EQ(a.calls().size(), 1u);
    EXPECT_EQ(a.calls(), b.calls());
  }
}

// A builder whose overrides append marker bytes, to see them inside composites.
class MarkingBuilder : public ISCBBuilder {
 public:
  void appendEmphasis(bool on) override { commands().push_back(on ? 0xE1 : 0xE0); }
  // The marker carries the value: Center gives A1, and the return to Left gives A0.
  void appendAlignment(SCBAlignmentPosition position) override {
    commands().push_back(static_cast<std::uint8_t>(0xA0 + toUnderlying(position)));
  }
};

// The first call gives E1 41 42 43 E0 and the second A1 41 A0. The text bytes come from the base
// appendData, the markers from the overrides, so the base has to reach them through virtual calls.
TEST(Builder, OverridesShowInsideCompositeBytes) {
  MarkingBuilder b;
  b.appendDataWithEmphasis(kAbc);
  b.appendBytesWithAlignment(kAbcRaw, 1, SCBAlignmentPosition::Center);
  EXPECT_EQ(b.commands(), hex("E1 41 42 43 E0 A1 41 A0"));
}

// Every form must deliver one converted bitmap to the recorder, with the expected size, position
// and flag. The aligned forms pass false as that last flag and put alignment calls around the
// bitmap; the others pass true and send no alignment.
TEST(Builder, ImageOperationsConvertAndReachTheRasterHook) {
  platform::Image image(400, 100);
  // With a solid black source each output dot must be black after any turn or scaling, so a blank
  // dot gives away a bad edge or a misread pixel.
  for (auto& px : image.pixels()) px = platform::ARGBPixel{255, 0, 0, 0};
  const auto* img = &image;
  const auto N = SCBBitmapConverterRotation::Normal;
  const auto R90 = SCBBitmapConverterRotation::Right90;
  const auto C = SCBAlignmentPosition::Center;
  struct Case {
    const char* name;
    std::function<void(ISCBBuilder&)> call;
    Calls calls;
  };
  // The width applies to the picture after it is turned: 400x100 turned right is 100x400, and
  // width 200 makes it 200x400 when the height is left alone. With the flag true the height
  // follows the width, so 400x100 becomes 200x50. A null image is not dropped as null data is, but
  // arrives as 0x0.
  const Case cases[] = {
      {"full", [&](ISCBBuilder& b) { b.appendBitmap(img, false, 200, false, R90); }, {"appendBitmap(200x400,0,true)"}},
      {"rotation", [&](ISCBBuilder& b) { b.appendBitmap(img, false, R90); }, {"appendBitmap(100x400,0,true)"}},
      {"width", [&](ISCBBuilder& b) { b.appendBitmap(img, false, 200, true); }, {"appendBitmap(200x50,0,true)"}},
      {"plain", [&](ISCBBuilder& b) { b.appendBitmap(img, true); }, {"appendBitmap(400x100,0,true)"}},
      {"position full", [&](ISCBBuilder& b) { b.appendBitmapWithAbsolutePosition(img, false, 200, false, N, 30); },
       {"appendBitmap(200x100,30,true)"}},
      {"position rotation", [&](ISCBBuilder& b) { b.appendBitmapWithAbsolutePosition(img, false, R90, 31); },
       {"appendBitmap(100x400,31,true)"}},
      {"position width", [&](ISCBBuilder& b) { b.appendBitmapWithAbsolutePosition(img, false, 200, true, 32); },
       {"appendBitmap(200x50,32,true)"}},
      {"position plain", [&](ISCBBuilder& b) { b.appendBitmapWithAbsolutePosition(img, false, 33); },
       {"appendBitmap(400x100,33,true)"}},
      {"aligned full", [&](ISCBBuilder& b) { b.appendBitmapWithAlignment(img, false, 200, false, R90, C); },
       {"appendAlignment(1)", "appendBitmap(200x400,0,false)", "appendAlignment(0)"}},
      {"aligned rotation", [&](ISCBBuilder& b) { b.appendBitmapWithAlignment(img, false, R90, C); },
       {"appendAlignment(1)", "appendBitmap(100x400,0,false)", "appendAlignment(0)"}},
      {"aligned width",
       [&](ISCBBuilder& b) { b.appendBitmapWithAlignment(img, false, 200, true, SCBAlignmentPosition::Right); },
       {"appendAlignment(2)", "appendBitmap(200x50,0,false)", "appendAlignment(0)"}},
      {"aligned plain", [&](ISCBBuilder& b) { b.appendBitmapWithAlignment(img, false, C); },
       {"appendAlignment(1)", "appendBitmap(400x100,0,false)", "appendAlignment(0)"}},
      {"no image", [&](ISCBBuilder& b) { b.appendBitmap(nullptr, true); }, {"appendBitmap(0x0,0,true)"}},
  };
  for (const auto& c : cases) {
    RecordingBuilder b;
    c.call(b);
    EXPECT_EQ(b.calls(), c.calls) << c.name;
    // Stops the test on a wrong count, because the loop below reads the first bitmap.
    ASSERT_EQ(b.bitmaps().size(), 1u) << c.name;
    for (const auto& row : b.bitmaps()[0].rows)
      for (bool black : row) ASSERT_TRUE(black) << c.name;
    // The recorder writes no bytes for a bitmap, so anything in the buffer would have come from
    // the shared conversion path.
    EXPECT_TRUE(b.commands().empty()) << c.name;
  }
}

// The flag is passed through the plain, the positioned and the aligned form, since each hands it
// on by its own call.
TEST(Builder, ImageOperationsPassTheDiffusionFlag) {
  // Mid grey: white under the plain black test, about half black when diffused.
  platform::Image image(32, 32);
  for (auto& px : image.pixels()) px = platform::ARGBPixel{255, 128, 128, 128};
  // Adding a bool counts 1 for each black dot.
  auto blackCount = [](const tests::RecordedBitmap& bm) {
    int n = 0;
    for (const auto& row : bm.rows)
      for (bool b : row) n += b;
    return n;
  };
  RecordingBuilder plain, diffused, alignedDiffused;
  plain.appendBitmap(&image, false);
  diffused.appendBitmapWithAbsolutePosition(&image, true, 0);
  alignedDiffused.appendBitmapWithAlignment(&image, true, SCBAlignmentPosition::Left);
  EXPECT_EQ(blackCount(plain.bitmaps().at(0)), 0);
  // A loose floor of 128 out of 1024 dots, well under the expected half, so the test does not
  // depend on the exact diffusion pattern.
  EXPECT_GT(blackCount(diffused.bitmaps().at(0)), 32 * 32 / 8);
  // The same source and flag must give the same count, whichever way the image is placed.
  EXPECT_EQ(blackCount(alignedDiffused.bitmaps().at(0)), blackCount(diffused.bitmaps().at(0)));
}

}  // namespace
