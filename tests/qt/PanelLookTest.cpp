// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The panel's look: both title colours read on every face of its buttons, and a title in force
// is marked for eyes that do not tell the colours apart.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>

#include "qt/QtPanel.h"
#include "tests/support/LoopbackService.h"
#include "ui_KavexTuner.h"

namespace kavex::qt {
namespace {

double linear(double channel) {
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    return 0.2126 * linear(c.redF()) + 0.7152 * linear(c.greenF()) + 0.0722 * linear(c.blueF());
}

// The contrast ratio of two opaque colours as WCAG 2 defines it, from 1 to 21.
double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

TEST(PanelLook, BothTitleColoursReadOnEveryFaceOfTheStyle) {
    const struct {
        QColor a, b;
        double ratio;
    } known[] = {{Qt::red, Qt::black, 5.25},
                 {Qt::white, Qt::black, 21.0},
                 {Qt::red, QColor(0x33, 0x35, 0x3d), 3.06}};
    for (const auto& k : known) {
        EXPECT_NEAR(contrastRatio(k.a, k.b), k.ratio, 0.01);
    }

    test::LoopbackService peer{TunerStatus::initial()};
    QtPanel panel{peer.port()};
    panel.window()->resize(320, 480);
    panel.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.window()));
    QApplication::setActiveWindow(panel.window());
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel.window()));
    for (QPushButton* button : panel.ui().mainView->findChildren<QPushButton*>()) {
        if (!button->isVisible()) {
            continue;
        }
        for (const int look : {0, 1, 2}) {
            const bool down = look == 1;
            SCOPED_TRACE((button->objectName() + (look == 1   ? " pressed"
                                                  : look == 2 ? " focused"
                                                              : ""))
                             .toStdString());
            if (look == 2) {
                button->setFocus(Qt::TabFocusReason);
            }
            button->setDown(down);
            // The face between the border and the title.
            const QImage image = button->grab().toImage();
            button->setDown(false);
            // Above and below the title: a face may be shaded from top to bottom.
            for (const int y : {4, image.height() - 5}) {
                const QColor face = image.pixelColor(image.width() / 2, y);
                EXPECT_GE(contrastRatio(QColor(0, 255, 0), face), 4.5)
                    << face.name().toStdString() << " at " << y;
                EXPECT_GE(contrastRatio(QColor(255, 0, 0), face), 4.5)
                    << face.name().toStdString() << " at " << y;
            }
        }
    }
}

// Green titles carry a mark a red one lacks, seen without colour.
TEST(PanelLook, TitleInForceIsMarkedInGrey) {
    test::LoopbackService peer{TunerStatus::initial()};
    QtPanel panel{peer.port()};
    panel.window()->resize(320, 480);
    panel.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.window()));
    QtButton* on = panel.commandButton(10);
    // Light pixels in greyscale between the border and the start of the title.
    auto markPixels = [&] {
        QPushButton* w = on->widget();
        const QImage grey = w->grab().toImage().convertToFormat(QImage::Format_Grayscale8);
        const int titleLeft = (w->width() - w->fontMetrics().horizontalAdvance(w->text())) / 2;
        int count = 0;
        for (int y = 3; y < grey.height() - 3; ++y) {
            for (int x = 3; x < titleLeft - 1; ++x) {
                count += qGray(grey.pixel(x, y)) > 60 ? 1 : 0;
            }
        }
        return count;
    };
    on->setTitleColor(Color::redColor());
    const int red = markPixels();
    on->setTitleColor(Color::greenColor());
    EXPECT_EQ(red, 0);
    EXPECT_GT(markPixels(), 10);
}

}  // namespace
}  // namespace kavex::qt
