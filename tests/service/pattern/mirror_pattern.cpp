// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// A full-screen window with a picture that shows which way up and which way round it is: red on
// the left, blue on the right, a green band across the top of the red. With "animate", a white
// bar also sweeps across at 30 frames a second, so that every frame is new.
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstring>

namespace {

class Pattern : public QWidget {
public:
    explicit Pattern(bool animate) {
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
        painter.fillRect(0, 0, w / 2, h, QColor(255, 0, 0));
        painter.fillRect(w / 2, 0, w - w / 2, h, QColor(0, 0, 255));
        painter.fillRect(0, 0, w / 2, h / 4, QColor(0, 255, 0));
        if (timer_.isActive()) {
            painter.fillRect((step_ * 16) % w, h / 2, 16, h / 4, Qt::white);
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
    QTimer timer_;
    int step_ = 0;
    bool shown_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    Pattern pattern(argc > 1 && std::strcmp(argv[1], "animate") == 0);
    pattern.showFullScreen();
    return app.exec();
}
