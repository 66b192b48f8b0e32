// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cctype>
#include <limits>
#include <string>

#include "kavex2/MirrorPainter.h"
#include "kavex2/ServiceState.h"

namespace kavex2 {
namespace {

using kavex::CGRect;

// Checks MirrorPainter without a window, by painting into in-memory images and reading the pixels
// back, or by comparing the geometry it computes. Tables of rows drive the parameterized tests,
// and each row's name becomes part of a test name. For frame placement, a helper paints a
// two-colour source onto a canvas filled with a marker colour, and pixel scanners then tell what
// was touched. The last tests take the view computed for a target, make a picture of that size and
// expect it to be copied without resampling.
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float huge = std::numeric_limits<float>::max();

// The marker for "not painted". The scanners compare for equality, so it must differ from black
// and from both colours of the source.
const QRgb room = qRgb(0x20, 0x40, 0x60);
const QRgb picture = qRgb(0xff, 0x80, 0x00);
// The TV's screen inside a larger canvas; its device area (320 x 480) is 200 high, scale 5/12.
const QRectF screen(50, 40, 300, 200);

// Paints one frame onto a fresh canvas and returns it, so calls share no state. The canvas is
// larger than the screen on each side, which leaves a margin where stray painting would show.
QImage paint(const CGRect& frame, std::int8_t on = 1, std::int8_t flip = 0,
             const QString& message = {}) {
    QImage source(64, 48, QImage::Format_RGB32);
    source.fill(picture);
    // A dark left column tells flipped from straight.
    for (int y = 0; y < source.height(); ++y) {
        for (int x = 0; x < 8; ++x) {
            // The dark column is 8 of 64 source pixels, an eighth of whatever width the frame has
            // on the canvas.
            source.setPixel(x, y, qRgb(0, 0, 0x40));
        }
    }
    // Zeroes the fields that are not set below, so a test depends on no leftover value.
    TunerStatus status{};
    status.on = on;
    status.flip = flip;
    status.portraitFrame = frame;
    QImage canvas(400, 300, QImage::Format_RGB32);
    canvas.fill(room);
    QPainter painter(&canvas);
    MirrorPainter::paint(painter, screen, status, false, source, QRectF(0, 0, 1, 1), message);
    return canvas;
}

bool untouchedOutsideScreen(const QImage& canvas) {
    const QRect inside = screen.toRect();
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (!inside.contains(x, y) && canvas.pixel(x, y) != room) {
                return false;
            }
        }
    }
    return true;
}

// Every pixel of the screen is painted, black or picture: nothing of what was there shows through.
bool wholeScreenPainted(const QImage& canvas) {
    const QRect inside = screen.toRect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (canvas.pixel(x, y) == room) {
                return false;
            }
        }
    }
    return true;
}

// Counts exact matches; pixels blended at an edge or with the dark column are left out.
int pictureCount(const QImage& canvas) {
    int count = 0;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            count += canvas.pixel(x, y) == picture;
        }
    }
    return count;
}

struct Case {
    const char* name;
    CGRect frame;
    // Whether at least one pixel of the exact picture colour must appear. The screen has to be
    // covered in both cases, so a frame that shows nothing still needs black.
    bool painted;
};

// Frames are in device units. At -160.5 the frame moves left by 160.5 x 5/12 = 66.9 pixels, from
// 133.3 to about 66.5: out of the device area, but still on the screen, which starts at 50. The
// largest-float row starts at -huge / 2 so that its far edge, huge / 2, is still finite.
const Case cases[] = {
    {"whole device area", {0, 0, 320, 480}, true},
    {"fractional frame", {10.3f, 7.7f, 200.5f, 300.2f}, true},
    {"half off the left", {-160.5f, 0, 320, 480}, true},
    {"larger than the window", {-2000, -2000, 6000, 8000}, true},
    {"largest float", {-huge / 2, -huge / 2, huge, huge}, true},
    {"far off the screen", {1e6f, 1e6f, 320, 480}, false},
    {"far off to the left", {-1e9f, 0, 320, 480}, false},
    {"zero size", {10, 10, 0, 0}, false},
    {"negative size", {100, 100, -50, -50}, false},
    {"NaN origin", {nan, 0, 320, 480}, false},
    {"NaN size", {0, 0, nan, 480}, false},
    {"infinite width", {0, 0, inf, 480}, false},
    {"minus infinite origin", {-inf, 0, 320, 480}, false},
};

class MirrorFrames : public testing::TestWithParam<Case> {};

TEST_P(MirrorFrames, NothingLandsOutsideTheScreen) {
    const QImage canvas = paint(GetParam().frame);
    EXPECT_TRUE(untouchedOutsideScreen(canvas));
    EXPECT_TRUE(wholeScreenPainted(canvas));
    EXPECT_EQ(pictureCount(canvas) > 0, GetParam().painted);
}

