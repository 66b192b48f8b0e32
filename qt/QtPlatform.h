// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "platform/Platform.h"
#include "qt/QtSettings.h"

namespace kavex::qt {

class QtPlatform : public Platform {
public:
    QtPlatform();
    ~QtPlatform() override;

    void log(const std::string& line) override;
    void makeKeyAndVisible(View* window) override;
    Settings& standardUserDefaults() override;
    void after(double seconds, std::function<void()> fn) override;
    void inBackground(std::function<void()> fn) override;
    void onMainThread(std::function<void()> fn) override;
    void showAlert(const AlertSpec& alert, AlertDelegate* delegate) override;
    void openAddress(const std::string& address) override;
    void setIconBadge(int number) override;
    std::string deviceIdentifier() override;
    void exit(int status) override;
    void postNotification(const std::string& name) override;
    std::optional<std::string> fetchText(const std::string& address) override;
    void animate(View* view, Transition transition, double seconds,
                 const std::function<void()>& changes) override;
    std::string buildSetting(BuildSetting setting) override;

    // Stops and waits for background calls, and drops the delayed and queued calls still to come:
    // after it, nothing reaches the controller any more.
    void shutDown();
    // Background work handed over that has not ended yet.
    bool backgroundWorkPending() const;
    // Runs fn on the main thread once the first window shown has painted its first frame, or
    // once firstFrameBoundMs have passed without one; at once when that frame has come already.
    // For work that nobody sees before that frame and that would only slow it down.
    void afterFirstFrame(std::function<void()> fn);

    // Where alerts are parented; the panel's window.
    void setAlertParent(QWidget* parent) { alertParent_ = parent; }

    // How long background work waits at most for the window's first frame.
    static constexpr int firstFrameBoundMs = 1000;

protected:
    // Gives an address that passed the scheme check to the system's opener.
    virtual void handOff(const std::string& address);

private:
    std::unique_ptr<QtSettings> settings_;
    // Delayed and queued calls run in this object's name: they die with the platform instead of
    // reaching a controller that is gone.
    std::unique_ptr<QObject> context_;
    std::vector<std::unique_ptr<QThread>> threads_;
    // Background work handed over while the window's first frame is still to come; it starts
    // once that frame is painted.
    std::vector<QThread*> waiting_;
    bool firstFrameDue_ = false;
    // Work for after that frame, and whether it has come (or its bound has passed).
    std::vector<std::function<void()>> afterFirstFrame_;
    bool firstFramePassed_ = false;
    void runAfterFirstFrame();
    QPointer<QWidget> alertParent_;
};

// The environment variable for a build setting: InfoSiteBase -> KAVEX_INFO_SITE_BASE.
std::string environmentName(BuildSetting setting);

}  // namespace kavex::qt
