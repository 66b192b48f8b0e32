// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/QtPlatform.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDBusMessage>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QSysInfo>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

#include "BuildSettings.h"
#include "platform/AddressSchemes.h"
#include "qt/AlertFit.h"
#include "qt/FlipTransition.h"
#include "qt/LogCategories.h"
#include "qt/QtViews.h"
#include "qt/SystemOpener.h"
#include "qt/TextFetch.h"
#include "qt/Translations.h"
#include "qtcommon/SessionBus.h"
#include "service/Notifications.h"

namespace kavex::qt {

namespace {

// Says once when a window's first expose has been painted.
class FirstFrameWatch : public QObject {
    Q_OBJECT
public:
    FirstFrameWatch(QWindow* window, QObject* parent) : QObject(parent), window_(window) {
        window->installEventFilter(this);
    }

signals:
    void painted();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::Expose && window_->isExposed()) {
            window_->removeEventFilter(this);
            // After this expose has been painted.
            QTimer::singleShot(0, this, &FirstFrameWatch::painted);
        }
        return false;
    }

private:
    QPointer<QWindow> window_;
};

}  // namespace

std::string environmentName(BuildSetting setting) {
    const std::string_view words = name(setting);
    std::string variable = "KAVEX_";
    for (std::size_t i = 0; i < words.size(); ++i) {
        const char c = words[i];
        if (i > 0 && c >= 'A' && c <= 'Z') {
            variable += '_';
        }
        variable += static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    }
    return variable;
}

QtPlatform::QtPlatform() : context_(std::make_unique<QObject>()) {}

QtPlatform::~QtPlatform() {
    shutDown();
}

void QtPlatform::shutDown() {
    // Work that never started stays unstarted.
    waiting_.clear();
    afterFirstFrame_.clear();
    firstFrameDue_ = false;
    // A download still running is told to stop and waited for before the controller goes.
    for (const std::unique_ptr<QThread>& thread : threads_) {
        thread->requestInterruption();
        thread->wait();
    }
    threads_.clear();
    context_ = std::make_unique<QObject>();
}

bool QtPlatform::backgroundWorkPending() const {
    return std::any_of(
        threads_.begin(), threads_.end(),
        [](const std::unique_ptr<QThread>& thread) { return !thread->isFinished(); });
}

void QtPlatform::log(const std::string& line) {
    qCInfo(tunerLog, "%s", line.c_str());
}

void QtPlatform::makeKeyAndVisible(View* window) {
    if (auto* view = dynamic_cast<QtView*>(window); view != nullptr && view->widget()) {
        QWidget* widget = view->widget();
        const bool firstShow = !widget->isVisible();
        widget->show();
        widget->activateWindow();
        if (firstShow && widget->windowHandle() != nullptr && !firstFrameDue_) {
            firstFrameDue_ = true;
            auto* watch = new FirstFrameWatch(widget->windowHandle(), context_.get());
            // Painted, or not within the bound (a window that never shows here).
            const auto startWaiting = [this, watch] {
                watch->deleteLater();
                // From the next turn of the event loop: a quit that came with the first frame
                // ends the loop first, and the work never starts.
                QTimer::singleShot(0, context_.get(), [this] {
                    firstFrameDue_ = false;
                    for (QThread* thread : std::exchange(waiting_, {})) {
                        thread->start();
                    }
                    runAfterFirstFrame();
                });
            };
            QObject::connect(watch, &FirstFrameWatch::painted, watch, startWaiting);
            QTimer::singleShot(firstFrameBoundMs, watch, startWaiting);
        }
    }
}

void QtPlatform::afterFirstFrame(std::function<void()> fn) {
    if (firstFramePassed_) {
        fn();
        return;
    }
    afterFirstFrame_.push_back(std::move(fn));
    // A window that is never shown must not hold the work back for good.
    QTimer::singleShot(firstFrameBoundMs, context_.get(), [this] { runAfterFirstFrame(); });
}

void QtPlatform::runAfterFirstFrame() {
    firstFramePassed_ = true;
    for (std::function<void()>& fn : std::exchange(afterFirstFrame_, {})) {
        fn();
    }
}

Settings& QtPlatform::standardUserDefaults() {
    if (!settings_) {
        settings_ = std::make_unique<QtSettings>();
    }
    return *settings_;
}

void QtPlatform::after(double seconds, std::function<void()> fn) {
    QTimer::singleShot(static_cast<int>(seconds * 1000.0 + 0.5), Qt::PreciseTimer, context_.get(),
                       std::move(fn));
}

void QtPlatform::inBackground(std::function<void()> fn) {
    // The thread object stays until the platform shuts down (a launch starts one download at
    // most): deleting it on `finished` would have the ending thread post to the main thread's
    // queue, behind every call it handed over.
    QThread* thread = threads_.emplace_back(QThread::create(std::move(fn))).get();
    // A download still running when the panel quits is told to stop and waited for, so that it
    // never outlives the controller it reports to.
    QObject::connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, thread,
                     [thread] {
                         thread->requestInterruption();
                         thread->wait();
                     });
    // A download loads the network stack: it would compete with the first paint for the loader,
    // the processor and memory, and nobody can see its result before that frame anyway.
    if (firstFrameDue_) {
        waiting_.push_back(thread);
    } else {
        thread->start();
    }
}