// A table row's name, made of what a test name may hold.
template <typename Row>
std::string rowName(const testing::TestParamInfo<Row>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        // The cast matters because std::isalnum is undefined for negative char values. Names must
        // stay unique within a table after the replacement, as GoogleTest rejects duplicates.
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

// Rows run under names such as Table/MirrorFrames.NothingLandsOutsideTheScreen/zero_size.
INSTANTIATE_TEST_SUITE_P(Table, MirrorFrames, testing::ValuesIn(cases), rowName<Case>);

TEST(MirrorPainter, ScalesIntoTheFrameAndFlips) {
    // Device area: 320 x 480 at scale 5/12 is 133.3 x 200, centred: x from 133.3.
    const CGRect frame{0, 0, 320, 480};
    const QImage straight = paint(frame);
    const QImage flipped = paint(frame, 1, 1);
    // The area spans x 133.3 to 266.7, and an eighth of it is 16.7 pixels. The dark column thus
    // covers 133.3 to 150 straight and 250 to 266.7 flipped; 136 and 262 lie inside those, clear
    // of the blended edges.
    const int left = 136;
    const int right = 262;
    EXPECT_EQ(straight.pixel(left, 140), qRgb(0, 0, 0x40));
    EXPECT_EQ(straight.pixel(right, 140), picture);
    EXPECT_EQ(flipped.pixel(left, 140), picture);
    EXPECT_EQ(flipped.pixel(right, 140), qRgb(0, 0, 0x40));
    // On the screen but left of the device area, so black and not the canvas colour.
    EXPECT_EQ(straight.pixel(120, 140), qRgb(0, 0, 0));
}

TEST(MirrorPainter, OffAndAMessageShowNoPicture) {
    for (const QImage& canvas : {paint({0, 0, 320, 480}, 0),
                                 paint({0, 0, 320, 480}, 1, 0, QStringLiteral("No picture"))}) {
        EXPECT_EQ(pictureCount(canvas), 0);
        EXPECT_TRUE(untouchedOutsideScreen(canvas));
    }
}

// A capture's fourth byte is padding: sources hand it over as 0, and a window whose surface has
// alpha would let what lies behind it show through the picture.
struct OpaqueCase {
    const char* name;
    QImage::Format canvas;
    CGRect frame;
    std::int8_t flip;
};

const OpaqueCase opaqueCases[] = {
    {"premultiplied whole area", QImage::Format_ARGB32_Premultiplied, {0, 0, 320, 480}, 0},
    {"premultiplied flipped", QImage::Format_ARGB32_Premultiplied, {0, 0, 320, 480}, 1},
    {"premultiplied fractional",
     QImage::Format_ARGB32_Premultiplied,
     {10.3f, 7.7f, 200.5f, 300.2f},
     0},
    {"premultiplied half off", QImage::Format_ARGB32_Premultiplied, {-160.5f, 0, 320, 480}, 1},
    {"straight alpha", QImage::Format_ARGB32, {0, 0, 320, 480}, 0},
    {"straight alpha flipped", QImage::Format_ARGB32, {-160.5f, 0, 320, 480}, 1},
    {"without alpha", QImage::Format_RGB32, {10.3f, 7.7f, 200.5f, 300.2f}, 1},
};

class MirrorOpaque : public testing::TestWithParam<OpaqueCase> {};

TEST_P(MirrorOpaque, PictureIsOpaqueWhateverItsFourthByte) {
    QImage source(64, 48, QImage::Format_RGB32);
    for (int y = 0; y < source.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(source.scanLine(y));
        for (int x = 0; x < source.width(); ++x) {
            // Written through scanLine to keep the fourth byte 0; QImage::setPixel would store 255
            // there for Format_RGB32.
            line[x] = picture & 0x00ffffff;
        }
    }
    TunerStatus status{};
    status.on = 1;
    status.flip = GetParam().flip;
    status.portraitFrame = GetParam().frame;
    QImage canvas(400, 300, GetParam().canvas);
    // An unpainted pixel keeps alpha 0 and fails below. On the canvas without alpha, pixel()
    // reports 255 regardless, so there the picture count does the checking.
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        MirrorPainter::paint(painter, screen, status, false, source, QRectF(0, 0, 1, 1), {});
    }
    int painted = 0;
    const QRect inside = screen.toRect();
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = canvas.pixel(x, y);
            // Stops at the first bad pixel instead of reporting up to 60000 of them.
            ASSERT_EQ(qAlpha(pixel), 255) << "at " << x << ", " << y;
            painted += pixel == picture;
        }
    }
    // Black alone would pass the alpha check. The smallest frame covers about 83 x 125 pixels,
    // over 10000, so the bound leaves ample room for blended edges.
    EXPECT_GT(painted, 1000);
}

