// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QJsonArray>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace kavex2::test {

// A Wayland desktop's screen sharing without its compositor: a session bus, a real PipeWire
// daemon and its session manager on a runtime folder of their own, and the stand-in portal
// sharing a synthetic screen through them. Everything ends with this object.
class PortalDesktop {
public:
    // screen: the GStreamer source of the synthetic screen, up to its caps.
    explicit PortalDesktop(const QString& screen);
    ~PortalDesktop();

    // Empty when everything runs; otherwise why not, for a test to skip with.
    const QString& unavailable() const { return unavailable_; }

    // The test's own connection to the desktop's session bus.
    QDBusConnection bus() const;
    QString busAddress() const { return address_; }
    // For programs that join this desktop.
    QProcessEnvironment environment() const { return environment_; }
    // An empty state folder for the service.
    QString stateDirectory() const { return state_.path(); }

    // The stand-in portal; false when it did not say it is ready.
    bool startPortal(const QStringList& arguments = {});
    void stopPortal();
    // A call to the stand-in's control: Answer, Offer, Vanish, Appear, EndStream.
    QDBusMessage control(const QString& method, const QVariantList& arguments = {}) const;
    // What the stand-in was asked, in order.
    QJsonArray calls() const;

private:
    bool launch(QProcess& process, const QString& program, const QStringList& arguments);

    QString screen_;
    QString unavailable_;
    QTemporaryDir runtime_;
    QTemporaryDir state_;
    QString address_;
    QString connectionName_;
    QProcessEnvironment environment_;
    // In the order they start; they end the other way round.
    std::vector<std::unique_ptr<QProcess>> processes_;
    std::unique_ptr<QProcess> portal_;
};

}  // namespace kavex2::test
