// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QString>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "qt/QtPanel.h"

namespace kavex::hostile {

// The longest the main thread may go without serving a timer. An exchange may hold it for
// ServiceLink::exchangeBound; this is the bound against freezing, with room for a loaded machine.
inline constexpr std::chrono::milliseconds MainThreadBound{300};

// A real panel with its own settings directory, pointed at the given service port and site.
class PanelRun {
public:
    PanelRun(std::uint16_t servicePort, const std::string& siteBase);
    ~PanelRun();

    // Where the panel's settings live; write it before launch to start from a given file.
    QString settingsFile() const;

    // Launches the panel, then runs the event loop for the given time while status refreshes
    // and frame commits go on. Gives the longest time the main thread went without serving a
    // 10 ms timer, the launch included.
    std::chrono::milliseconds launchAndRun(std::chrono::milliseconds duration);
    std::chrono::milliseconds run(std::chrono::milliseconds duration);
    // Waits until the download has ended and what it handed to the main thread (storing its
    // result, the alert it queues) has run. False when that takes longer than the bound.
    bool waitForDownloadEnd(std::chrono::milliseconds bound);

    qt::QtPanel& panel() { return *panel_; }
    KavexTunerViewController& controller() { return panel_->controller(); }

private:
    QTemporaryDir configHome_;
    std::uint16_t servicePort_;
    std::unique_ptr<qt::QtPanel> panel_;
    int exchanges_ = 0;
};

// A copy of the settings file in dir, for reading with a settings object of its own: this
// process's settings objects share what they know of a file they have seen.
QString settingsCopy(const QString& fileName, const QTemporaryDir& dir);

// The settings file parses and holds the launch counter.
void expectValidSettings(const QString& fileName);

}  // namespace kavex::hostile