INSTANTIATE_TEST_SUITE_P(Table, MirrorOpaque, testing::ValuesIn(opaqueCases), rowName<OpaqueCase>);

struct ViewCase {
    const char* name;
    QRectF target;
    bool flip;
    qreal pixelRatio;
    // The visible share of the unflipped picture, in fractions of its width and height. With the
    // target's left half cut off, the right half of the picture shows, from 0.5; flipped, that
    // same place shows the left half, from 0.
    QRectF part;
    // Whole device pixels: 480 x 720 at ratio 2 gives 960 x 1440. A target from 10.5 to 110.5
    // fully covers pixels 11 to 109, so 99 columns, and the part starts at 0.5 / 100 = 0.005. Off
    // the screen, the expected value is a default QSize, which is -1 x -1 and not 0 x 0.
    QSize size;
};

// On a 1280 x 720 screen.
const ViewCase viewCases[] = {
    {"inside", {400, 0, 480, 720}, false, 1, {0, 0, 1, 1}, {480, 720}},
    {"inside on a doubled screen", {400, 0, 480, 720}, false, 2, {0, 0, 1, 1}, {960, 1440}},
    {"half off the left", {-240, 0, 480, 720}, false, 1, {0.5, 0, 0.5, 1}, {240, 720}},
    {"half off the left flipped", {-240, 0, 480, 720}, true, 1, {0, 0, 0.5, 1}, {240, 720}},
    {"three screens wide and high",
     {-1280, -720, 3840, 2160},
     false,
     1,
     {1.0 / 3, 1.0 / 3, 1.0 / 3, 1.0 / 3},
     {1280, 720}},
    {"edges inside pixels", {10.5, 0, 100, 50}, false, 1, {0.005, 0, 0.99, 1}, {99, 50}},
    {"off the screen", {2000, 0, 100, 100}, false, 1, {}, {}},
};

class MirrorView : public testing::TestWithParam<ViewCase> {};

TEST_P(MirrorView, AsksForThePartOnTheScreenAtItsPixels) {
    const ViewCase& c = GetParam();
    const MirrorPainter::View view =
        MirrorPainter::view(QRectF(0, 0, 1280, 720), c.target, c.flip, c.pixelRatio);
    EXPECT_EQ(view.size, c.size);
    EXPECT_NEAR(view.part.left(), c.part.left(), 1e-9);
    EXPECT_NEAR(view.part.top(), c.part.top(), 1e-9);
    EXPECT_NEAR(view.part.width(), c.part.width(), 1e-9);
    EXPECT_NEAR(view.part.height(), c.part.height(), 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, MirrorView, testing::ValuesIn(viewCases), rowName<ViewCase>);

// A picture the capture made for the view is copied pixel for pixel, flipped or not.
TEST(MirrorView, APictureMadeForTheViewIsCopiedAsItIs) {
    const QRectF area(0, 0, 200, 100);
    const QRectF target(-50, 10, 200, 80);
    for (const bool flip : {false, true}) {
        const MirrorPainter::View view = MirrorPainter::view(area, target, flip, 1);
        // The target runs from -50 to 150, so 150 columns show. The loops below rely on this size.
        ASSERT_EQ(view.size, QSize(150, 80));
        QImage made(view.size, QImage::Format_RGB32);
        for (int y = 0; y < made.height(); ++y) {
            for (int x = 0; x < made.width(); ++x) {
                // Each pixel gets its own colour, as x and y stay below 256; a shift by one pixel
                // or any smoothing breaks the comparison.
                made.setPixel(x, y, qRgb(x, y, 7));
            }
        }
        QImage canvas(200, 100, QImage::Format_RGB32);
        canvas.fill(room);
        {
            QPainter painter(&canvas);
            MirrorPainter::paintPicture(painter, area, target, made, view.part, flip);
        }
        for (int y = 0; y < made.height(); ++y) {
            for (int x = 0; x < made.width(); ++x) {
                // The picture is made unflipped and paintPicture mirrors it: canvas column 0 shows
                // column 149. Rows are offset by the target's top, 10.
                ASSERT_EQ(canvas.pixel(x, 10 + y), made.pixel(flip ? 149 - x : x, y))
                    << (flip ? "flipped " : "") << "at " << x << ", " << y;
            }
        }
        // The first column right of the target. It lies inside the area yet keeps its colour, so
        // paintPicture adds no black border of its own.
        EXPECT_EQ(canvas.pixel(150, 50), room);
    }
}

}  // namespace
}  // namespace kavex2
