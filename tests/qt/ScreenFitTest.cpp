// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The panel and its calibration view on small and scaled screens: every control whole on the
// screen, none over another, every text whole, and Ctrl+R reaching both shapes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "platform/Geometry.h"
#include "qt/QtPanel.h"
#include "qt/ScreenFit.h"
#include "qt/SizeViewWidget.h"
#include "qt/TextFit.h"
#include "qt/TitleButton.h"
#include "qt/Translations.h"
#include "tests/support/Loopback.h"
#include "ui_KavexTuner.h"

namespace kavex::qt {
namespace {

// Set in the process that walks one screen at one scale; the scale itself is Qt's to read.
constexpr char OneScreen[] = "KAVEX_SCREEN_FIT_CASE";

struct Screen {
    int width, height;  // device pixels
};

// From the smallest screen the panel is made for to a large desktop.
const Screen Screens[] = {{320, 240}, {480, 320},  {640, 480},  {800, 480},
                          {800, 600}, {1024, 768}, {1280, 800}, {1920, 1080}};
// Kept as text because each goes unchanged into the child's environment and its case name; only
// the size check turns it into a number.
const char* const Scales[] = {"1", "1.5", "2"};
const char* const Locales[] = {"C", "de_DE"};

// A frame whose text is about as long as one gets.
constexpr CGRect LongFrame{-34.914062f, 42.910446f, -361.914062f, 480.910446f};

// The expected sizes imply an allowance of 16 by 40 for the window's frame: 480x320 leaves
// 464x280. A wanted size is first cut to what is left, then kept in its shape, and the minimum is
// applied last.
TEST(ScreenFit, FittedSizeKeepsTheWantedShapeAndTheMinimum) {
    EXPECT_EQ(fittedSize({320, 480}, {100, 100}, QRect(0, 0, 1920, 1080)), QSize(320, 480));
    // Only the height is cut here. 320 is still narrower than what remains, so the width stays as
    // wanted.
    EXPECT_EQ(fittedSize({320, 480}, {100, 100}, QRect(0, 0, 640, 400)),
              QSize(320, 400 - DecorationAllowance.height()));
    // 480x320 leaves 464x280: portrait is narrower than high, landscape as wanted.
    EXPECT_EQ(fittedSize({320, 480}, {100, 100}, QRect(0, 0, 480, 320)), QSize(279, 280));
    EXPECT_EQ(fittedSize({480, 320}, {100, 100}, QRect(0, 0, 480, 320)), QSize(464, 280));
    // 304x440 is left, so the width drops to 304. The wanted height of 320 would then make it
    // portrait, so it comes down to 304 as well: a square still counts as landscape.
    EXPECT_EQ(fittedSize({480, 320}, {100, 100}, QRect(0, 0, 320, 480)), QSize(304, 304));
    // 160 of the height is left, which narrows the width to 159 to stay portrait. The minimum then
    // raises the height to 300 and leaves the width alone.
    EXPECT_EQ(fittedSize({320, 480}, {100, 300}, QRect(0, 0, 640, 200)), QSize(159, 300))
        << "never below the window's minimum";
}

// Used in failure messages; widgets without an object name are reported by their class.
std::string name(const QWidget* widget) {
    return widget->objectName().isEmpty() ? widget->metaObject()->className()
                                          : widget->objectName().toStdString();
}

// Global coordinates, so that controls with different parents can be compared with each other, the
// window and the screen.
QRect onScreen(const QWidget* widget) {
    return {widget->mapToGlobal(QPoint(0, 0)), widget->size()};
}

// The text's room inside the control, as the style draws it.
QSize textRoom(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.rect = button->rect();
        // The style's contents rectangle leaves out the button's border and padding, which text
        // must not run into.
        QSize room =
            button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button).size();
        // A title button keeps part of this width for its mark, so the text has that much less.
        if (qobject_cast<const TitleButton*>(button) != nullptr) {
            room.rwidth() -= TitleButton::markWidth(QFontMetrics(button->font()));
        }
        return room;
    }
    // What is not a push button is taken to be a label without a check. panelControls() collects
    // only these two kinds, and a new kind would need its own branch here and in textOf().
    return static_cast<const QLabel*>(widget)->contentsRect().size();
}

