// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The panel's texts in the user's language: German from the build's .qm file under de_DE, the
// English source texts byte for byte where there is no translation.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <string>

#include "panel/HelpTexts.h"
#include "platform/OwnTexts.h"
#include "qt/QtPanel.h"
#include "qt/Translations.h"
#include "tests/support/Loopback.h"
#include "ui_KavexTuner.h"

namespace kavex::qt {
namespace {

// Builds a panel under a test locale and compares the texts its widgets show with the German or
// the English wording. The fixture holds the translations and a temporary settings directory, so
// both are ready before launchedPanel() makes the panel inside a test body. Widgets are looked up
// by object name, and the controller is driven directly where a text depends on its state. A last
// test without the fixture checks German texts with no panel at all.
struct Title {
    const char* button;
    const char* english;
    const char* german;
};

// A sample across the layout: command buttons, mode buttons, the calibration view's Done.
constexpr Title Titles[] = {
    {"bReset", "Reset", "Standard"},
    {"bNarrower", "Narrower", "Schmaler"},
    {"bSave", "Save", "Sichern"},
    {"bRestore", "Restore", "Laden"},
    {"bOn", "On", "Ein"},
    {"bOff", "Off", "Aus"},
    {"bMirror", "Gaming", "Spiele"},
    {"bSize", "Calibrate", "Kalibrieren"},
    {"bDonate", "Donate", "Spenden"},
    {"bDone", "Done", "Fertig"},
};

class TranslationTest : public ::testing::TestWithParam<const char*> {
protected:
    // Members are built before this body runs, so configHome already has a path; the test body
    // comes later, so its panel is created with the settings paths redirected.
    TranslationTest() {
        qputenv("XDG_CONFIG_HOME", configHome.path().toUtf8());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome.path());
    }

    // Compares characters, not pointers. "C" and "fr_FR" both give false and so expect the English
    // text.
    bool german() const { return std::string(GetParam()) == "de_DE"; }

    // The defaults go in between construction and launch(), so launch() runs with them set. The
    // caller owns the panel, and as a local of the test body it is destroyed before the fixture's
    // members.
    std::unique_ptr<QtPanel> launchedPanel() {
        auto panel = std::make_unique<QtPanel>(nobody.port());
        panel->controller().defaults = &panel->platform().standardUserDefaults();
        panel->launch();
        return panel;
    }

