// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/PreviewPainter.h"

#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "tests/support/PreviewImage.h"

namespace kavex2 {
namespace {

using kavex::CGRect;
using kavex::TunerStatus;

struct Placement {
    bool landscape;
    CGRect frame;
    QRectF expected;
};

// On a 640x360 screen, portrait space (320x480) scales by 0.75 and sits 200 in from the left;
// landscape space (480x320) scales by 1.125 and sits 50 in.
const Placement placements[] = {
    {false, {0, 0, 320, 480}, {200, 0, 240, 360}},
    {false, {80, 120, 160, 240}, {260, 90, 120, 180}},
    {false, {-40, 0, 320, 480}, {170, 0, 240, 360}},
    {true, {0, 0, 480, 320}, {50, 0, 540, 360}},
    {true, {40, 32, 240, 160}, {95, 36, 270, 180}},
};

TEST(PreviewPainter, FramesScaleFromDevicePointsOntoTheScreen) {
    const QRectF screen(0, 0, 640, 360);
    for (const Placement& p : placements) {
        EXPECT_EQ(PreviewPainter::pictureRect(screen, p.frame, p.landscape), p.expected)
            << p.frame.x << "," << p.frame.y << " landscape " << p.landscape;
    }
}

TEST(PreviewPainter, TheScreenIsSixteenByNine) {
    for (const QSizeF canvas : {QSizeF(800, 540), QSizeF(400, 700), QSizeF(1600, 500)}) {
        const QRectF screen = PreviewPainter::screenRect(canvas);
        EXPECT_NEAR(screen.width() / screen.height(), 16.0 / 9.0, 1e-9);
        EXPECT_TRUE(QRectF(QPointF(0, 0), canvas).contains(screen));
    }
}

const QSize canvas(800, 540);

TunerStatus statusWith(const CGRect& portraitFrame) {
    TunerStatus status{};
    status.on = 1;
    status.portraitFrame = portraitFrame;
    status.landscapeFrame = {0, 0, 480, 320};
    return status;
}

bool isPicture(QRgb pixel) {
    return qBlue(pixel) > 120;
}

bool isDarkScreen(QRgb pixel) {
    return qRed(pixel) < 20 && qGreen(pixel) < 20 && qBlue(pixel) < 20;
}

TEST(PreviewPainter, ThePictureLiesWhereTheFrameSays) {
    const CGRect frame{60, 40, 200, 300};
    const QImage image = test::renderPreview(canvas, statusWith(frame), false);
    const QRectF screen = PreviewPainter::screenRect(QSizeF(canvas));
    const QRectF picture = PreviewPainter::pictureRect(screen, frame, false);
    // Inside, near each corner, and just outside each edge.
    for (const QPointF inside :
         {picture.topLeft() + QPointF(4, 12), picture.topRight() + QPointF(-4, 12),
          picture.bottomLeft() + QPointF(4, -4), picture.bottomRight() + QPointF(-4, -4)}) {
        EXPECT_TRUE(isPicture(image.pixel(inside.toPoint()))) << inside.x() << "," << inside.y();
    }
    const QPointF centre = picture.center();
    for (const QPointF outside :
         {QPointF(picture.left() - 6, centre.y()), QPointF(picture.right() + 6, centre.y()),
          QPointF(centre.x(), picture.top() - 6), QPointF(centre.x(), picture.bottom() + 6)}) {
        EXPECT_TRUE(isDarkScreen(image.pixel(outside.toPoint())))
            << outside.x() << "," << outside.y();
    }
}

TEST(PreviewPainter, OffLeavesTheScreenDark) {
    TunerStatus status = statusWith({0, 0, 320, 480});
    status.on = 0;
    const QImage image = test::renderPreview(canvas, status, false);
    const QRect screen =
        PreviewPainter::screenRect(QSizeF(canvas)).toAlignedRect().adjusted(2, 2, -2, -2);
    for (int y = screen.top(); y < screen.bottom(); y += 7) {
        for (int x = screen.left(); x < screen.right(); x += 7) {
            ASSERT_TRUE(isDarkScreen(image.pixel(x, y))) << x << "," << y;
        }
    }
}

// Share of the picture's pixels whose colours differ clearly from the other image's pixel at
// the same place, or at the place mirrored about the picture's vertical centre line.
double differingShare(const QImage& a, const QImage& b, const QRectF& picture, bool mirrored) {
    const QRect inner = picture.toAlignedRect().adjusted(3, 3, -3, -3);
    int differing = 0;
    int total = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        for (int x = inner.left(); x <= inner.right(); ++x) {
            const int bx =
                mirrored ? static_cast<int>(std::floor(2 * picture.center().x() - x - 0.5)) : x;
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(bx, y);
            const int difference = std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                                   std::abs(qBlue(p) - qBlue(q));
            differing += difference > 90;
            ++total;
        }
    }
    return static_cast<double>(differing) / total;
}

TEST(PreviewPainter, FlipMirrorsThePictureHorizontally) {
    const CGRect frame{20, 30, 240, 360};
    TunerStatus status = statusWith(frame);
    const QImage straight = test::renderPreview(canvas, status, false);
    status.flip = 1;
    const QImage flipped = test::renderPreview(canvas, status, false);
    const QRectF picture =
        PreviewPainter::pictureRect(PreviewPainter::screenRect(QSizeF(canvas)), frame, false);
    // The drawing is lopsided enough that a flip shows...
    EXPECT_GT(differingShare(straight, flipped, picture, false), 0.03);
    // ...and the flipped one is its mirror image, up to the edges of antialiased shapes.
    EXPECT_LT(differingShare(straight, flipped, picture, true), 0.01);
}

struct OddFrame {
    const char* name;
    CGRect frame;
    bool covers;  // true: the picture fills the screen; false: the screen stays dark
};

void PrintTo(const OddFrame& f, std::ostream* os) {
    *os << f.name;
}

constexpr float inf = std::numeric_limits<float>::infinity();
constexpr float nan = std::numeric_limits<float>::quiet_NaN();
constexpr float huge = std::numeric_limits<float>::max();
constexpr float tiny = std::numeric_limits<float>::denorm_min();

// Frames that gestures or peers can make: each paints in bounded time, and what shows is plain.
const OddFrame oddFrames[] = {
    {"Thin", {0, 0, 320, 1e-7f}, false},
    {"ThinAndLong", {0, 0, 1e-4f, 1e6f}, false},
    {"Subnormal", {0, 0, tiny, tiny}, false},
    {"InfiniteWidth", {0, 0, inf, 480}, false},
    {"NaNHeight", {0, 0, 320, nan}, false},
    {"NaNOrigin", {nan, 0, 320, 480}, false},
    {"Negative", {0, 0, -320, 480}, false},
    {"Empty", {0, 0, 0, 0}, false},
    {"HugeAroundTheScreen", {-huge / 4, -huge / 4, huge / 2, huge / 2}, true},
    {"HugeAndThin", {-1e30f, 0, 2e30f, 1e-30f}, false},
    {"FarAway", {huge / 2, huge / 2, 320, 480}, false},
};

class PaintsOddFrame : public testing::TestWithParam<OddFrame> {};

TEST_P(PaintsOddFrame, Plainly) {
    const QImage image = test::renderPreview(canvas, statusWith(GetParam().frame), false);
    const QRect screen =
        PreviewPainter::screenRect(QSizeF(canvas)).toAlignedRect().adjusted(4, 4, -4, -4);
    // The middle of the screen and a point near each corner.
    for (const QPoint p : {screen.center(), screen.topLeft() + QPoint(2, 30),
                           screen.bottomRight() - QPoint(2, 30)}) {
        const QRgb pixel = image.pixel(p);
        EXPECT_TRUE(GetParam().covers ? isPicture(pixel) : isDarkScreen(pixel))
            << p.x() << "," << p.y();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PaintsOddFrame, testing::ValuesIn(oddFrames),
                         [](const auto& test) { return std::string(test.param.name); });

}  // namespace
}  // namespace kavex2
