// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// A label set at touch rate: its text is there at once for the program and a screen reader, it
// is repainted at most once per display frame, and the last text of a burst is the one painted.
#include <gtest/gtest.h>

#include <QAccessible>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <QWidget>
#include <string>
#include <vector>

#include "qt/QtViews.h"
#include "tests/support/PaintRecorder.h"

namespace kavex::qt {
namespace {

TEST(QtLabelPacing, EveryTextAtOnceRepaintsByFrameLastTextPainted) {
    QWidget window;
    auto* widget = new QLabel(&window);
    widget->setGeometry(0, 0, 200, 30);
    window.resize(200, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // Whatever paint is due happens now, before the count starts.
    window.repaint();
    test::PaintRecorder recorder;
    widget->installEventFilter(&recorder);
    QtLabel label(widget);

    // 240 texts a second for a fifth of a second, the pace of a gesture's commits.
    constexpr int texts = 48;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < texts; ++i) {
        const std::string text = "Frame: " + std::to_string(i);
        label.setText(text);
        EXPECT_EQ(label.text(), text);
        QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(widget);
        ASSERT_NE(reader, nullptr);
        EXPECT_EQ(reader->text(QAccessible::Name).toStdString(), text);
        QTest::qWait(4);
    }
    const qint64 burst = clock.elapsed();
    const std::string last = "Frame: " + std::to_string(texts - 1);
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return !recorder.painted.empty() &&
                   recorder.painted.back().second.toStdString() == last;
        },
        3000));

    const std::size_t frames = test::displayFrames(*widget, burst);
    EXPECT_LE(recorder.painted.size(), frames + 2) << "over " << burst << " ms";
    ASSERT_FALSE(recorder.painted.empty());
    EXPECT_EQ(recorder.painted.back().second.toStdString(), "Frame: " + std::to_string(texts - 1));
}

}  // namespace
}  // namespace kavex::qt