void QtPlatform::onMainThread(std::function<void()> fn) {
    QMetaObject::invokeMethod(context_.get(), std::move(fn), Qt::QueuedConnection);
}

void QtPlatform::showAlert(const AlertSpec& alert, AlertDelegate* delegate) {
    const auto shown = [&alert](const std::string& text) {
        return alert.ownTexts ? ownText(text) : QString::fromStdString(text);
    };
    auto* box = new QMessageBox(alertParent_);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // The texts come from a file and may be of any length: the alert fits the screen, and its
    // buttons show. A text too long for it is cut with an ellipsis, so that laying it out
    // costs no more than a screenful.
    QScreen* screen = alertParent_ != nullptr && alertParent_->screen() != nullptr
                          ? alertParent_->screen()
                          : QGuiApplication::primaryScreen();
    const QRect available = screen != nullptr ? screen->availableGeometry() : QRect(0, 0, 640, 480);
    const int width = textWidth(available);
    const QFontMetrics metrics(box->font());
    const auto line = [&](const std::string& text) { return oneLine(shown(text), metrics, width); };
    box->setWindowTitle(line(alert.title));
    box->setText(line(alert.title));
    box->setInformativeText(cutToFit(shown(alert.message), metrics, width, messageRoom(available)));
    // The texts come from the reminder file: shown as they are, never as markup or links.
    box->setTextFormat(Qt::PlainText);
    if (auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"))) {
        informative->setTextFormat(Qt::PlainText);
        informative->setOpenExternalLinks(false);
    }
    box->setObjectName(QStringLiteral("alert"));
    std::vector<QAbstractButton*> buttons;
    QPushButton* cancel = box->addButton(
        line(alert.cancelButtonTitle),
        alert.otherButtonTitles.empty() ? QMessageBox::AcceptRole : QMessageBox::RejectRole);
    buttons.push_back(cancel);
    for (const std::string& title : alert.otherButtonTitles) {
        buttons.push_back(box->addButton(line(title), QMessageBox::AcceptRole));
    }
    // Enter and Escape both give the cancel button: only a deliberate tap takes the others.
    box->setDefaultButton(cancel);
    box->setEscapeButton(cancel);
    if (delegate != nullptr) {
        QObject::connect(box, &QMessageBox::buttonClicked, box,
                         [delegate, buttons](QAbstractButton* clicked) {
                             for (std::size_t i = 0; i < buttons.size(); ++i) {
                                 if (buttons[i] == clicked) {
                                     delegate->clickedButtonAtIndex(static_cast<int>(i));
                                 }
                             }
                         });
    }
    // Shown without a nested event loop, so timers and the service keep running meanwhile.
    box->setWindowModality(Qt::WindowModal);
    box->open();
}

void QtPlatform::openAddress(const std::string& address) {
    const QUrl url = QUrl::fromEncoded(QByteArray::fromStdString(address), QUrl::StrictMode);
    if (!url.isValid() || !schemeAllows(url.scheme().toStdString(), SchemeUse::Open)) {
        return;
    }
    handOff(address);
}

void QtPlatform::handOff(const std::string& address) {
    openWithSystem(address);
}

void QtPlatform::setIconBadge(int number) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QStringLiteral("/com/kavex/tuner"), QStringLiteral("com.canonical.Unity.LauncherEntry"),
        QStringLiteral("Update"));
    QVariantMap properties;
    properties.insert(QStringLiteral("count"), static_cast<qint64>(number));
    properties.insert(QStringLiteral("count-visible"), number != 0);
    signal << QStringLiteral("application://%1.desktop").arg(QLatin1String(build::ApplicationId))
           << properties;
    // The badge is cleared as the panel ends: worth waiting a moment for a bus still connecting.
    qtcommon::SessionBus::sendBeforeExit(signal);
}

std::string QtPlatform::deviceIdentifier() {
    const QByteArray id = QSysInfo::machineUniqueId();
    return QCryptographicHash::hash(id, QCryptographicHash::Sha1).toHex().toStdString();
}

void QtPlatform::exit(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(status);
}

void QtPlatform::postNotification(const std::string& name) {
    QDBusMessage signal = QDBusMessage::createSignal(
        QLatin1String(NotifyPath), QLatin1String(NotifyInterface), QLatin1String(NotifyMember));
    signal << QString::fromStdString(name);
    qtcommon::SessionBus::send(signal);
}

std::optional<std::string> QtPlatform::fetchText(const std::string& address) {
    return kavex::qt::fetchText(address);
}

void QtPlatform::animate(View* view, Transition transition, double seconds,
                         const std::function<void()>& changes) {
    flipTransition(view, transition, seconds, changes);
}

std::string QtPlatform::buildSetting(BuildSetting setting) {
    if (const char* value = std::getenv(environmentName(setting).c_str())) {
        return value;
    }
    switch (setting) {
        case BuildSetting::InfoSiteBase:
            return build::InfoSiteBase;
        case BuildSetting::PaymentPageBase:
            return build::PaymentPageBase;
        case BuildSetting::DonationAccount:
            return build::DonationAccount;
        case BuildSetting::BannedDeviceIdentifier:
            return build::BannedDeviceIdentifier;
    }
    return {};
}

}  // namespace kavex::qt

#include "QtPlatform.moc"