QString textOf(const QWidget* widget) {
    if (const auto* button = qobject_cast<const QPushButton*>(widget)) {
        return button->text();
    }
    return static_cast<const QLabel*>(widget)->text();
}

// The whole text lies in its control's room: on one line, or wrapped where the label wraps.
void expectWholeText(const QWidget* widget) {
    const auto* label = qobject_cast<const QLabel*>(widget);
    const bool wrap = label != nullptr && label->wordWrap();
    const QSize room = textRoom(widget);
    const QFontMetrics metrics(widget->font());
    // 1 << 20 pixels stands for no limit. A wrapping label is measured at its real width, so the
    // height grows with its lines and a width above the room means that a single word does not
    // fit. Other text is measured on one line.
    const QRect needed = metrics.boundingRect(QRect(0, 0, wrap ? room.width() : 1 << 20, 1 << 20),
                                              wrap ? Qt::TextWordWrap : 0, textOf(widget));
    EXPECT_LE(needed.width(), room.width())
        << name(widget) << " \"" << textOf(widget).toStdString() << "\"";
    EXPECT_LE(needed.height(), room.height()) << name(widget);
    // Stops text from passing by being shrunk too far. QFontInfo gives the size of the font really
    // in use, which can differ from the one asked for.
    EXPECT_GE(QFontInfo(widget->font()).pixelSize(), SmallestTextPixels) << name(widget);
}

// Every control whole on the screen and in the window, none over another, every text whole.
void expectFits(const std::vector<QWidget*>& controls, const QRect& screen, const QWidget* window) {
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const QRect place = onScreen(controls[i]);
        EXPECT_TRUE(screen.contains(place))
            << name(controls[i]) << " at " << place.x() << "," << place.y() << " " << place.width()
            << "x" << place.height();
        EXPECT_TRUE(onScreen(window).contains(place)) << name(controls[i]);
        // Starting at i + 1 compares each pair once and keeps a control from being compared with
        // itself.
        for (std::size_t j = i + 1; j < controls.size(); ++j) {
            EXPECT_FALSE(place.intersects(onScreen(controls[j])))
                << name(controls[i]) << " and " << name(controls[j]);
        }
        expectWholeText(controls[i]);
    }
}

std::vector<QWidget*> panelControls(QtPanel& panel) {
    std::vector<QWidget*> controls;
    for (QWidget* widget : panel.ui().mainView->findChildren<QWidget*>()) {
        // Hidden controls are left out, which is why walkOneScreen() shows the optional ones
        // first. Widgets that belong to another window are left out as well.
        if (widget->isVisible() && widget->window() == panel.window() &&
            (qobject_cast<QPushButton*>(widget) != nullptr ||
             qobject_cast<QLabel*>(widget) != nullptr)) {
            controls.push_back(widget);
        }
    }
    return controls;
}

