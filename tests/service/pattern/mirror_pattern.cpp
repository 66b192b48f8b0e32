// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// A full-screen window with a picture that shows which way up and which way round it is: red on
// the left, blue on the right, a green band across the top of the red. With "animate", a white
// bar also sweeps across at 30 frames a second, so that every frame is new. With "lines", one-pixel
// lines instead, black and white in turn: across the left half, down the right half.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

class Pattern : public QWidget {
public:
    Pattern(bool animate, bool lines) : lines_(lines) {
        setWindowFlag(Qt::FramelessWindowHint);
        setAttribute(Qt::WA_OpaquePaintEvent);
        if (animate) {
            connect(&timer_, &QTimer::timeout, this, [this] {
                ++step_;
                update();
            });
            timer_.start(33);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        const int w = width();
        const int h = height();
        if (lines_) {
            painter.fillRect(0, 0, w, h, Qt::white);
            for (int y = 0; y < h; y += 2) {
                painter.fillRect(0, y, w / 2, 1, Qt::black);
            }
            for (int x = w / 2; x < w; x += 2) {
                painter.fillRect(x, 0, 1, h, Qt::black);
            }
        } else {
            paintColours(painter, w, h);
        }
        if (!shown_) {
            shown_ = true;
            QTimer::singleShot(0, [] {
                std::printf("shown\n");
                std::fflush(stdout);
            });
        }
    }

private:
    void paintColours(QPainter& painter, int w, int h) {
        painter.fillRect(0, 0, w / 2, h, QColor(255, 0, 0));
        painter.fillRect(w / 2, 0, w - w / 2, h, QColor(0, 0, 255));
        painter.fillRect(0, 0, w / 2, h / 4, QColor(0, 255, 0));
        if (timer_.isActive()) {
            painter.fillRect((step_ * 16) % w, h / 2, 16, h / 4, Qt::white);
        }
    }

    bool lines_;
    QTimer timer_;
    int step_ = 0;
    bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool animate = argc > 1 && std::strcmp(argv[1], "animate") == 0;
    const bool lines = argc > 1 && std::strcmp(argv[1], "lines") == 0;
    Pattern pattern(animate, lines);
    pattern.showFullScreen();
    return app.exec();
}
