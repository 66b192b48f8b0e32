// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// Each build setting on Qt: what the build fixed, unless its environment variable says else.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QtGlobal>
#include <string>

#include "BuildSettings.h"
#include "qt/QtPlatform.h"

namespace kavex::qt {
namespace {

// The same platform object is asked three times per setting, with the variable unset, filled and
// empty, so a value remembered from the first call would fail the later checks.
TEST(BuildSetting, EachIsTheBuildsUnlessItsEnvironmentVariableIsSet) {
    struct Case {
        BuildSetting setting;
        const char* variable;
        std::string built;
    };
    const Case cases[] = {
        {BuildSetting::InfoSiteBase, "KAVEX_INFO_SITE_BASE", build::InfoSiteBase},
        {BuildSetting::PaymentPageBase, "KAVEX_PAYMENT_PAGE_BASE", build::PaymentPageBase},
        {BuildSetting::DonationAccount, "KAVEX_DONATION_ACCOUNT", build::DonationAccount},
        {BuildSetting::BannedDeviceIdentifier, "KAVEX_BANNED_DEVICE_IDENTIFIER",
         build::BannedDeviceIdentifier},
    };
    QtPlatform platform;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable);
        EXPECT_EQ(environmentName(c.setting), c.variable);
        // qgetenv gives an empty array both for an unset variable and for an empty one, so this
        // flag is needed to restore the right state.
        const bool wasSet = qEnvironmentVariableIsSet(c.variable);
        const QByteArray was = qgetenv(c.variable);
        // A value inherited from the shell that runs the tests would otherwise hide the built one.
        qunsetenv(c.variable);
        EXPECT_EQ(platform.buildSetting(c.setting), c.built);
        qputenv(c.variable, "http://127.0.0.1:8123");
        EXPECT_EQ(platform.buildSetting(c.setting), "http://127.0.0.1:8123");
        // Set but empty overrides too.
        qputenv(c.variable, "");
        EXPECT_EQ(platform.buildSetting(c.setting), "");
        // The environment belongs to the whole process, so later tests would see a leftover
        // override. The checks above are EXPECTs, which let a failing case still get here.
        if (wasSet) {
            qputenv(c.variable, was);
        } else {
            qunsetenv(c.variable);
        }
    }
}

}  // namespace
}  // namespace kavex::qt