// Runs in the child process. For each language it builds a panel, fills in its longest texts and
// checks portrait, then landscape. Each shape is checked with the mode text, with the full frame
// text and with the calibration view open.
void walkOneScreen(const QString& caseName) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    // Logical pixels: Qt has already applied the scale, and widget sizes use the same unit.
    const QRect area = screen->availableGeometry();
    SCOPED_TRACE(caseName.toStdString() + ", logical " + std::to_string(area.width()) + "x" +
                 std::to_string(area.height()));
    for (const char* locale : Locales) {
        SCOPED_TRACE(locale);
        // Installed before the panel is built, so its texts are made in this language, and
        // destroyed after it because it is declared first.
        const Translations translations{QLocale(QString::fromLatin1(locale))};
        const test::ClosedPort nobody;
        QtPanel panel(nobody.port());
        panel.controller().defaults = &panel.platform().standardUserDefaults();
        panel.launch();
        QWidget* window = panel.window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
        QApplication::setActiveWindow(window);
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
        // Controls that come and go keep their place: shown here, they are measured too.
        panel.ui().bDonate->show();
        panel.controller().reachabilityLine->setText("Kavex2 service not reachable");
        panel.controller().reachabilityLine->setHidden(false);
        // Both shapes get the long frame, so the readout is at its fullest whichever one is
        // current.
        panel.controller().link.status.portraitFrame = LongFrame;
        panel.controller().link.status.landscapeFrame = LongFrame;

        // Portrait must come first. The panel starts in it, and the single Ctrl+R of the second
        // pass turns it to landscape.
        for (const bool landscape : {false, true}) {
            SCOPED_TRACE(landscape ? "landscape" : "portrait");
            if (landscape) {
                QTest::keyClick(window, Qt::Key_R, Qt::ControlModifier);
            }
            // Equal sides count as landscape, the same rule fittedSize() follows when it gives
            // 304x304.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] { return (window->width() >= window->height()) == landscape; }, 2000))
                << "Ctrl+R gives " << window->width() << "x" << window->height();
            EXPECT_EQ(panel.controller().offset, landscape ? 4 : 0);
            EXPECT_EQ(
                panel.ui().modeLabel->text(),
                QCoreApplication::translate("KavexTuner", landscape ? "Landscape mode parameters"
                                                                    : "Portrait mode parameters"));
            EXPECT_TRUE(area.contains(window->frameGeometry()))
                << window->frameGeometry().width() << "x" << window->frameGeometry().height();
            expectFits(panelControls(panel), area, window);

            // The frame label in full.
            panel.controller().modeLabel->setText("Frame: " + rectText(LongFrame));
            expectFits(panelControls(panel), area, window);

            panel.controller().size();
            SizeViewWidget* view = panel.sizeViewWidget();
            ASSERT_TRUE(view->isVisible());
            // The calibration view must cover the main view exactly, with no strip of the panel
            // showing beside it.
            EXPECT_EQ(onScreen(view), onScreen(panel.ui().mainView));
            const QRectF circle = view->circleBounds();
            EXPECT_TRUE(QRectF(view->rect()).contains(circle));
            std::vector<QWidget*> calibration = {panel.sizeViewWidget()->instructions(),
                                                 panel.sizeViewWidget()->readout(),
                                                 panel.ui().bDone};
            for (QWidget* control : calibration) {
                EXPECT_FALSE(circle.intersects(QRectF(control->geometry()))) << name(control);
            }
            EXPECT_EQ(panel.sizeViewWidget()->readout()->text().toStdString(), rectText(LongFrame));
            expectFits(calibration, area, window);
            // Back to the panel, so that the next pass presses Ctrl+R there and measures its
            // controls again.
            panel.controller().done();
        }
    }
}

// Where the view is too small for the circle, it shows its points smaller: a finger on the
// circle's centre is still at (160, 150), and its travel counts in points.
TEST(ScreenFit, ASmallCalibrationViewTakesTouchesInPoints) {
    const test::ClosedPort nobody;
    QtPanel panel(nobody.port());
    // Small enough that the view cannot show the circle at full size, which the scale check below
    // confirms.
    panel.window()->resize(190, 200);
    panel.window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel.window()));
    panel.controller().size();
    SizeViewWidget* view = panel.sizeViewWidget();
    ASSERT_TRUE(view->isVisible());
    const qreal scale = view->scale();
    EXPECT_LT(scale, 1.0);
    EXPECT_TRUE(QRectF(view->rect()).contains(view->circleBounds()));
    // Rounding to whole pixels can move the touch by half a pixel, or 0.5 / scale points; the
    // tolerance of 1 / scale below covers that.
    const QPoint centre = view->circleBounds().center().toPoint();
    QPointingDevice* finger = QTest::createTouchDevice();
    QTest::touchEvent(view, finger).press(0, centre, view);
    // A copy, since the move below changes the controller's lastPoint.
    const CGPoint at = panel.controller().lastPoint;
    EXPECT_NEAR(at.x, 160, 1 / scale);
    EXPECT_NEAR(at.y, 150, 1 / scale);
    QTest::touchEvent(view, finger).move(0, centre + QPoint(20, 0), view);
    // At a scale of 0.5, 20 pixels would count as 40 points. The tolerance can be this tight
    // because both touches carry the same rounding, which cancels out in the difference.
    EXPECT_NEAR(panel.controller().lastPoint.x - at.x, 20 / scale, 0.01);
    QTest::touchEvent(view, finger).release(0, centre + QPoint(20, 0), view);
    panel.controller().done();
}

