// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QWidget>
#include <map>
#include <memory>
#include <vector>

#include "app/KavexTunerViewController.h"
#include "qt/QtPlatform.h"
#include "qt/QtViews.h"
#include "qt/QtWebView.h"

namespace Ui {
class KavexTuner;
}

namespace kavex::qt {

class KeyboardControl;
class PanelStyle;
class SizeViewWidget;

// A handheld screen's orientation as the platform's code: 1 portrait, 2 portrait upside down,
// 3 and 4 the two landscapes, 0 for any other.
int orientationCode(Qt::ScreenOrientation orientation);

// Builds the panel from its layout: creates the views, gives the command buttons their tags'
// adapters, connects the actions and binds the controller's outlets.
class QtPanel : public QObject {
    Q_OBJECT
public:
    // The lowest a row of the grid goes on a small screen.
    static constexpr int SmallestRow = 14;

    explicit QtPanel(std::uint16_t servicePort = ServicePort);
    // With the caller's platform in place of the panel's own.
    explicit QtPanel(std::unique_ptr<QtPlatform> platform, std::uint16_t servicePort = ServicePort);
    ~QtPanel() override;

    // The platform's launch event, then its first orientation query.
    void launch();
    // Turns the window between portrait and landscape shape.
    void turn();

    QWidget* window() const { return window_.get(); }
    // The keyboard control reaches the layout's own widgets.
    Ui::KavexTuner& ui() const { return *ui_; }
    KavexTunerViewController& controller() { return controller_; }
    QtPlatform& platform() { return *platform_; }
    ServiceLink& link() { return link_; }
    // The command button with this tag, or null.
    QtButton* commandButton(int tag) const;
    const std::vector<std::unique_ptr<QtButton>>& commandButtons() const { return buttons_; }
    SizeViewWidget* sizeViewWidget() const;
    QtWebView& webView() const { return *webView_; }
    KeyboardControl* keyboard() const { return keyboard_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void layOutForAnyScreen();
    void fitGrid();
    void bind();
    void queryOrientation();
    int currentOrientationCode() const;

    std::unique_ptr<QtPlatform> platform_;
    ServiceLink link_;
    KavexTunerViewController controller_{*platform_, link_};
    // Outlives the window whose buttons it draws.
    std::unique_ptr<PanelStyle> style_;
    std::unique_ptr<QWidget> window_;
    std::unique_ptr<Ui::KavexTuner> ui_;
    std::vector<std::unique_ptr<QtButton>> buttons_;
    std::map<QString, QtButton*> outlets_;
    std::unique_ptr<QtButton> donateButton_;
    std::unique_ptr<QtLabel> modeLabel_, versionLabel_, reachabilityLine_;
    std::unique_ptr<QtView> windowView_, mainView_, infoView_;
    std::unique_ptr<QtWebView> webView_;
    // The buttons of the panel's grid, which share one font.
    std::vector<QPushButton*> gridButtons_;
    // The size the window was last asked to take, and the size it got for it.
    QSize wanted_, fitted_;
    int lastOrientation_ = 0;
    bool handheld_ = false;
    // Ctrl+R turned the window and its new orientation is still to come.
    bool turning_ = false;
    KeyboardControl* keyboard_ = nullptr;  // a child of this panel
};

}  // namespace kavex::qt
