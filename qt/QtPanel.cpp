// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/QtPanel.h"

#include <QGuiApplication>
#include <QInputDevice>
#include <QResizeEvent>
#include <QScreen>

#include "qt/Accessibility.h"
#include "qt/KeyRepeat.h"
#include "qt/KeyboardControl.h"
#include "qt/PanelLook.h"
#include "qt/ScreenFit.h"
#include "qt/SizeViewWidget.h"
#include "qt/TextFit.h"
#include "qtcommon/SessionBus.h"
#include "ui_KavexTuner.h"

namespace kavex::qt {

int orientationCode(Qt::ScreenOrientation orientation) {
    switch (orientation) {
        case Qt::PortraitOrientation:
            return 1;
        case Qt::InvertedPortraitOrientation:
            return 2;
        case Qt::LandscapeOrientation:
            return 3;
        case Qt::InvertedLandscapeOrientation:
            return 4;
        default:
            return 0;
    }
}

namespace {

bool hasTouchScreen() {
    for (const QInputDevice* device : QInputDevice::devices()) {
        if (device->type() == QInputDevice::DeviceType::TouchScreen) {
            return true;
        }
    }
    return false;
}

}  // namespace

QtPanel::QtPanel(std::uint16_t servicePort)
    : QtPanel(std::make_unique<QtPlatform>(), servicePort) {}

QtPanel::QtPanel(std::unique_ptr<QtPlatform> platform, std::uint16_t servicePort)
    : platform_(std::move(platform)),
      link_(servicePort),
      style_(std::make_unique<PanelStyle>()),
      window_(std::make_unique<QWidget>()),
      ui_(std::make_unique<Ui::KavexTuner>()) {
    // The bus connects off the main thread once the first frame is on the screen: long before
    // anyone can press, and without its thread and library competing with that frame.
    platform_->afterFirstFrame(
        [] { qtcommon::SessionBus::start(QStringLiteral("kavex-tuner-session")); });
    installAccessibleInterfaces();
    ui_->setupUi(window_.get());
    // The dark look belongs to the panel only; alerts keep the desktop's own.
    applyPanelLook(ui_->mainView, style_.get());
    layOutForAnyScreen();
    bind();
    window_->installEventFilter(this);
    ui_->mainView->installEventFilter(this);
    ui_->modeBox->installEventFilter(this);
    platform_->setAlertParent(window_.get());
    ui_->sizeView->addTexts(*ui_->bDone, *ui_->reachabilityLine);
    keyboard_ = new KeyboardControl(*this);
    // After the keyboard control: the application's filters run newest first.
    new KeyRepeat(this);
}

QtPanel::~QtPanel() {
    // The layout goes before the window, whose widgets still send events as they go: nothing
    // that reads the layout may watch them then. The keyboard control watches the whole
    // application, and would take the window's hiding for the user's.
    delete std::exchange(keyboard_, nullptr);
    for (QObject* watched :
         std::initializer_list<QObject*>{window_.get(), ui_->mainView, ui_->modeBox, ui_->modeLabel,
                                         ui_->versionLabel, ui_->reachabilityLine}) {
        watched->removeEventFilter(this);
    }
    platform_->shutDown();
}

void QtPanel::layOutForAnyScreen() {
    // Titles take a smaller font where their buttons are small, so the grid no longer sizes by
    // them: its columns share the width and its rows the height, each row down to a small
    // touch target, so that the panel fits a screen of 320 by 240.
    for (QPushButton* button : ui_->mainView->findChildren<QPushButton*>()) {
        if (button->parentWidget() != ui_->mainView) {
            continue;
        }
        QSizePolicy policy = button->sizePolicy();
        policy.setHorizontalPolicy(QSizePolicy::Ignored);
        policy.setVerticalPolicy(QSizePolicy::Ignored);
        button->setSizePolicy(policy);
        button->setMinimumHeight(SmallestRow);
        gridButtons_.push_back(button);
    }
    // Two lines for the mode label, so that a long frame wraps instead of being cut, and a text
    // that changes with every step of a drag never changes the grid.
    ui_->modeBox->setFixedHeight(2 * (QFontMetrics(ui_->modeLabel->font()).lineSpacing() + 1));
    for (QLabel* label : {ui_->modeLabel, ui_->versionLabel, ui_->reachabilityLine}) {
        label->installEventFilter(this);
    }
    QSizePolicy line = ui_->reachabilityLine->sizePolicy();
    line.setHorizontalPolicy(QSizePolicy::Ignored);
    ui_->reachabilityLine->setSizePolicy(line);
}

void QtPanel::fitGrid() {
    // A small window gives its buttons the room of the margins.
    const bool small = ui_->mainView->width() < 260 || ui_->mainView->height() < 260;
    const int margin = small ? 3 : 6;
    if (ui_->panelGrid->contentsMargins().left() != margin) {
        ui_->panelGrid->setContentsMargins(margin, margin, margin, margin);
        ui_->panelGrid->setSpacing(small ? 2 : 4);
        ui_->panelGrid->activate();
    }
    fitButtonTitles(gridButtons_);
}

void QtPanel::bind() {
    KavexTunerViewController& c = controller_;
    const auto pushButtons = ui_->mainView->findChildren<QPushButton*>();
    // Each tag read once: a property looked up by name costs a search of the class's properties.
    std::vector<std::pair<int, std::unique_ptr<QtButton>>> tagged;
    for (QPushButton* widget : pushButtons) {
        const QVariant tag = widget->property("tag");
        if (!tag.isValid()) {
            continue;
        }
        auto button = std::make_unique<QtButton>(widget);
        QtButton* raw = button.get();
        connect(raw, &QtButton::actionPressed, this, [&c, raw] { c.pressed(raw); });
        outlets_[widget->objectName()] = raw;
        tagged.emplace_back(tag.toInt(), std::move(button));
    }
    std::stable_sort(tagged.begin(), tagged.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& [tag, button] : tagged) {
        buttons_.push_back(std::move(button));
    }

    auto outlet = [this](const char* name) -> Button* {
        auto it = outlets_.find(QString::fromLatin1(name));
        return it == outlets_.end() ? nullptr : it->second;
    };
    c.bOff = outlet("bOff");
    c.bOn = outlet("bOn");
    c.bTrace = outlet("bTrace");
    c.bMirror = outlet("bMirror");
    c.bVideo = outlet("bVideo");
    c.bApp = outlet("bApp");
    c.bPhone = outlet("bPhone");
    c.bLocked = outlet("bLocked");
    c.bSplit = outlet("bSplit");
    c.bAuto = outlet("bAuto");
    c.bFlip = outlet("bFlip");

    // Controls that come and go keep their place, so that no other control moves under a finger.
    for (QWidget* comesAndGoes :
         {static_cast<QWidget*>(ui_->bDonate), static_cast<QWidget*>(ui_->reachabilityLine)}) {
        QSizePolicy policy = comesAndGoes->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        comesAndGoes->setSizePolicy(policy);
    }
    donateButton_ = std::make_unique<QtButton>(ui_->bDonate);
    c.bDonate = donateButton_.get();
    modeLabel_ = std::make_unique<QtLabel>(ui_->modeLabel);
    versionLabel_ = std::make_unique<QtLabel>(ui_->versionLabel);
    reachabilityLine_ = std::make_unique<QtLabel>(ui_->reachabilityLine);
    c.modeLabel = modeLabel_.get();
    c.versionLabel = versionLabel_.get();
    c.reachabilityLine = reachabilityLine_.get();

    windowView_ = std::make_unique<QtView>(window_.get());
    mainView_ = std::make_unique<QtView>(ui_->mainView);
    infoView_ = std::make_unique<QtView>(ui_->infoView);
    webView_ = std::make_unique<QtWebView>(ui_->infoView);
    webView_->setDelegate(&c);
    c.window = windowView_.get();
    c.mainView = mainView_.get();
    c.infoView = infoView_.get();
    c.webView = webView_.get();
    c.sizeView = &ui_->sizeView->view();
    ui_->sizeView->sizeView().owner = &c;

    connect(ui_->bDonate, &QPushButton::clicked, this, [&c] { c.donate(); });
    connect(ui_->bInfo, &QPushButton::clicked, this, [&c] { c.info(); });
    connect(ui_->bSize, &QPushButton::clicked, this, [&c] { c.size(); });
    connect(ui_->bDone, &QPushButton::clicked, this, [&c] { c.done(); });
    describeControls(*ui_);
}

QtButton* QtPanel::commandButton(int tag) const {
    for (const auto& button : buttons_) {
        if (button->tag() == tag) {
            return button.get();
        }
    }
    return nullptr;
}

SizeViewWidget* QtPanel::sizeViewWidget() const {
    return ui_->sizeView;
}

void QtPanel::launch() {
    handheld_ = hasTouchScreen();
    if (handheld_ && window_->screen() != nullptr) {
        connect(window_->screen(), &QScreen::orientationChanged, this,
                [this] { queryOrientation(); });
    }
    wanted_ = window_->size();
    fitted_ = fitToScreen(*window_, wanted_);
    controller_.applicationDidFinishLaunching();
    queryOrientation();
}

int QtPanel::currentOrientationCode() const {
    if (handheld_ && window_->screen() != nullptr) {
        return orientationCode(window_->screen()->orientation());
    }
    return window_->height() > window_->width() ? 1 : 3;
}

void QtPanel::queryOrientation() {
    const int code = currentOrientationCode();
    if (code == lastOrientation_) {
        return;
    }
    const int offsetBefore = controller_.offset;
    lastOrientation_ = code;
    controller_.shouldAutorotateToInterfaceOrientation(code);
    if (turning_ && controller_.offset != offsetBefore && link_.lastExchangeSucceeded()) {
        // The service learns the orientation from frame commits only: the turned window's
        // stored frame goes to it, so that its next move or stretch is in this orientation.
        // Without a record from the service the stored frame is not known, and is not sent.
        controller_.updateFrame(storedFrame(link_.status, controller_.offset != 0));
    }
}

void QtPanel::turn() {
    if (window_->isMaximized() || window_->isFullScreen()) {
        return;
    }
    // On a handheld the screen's orientation decides, however the window is turned.
    turning_ = !handheld_;
    // Turned from the size asked for where the screen cut it, so that turning twice gives the
    // window back, and each turn has the other shape.
    const QSize now = window_->size();
    wanted_ = (now == fitted_ ? wanted_ : now).transposed();
    fitted_ = fitToScreen(*window_, wanted_);
}

bool QtPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == window_.get() &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide ||
         event->type() == QEvent::WindowStateChange)) {
        controller_.windowVisibilityChanged(window_->isVisible() && !window_->isMinimized());
    }
    if (watched == ui_->reachabilityLine &&
        (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        ui_->sizeView->showReachability();
    }
    if (event->type() == QEvent::Resize) {
        if (watched == ui_->modeBox) {
            placeLabel(*ui_->modeLabel, ui_->modeBox->rect());
        } else if (watched == ui_->modeLabel || watched == ui_->versionLabel ||
                   watched == ui_->reachabilityLine) {
            fitLabelText(*static_cast<QLabel*>(watched));
        } else if (watched == ui_->mainView) {
            fitGrid();
            // The calibration view covers the panel whatever its shape; it places its own
            // contents.
            ui_->sizeView->setGeometry(ui_->mainView->rect());
        } else if (watched == window_.get() && lastOrientation_ != 0 && !handheld_) {
            queryOrientation();
            // The turn's own resize has come: a later one is the user's.
            turning_ = false;
        }
    }
    return QObject::eventFilter(watched, event);
}

}  // namespace kavex::qt