    QTemporaryDir configHome;
    test::ClosedPort nobody;
    Translations translations{QLocale(QString::fromLatin1(GetParam()))};
};

// What the label shows on screen, which may differ from what the logic set.
std::string shownText(QtPanel& panel, const char* name) {
    auto* label = panel.window()->findChild<QLabel*>(QLatin1String(name));
    // A missing label becomes a readable mismatch in the failed comparison instead of a null
    // dereference.
    return label != nullptr ? label->text().toStdString() : std::string("(no label)");
}

TEST_P(TranslationTest, TitlesAndLabelsReadInTheLocalesLanguage) {
    auto panel = launchedPanel();
    for (const Title& title : Titles) {
        auto* button = panel->window()->findChild<QPushButton*>(QLatin1String(title.button));
        // ASSERT, because the next lines dereference the button; the EXPECTs let the remaining
        // titles be checked after a mismatch.
        ASSERT_NE(button, nullptr) << title.button;
        EXPECT_EQ(button->text().toStdString(), german() ? title.german : title.english);
        EXPECT_EQ(button->accessibleName(), button->text());
    }
    panel->controller().shouldAutorotateToInterfaceOrientation(3);
    EXPECT_EQ(shownText(*panel, "modeLabel"),
              german() ? "Parameter für Querformat" : "Landscape mode parameters");
    EXPECT_EQ(shownText(*panel, "versionLabel"), "v1.4.3");
    EXPECT_EQ(shownText(*panel, "calibrationInstructions"),
              german() ? "Ein Finger verschiebt, zwei Finger dehnen; Pfeiltasten verschieben "
                         "(Umschalt: um 10); Strg+Mausrad: Breite, Umschalt+Mausrad: Höhe; Esc: "
                         "fertig"
                       : "One finger drags, two fingers stretch; arrows move (Shift: by 10); "
                         "Ctrl+wheel: width, Shift+wheel: height; Esc: done");
    // The command number is also the index into HelpTexts: button 10 is described by
    // HelpTexts[10].
    EXPECT_EQ(panel->commandButton(10)->widget()->accessibleDescription().toStdString(),
              german() ? "Schaltet Kavex ein (geht auch über SBSettings oder automatisch)."
                       : std::string(HelpTexts[10]));
}

TEST_P(TranslationTest, FrameLabelKeepsItsRectangleAndTheLogicReadsBackItsOwnText) {
    auto panel = launchedPanel();
    const std::string text = "Frame: {{0, 0}, {320, 480}}";
    // Under de_DE the widget shows "Rahmen: ..." while text() still returns "Frame: ...", so logic
    // that reads its label back does not depend on the locale.
    panel->controller().modeLabel->setText(text);
    EXPECT_EQ(shownText(*panel, "modeLabel"), german() ? "Rahmen: {{0, 0}, {320, 480}}" : text);
    EXPECT_EQ(panel->controller().modeLabel->text(), text);
}

QMessageBox* shownAlert(QtPanel& panel) {
    // A closed box that is not yet deleted is still a child and is found too, hence the last one;
    // null when there is none.
    const auto boxes = panel.window()->findChildren<QMessageBox*>(QStringLiteral("alert"));
    return boxes.isEmpty() ? nullptr : boxes.last();
}

TEST_P(TranslationTest, HelpAlertIsTranslatedTheReminderFilesTextsNever) {
    auto panel = launchedPanel();
    panel->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->window()));

    // The key is the command number as text; false makes the click below count as a first use.
    panel->controller().defaults->setBool("9", false);
    panel->commandButton(9)->widget()->click();  // first use of Off: its help
    QMessageBox* help = shownAlert(*panel);
    ASSERT_NE(help, nullptr);
    EXPECT_EQ(help->text().toStdString(),
              german() ? "Was macht diese Taste?" : "What does this button do?");
    EXPECT_EQ(help->informativeText().toStdString(),
              german() ? "Schaltet Kavex aus (geht auch über SBSettings oder automatisch)."
                       : std::string(HelpTexts[9]));
    help->close();
    // Lets events left over from close() run before the next alert is raised.
    QTest::qWait(0);

    // The site's texts, even where they happen to be the panel's own.
    panel->platform().showAlert(
        {"What does this button do?", "Internet required.", "OK", {"Reset"}}, nullptr);
    QMessageBox* reminder = shownAlert(*panel);
    ASSERT_NE(reminder, nullptr);
    ASSERT_NE(reminder, help);
    // This text has a German translation, as the help alert above shows, so a reminder sent
    // through the translator would fail here under de_DE.
    EXPECT_EQ(reminder->text().toStdString(), "What does this button do?");
    EXPECT_EQ(reminder->informativeText().toStdString(), "Internet required.");
    QStringList buttons;
    for (QAbstractButton* button : reminder->buttons()) {
        buttons << button->text();
    }
    EXPECT_TRUE(buttons.contains(QStringLiteral("Reset"))) << buttons.join(',').toStdString();
    reminder->close();
}

// Only de_DE expects German; the other two cover the fall back to the source texts.
INSTANTIATE_TEST_SUITE_P(Locales, TranslationTest, ::testing::Values("de_DE", "C", "fr_FR"));

// Every help text and the frame label reach the German translation; the .ts files' own check
// (tests/package/translations-current.sh) finds every other marked text translated.
TEST(GermanTranslation, CoversTheHelpTextsAndTheFrameLabel) {
    const Translations translations(QLocale(QStringLiteral("de_DE")));
    // Checked first and fatal: without the .qm file each check below would fail too, and the
    // message lists the directories searched.
    ASSERT_EQ(ownText("Internet required.").toStdString(), "Internetverbindung erforderlich.")
        << "no German .qm in " << translationDirs().join(',').toStdString();
    for (std::string_view help : HelpTexts) {
        const std::string text(help);
        // Shows only that a translation exists, not that its wording is right.
        EXPECT_NE(ownText(text).toStdString(), text);
    }
    EXPECT_EQ(ownText(frameLabel({-4, 2.5f, 480, 320})).toStdString(),
              "Rahmen: {{-4, 2.5}, {480, 320}}");
}

}  // namespace
}  // namespace kavex::qt