TEST(ScreenFitOnOneScreen, EveryControlAndTextIsWholeInBothShapesAndLanguages) {
    const QString caseName = qEnvironmentVariable(OneScreen);
    // In an ordinary run the variable is unset and the test is skipped. Only a child started by
    // the test below goes on to the walk.
    if (caseName.isEmpty()) {
        GTEST_SKIP() << "run by ScreenFit.EveryControlAndTextIsWholeOnEveryScreenAndScale";
    }
    walkOneScreen(caseName);
}

// Qt takes the scale factor once per process: each screen and scale is a process of its own.
TEST(ScreenFit, EveryControlAndTextIsWholeOnEveryScreenAndScale) {
    QTemporaryDir dir;
    int walked = 0;
    for (const Screen& screen : Screens) {
        for (const char* scale : Scales) {
            const double factor = QString::fromLatin1(scale).toDouble();
            // 640x480 at 2 is 320x240 and just passes, while 480x320 at 1.5 is only 213 high and
            // is left out.
            if (screen.width / factor < 320 || screen.height / factor < 240) {
                continue;  // smaller than the panel is made for
            }
            const QString caseName =
                QStringLiteral("%1x%2 at %3").arg(screen.width).arg(screen.height).arg(scale);
            SCOPED_TRACE(caseName.toStdString());
            // Numbered by the count of finished walks, so each child gets a file of its own.
            const QString config = dir.filePath(QStringLiteral("screen%1.json").arg(walked));
            QFile file(config);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(QStringLiteral("{\"screens\": [{\"name\": \"screen\", \"width\": %1, "
                                      "\"height\": %2}]}")
                           .arg(screen.width)
                           .arg(screen.height)
                           .toUtf8());
            // Closing writes out what is buffered; the child must find the whole file when it
            // starts.
            file.close();
            QProcess walk;
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(QStringLiteral("QT_QPA_PLATFORM"),
                               QStringLiteral("offscreen:configfile=") + config);
            environment.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(scale));
            // The variable makes the otherwise skipped test run. The filter below picks only that
            // suite, so a child does not start children of its own.
            environment.insert(QString::fromLatin1(OneScreen), caseName);
            walk.setProcessEnvironment(environment);
            // Joins both output streams, so the message on failure holds everything the child
            // printed.
            walk.setProcessChannelMode(QProcess::MergedChannels);
            walk.start(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_filter=ScreenFitOnOneScreen.*"),
                        QStringLiteral("--gtest_brief=1")});
            ASSERT_TRUE(walk.waitForFinished(60000));
            // A crash is told apart here from failed checks, which end normally with a nonzero
            // exit code.
            EXPECT_EQ(walk.exitStatus(), QProcess::NormalExit);
            EXPECT_EQ(walk.exitCode(), 0) << walk.readAll().toStdString();
            ++walked;
        }
    }
    // The tables give 20 walks: one each for the two smallest screens and three for each of the
    // other six. The floor catches a skip rule that leaves out too much and would let the test
    // pass with little measured.
    EXPECT_GE(walked, 18);
}

}  // namespace
}  // namespace kavex::qt
