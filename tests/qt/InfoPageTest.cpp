// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The information page in the real web view plugin, offscreen, against a site served here.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "qt/FlipTransition.h"
#include "qt/QtPanel.h"
#include "qt/QtWebView.h"
#include "tests/support/EnginePage.h"
#include "tests/support/Loopback.h"
#include "tests/support/LoopbackSite.h"
#include "tests/support/RecordingPlatform.h"

namespace kavex::qt {
namespace {

constexpr int Wait = 8000;

// Runs the event loop until done holds. QTest::qWaitFor sleeps between rounds, which slows the
// web engine's many hops through the main thread a hundredfold.
bool waitUntil(const std::function<bool()>& done, int milliseconds = Wait) {
    if (done()) {
        return true;
    }
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done()) {
            loop.quit();
        }
    });
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    poll.start(5);
    loop.exec();
    return done();
}

class InfoPage : public ::testing::Test {
protected:
    void SetUp() override {
        site.otherwise({test::LoopbackSite::response(
            404, "Content-Type: text/html; charset=utf-8\r\n", "<p>none</p>")});
        page(QStringLiteral("/info13.html"),
             QStringLiteral("<html><body><p>first page</p></body></html>"));
        page(QStringLiteral("/info2.html"),
             QStringLiteral("<html><body><p>second page</p></body></html>"));
        page(QStringLiteral("/about.html"),
             QStringLiteral("<html><body><p>about</p></body></html>"));
        page(QStringLiteral("/info-frames.html"),
             QStringLiteral("<html><body><p>frames</p><iframe src='/about.html'></iframe>"
                            "<iframe src='mailto:frame@example.com'></iframe>"
                            "<iframe src='kavex-test:frame'></iframe></body></html>"));
        qputenv("KAVEX_INFO_SITE_BASE", base().toUtf8());
        qunsetenv("KAVEX_PLUGIN_DIR");
    }

    void TearDown() override {
        qunsetenv("KAVEX_INFO_SITE_BASE");
        qunsetenv("KAVEX_PLUGIN_DIR");
    }

    // A panel on screen with its system hand-off recorded.
    void makePanel() {
        auto platform = std::make_unique<test::RecordingPlatform>();
        recorder = platform.get();
        panel = std::make_unique<QtPanel>(std::move(platform), nobody.port());
        panel->window()->resize(320, 480);
        panel->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->window()));
        loads = new test::EngineLoads(infoView());
        loads->finished = [this](bool ok) { finishes.push_back(ok); };
    }

    QtWebView* web() const { return static_cast<QtWebView*>(panel->controller().webView); }
    // What the panel handed to the system.
    const std::vector<std::string>& opened() const { return recorder->opened; }
    QWidget* infoView() const {
        return panel->window()->findChild<QWidget*>(QStringLiteral("infoView"));
    }
    QWidget* mainView() const {
        return panel->window()->findChild<QWidget*>(QStringLiteral("mainView"));
    }

    // Opens the page and waits for its first load to end; false (and the test skipped) where
    // no engine can run.
    bool openFirstPage() {
        makePanel();
        if (HasFatalFailure()) {
            return false;
        }
        panel->controller().info();
        // The page's first load ends, or the plain view shows that no engine could run here.
        const bool ended =
            waitUntil([this] { return !finishes.empty() || plainText() != nullptr; });
        EXPECT_TRUE(ended);
        if (ended && (web()->engineView() == nullptr || plainText() != nullptr)) {
            [] { GTEST_SKIP() << "the web engine could not start here"; }();
        }
        return ended && !IsSkipped();
    }

    QLabel* plainText() const {
        auto* plain = infoView()->findChild<QLabel*>(QStringLiteral("plainWebView"));
        return plain != nullptr && plain->isVisible() ? plain : nullptr;
    }

    QString pageText() {
        QString text;
        bool done = false;
        test::runJavaScript(engine(),
                            QStringLiteral("document.body ? document.body.innerText : ''"),
                            [&](const QVariant& value) {
                                text = value.toString();
                                done = true;
                            });
        EXPECT_TRUE(waitUntil([&] { return done; }, Wait));
        return text.trimmed();
    }

    void go(const QString& address) {
        test::runJavaScript(engine(), QStringLiteral("location.href = '%1';").arg(address));
    }

    // The engine's own view, where the page's script runs.
    QWidget* engine() const { return web()->engineView()->widget(); }

    QString url() const { return web()->engineView()->url().toString(); }

    QVariant evaluate(const QString& script) {
        QVariant result;
        bool done = false;
        test::runJavaScript(engine(), script, [&](const QVariant& value) {
            result = value;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }, Wait));
        return result;
    }

    // A real click of the user's on the element, as the engine gets it from the window. A
    // renderer still busy with its first frames can drop a click, so it is sent again until
    // the page has seen one; a document that is gone has seen it too.
    void tap(const QString& selector) {
        for (int attempt = 0; attempt < 4; ++attempt) {
            const QVariantList centre =
                evaluate(
                    QStringLiteral("(function () { const e = document.querySelector('%1');"
                                   " window.kavexTapped = false;"
                                   " addEventListener('click', () => {"
                                   " window.kavexTapped = true; }, {capture: true, once: true});"
                                   " e.scrollIntoView({block: 'center'});"
                                   " const r = e.getBoundingClientRect();"
                                   " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                        .arg(selector))
                    .toList();
            ASSERT_EQ(centre.size(), 2) << selector.toStdString();
            QWidget* view = web()->engineView()->widget();
            QWidget* target = view->focusProxy() != nullptr ? view->focusProxy() : view;
            const QPoint at(centre[0].toInt(), centre[1].toInt());
            QTest::mouseMove(target, at);
            QTest::mouseClick(target, Qt::LeftButton, {}, at);
            if (waitUntil(
                    [this] {
                        return evaluate(QStringLiteral("window.kavexTapped !== false")).toBool();
                    },
                    Wait / 4)) {
                return;
            }
        }
        ADD_FAILURE() << "the page never saw the click on " << selector.toStdString();
    }

    // The system takes one address a second at most.
    void pause() {
        EXPECT_TRUE(waitUntil([this] { return !panel->controller().handingOffHeld(); }, Wait));
    }
    // Runs the event loop for a time in which nothing may change.
    static void nothingHappensWithin(int ms) {
        waitUntil([] { return false; }, ms);
    }

    QPushButton* back() const {
        QPushButton* control = web()->backControl();
        return control != nullptr && control->isVisible() ? control : nullptr;
    }

    // The pages the engine keeps: the panel's own, and any opened as new windows.
    int enginePages() const {
        int pages = 0;
        for (QObject* child : web()->engineView()->widget()->findChildren<QObject*>()) {
            pages += child->inherits("QWebEnginePage") ? 1 : 0;
        }
        return pages;
    }

    // The failure text with the panel's own way back beside it.
    void expectFailureTextWithBack() {
        ASSERT_TRUE(waitUntil([this] { return back() != nullptr; }, Wait));
        ASSERT_TRUE(waitUntil([this] { return url().startsWith("data:"); }, Wait));
        ASSERT_TRUE(waitUntil([this] { return pageText() == "Internet required."; }, Wait));
        ASSERT_NE(back(), nullptr);
        EXPECT_EQ(back()->text(), "Back");
        EXPECT_FALSE(web()->engineView()->widget()->isAncestorOf(back()));
        EXPECT_TRUE(infoView()->isVisible());
    }

    // The site's answers, as the web engine sees them.
    void page(const QString& path, const QString& html) {
        site.answer(path.toStdString(), {test::LoopbackSite::page(html.toStdString())});
    }
    void raw(const QString& path, const QByteArray& bytes) {
        site.answer(path.toStdString(), {bytes.toStdString()});
    }
    bool asked(const QString& path) { return site.asked(path.toStdString()); }
    QString base() const { return QString::fromStdString(site.base()); }

    test::LoopbackSite site;
    test::ClosedPort nobody;  // the panel's service: nothing answers there
    std::unique_ptr<QtPanel> panel;
    test::RecordingPlatform* recorder = nullptr;  // the panel's
    QPointer<test::EngineLoads> loads;            // the panel's, told of the engine's loads
    std::vector<bool> finishes;
};

TEST_F(InfoPage, FirstPageTurnsInAndLoads) {
    if (!openFirstPage()) {
        return;
    }
    EXPECT_TRUE(finishes.front());
    EXPECT_EQ(url(), base() + "/info13.html");
    EXPECT_EQ(pageText(), "first page");
    EXPECT_TRUE(infoView()->isVisible());
    EXPECT_EQ(infoView()->geometry(), mainView()->rect());
    EXPECT_TRUE(opened().empty());
    // The turn is an overlay on the main view that goes away when it is over.
    EXPECT_TRUE(waitUntil(
        [this] {
            return mainView()->findChild<QWidget*>(QLatin1String(FlipOverlayName)) == nullptr;
        },
        Wait));
}

// The panel tells the X and Wayland platforms to load no GL driver only for as long as they read
// the choice, so that what it starts (a browser through the system) keeps its own; a user's own
// choice stands.
TEST(GlDriver, TheChoiceStaysOutOfChildrenAndTheUsersOwnStands) {
    const std::pair<const char*, QByteArray> variables[] = {
        {"QT_XCB_GL_INTEGRATION", "xcb_egl"},
        {"QT_WAYLAND_CLIENT_BUFFER_INTEGRATION", "wayland-egl"},
    };
    for (const auto& [name, own] : variables) {
        for (const QByteArray& users : {QByteArray(), own}) {
            SCOPED_TRACE(std::string(name) + " " + (users.isEmpty() ? "unset" : users.constData()));
            if (users.isEmpty()) {
                qunsetenv(name);
            } else {
                qputenv(name, users);
            }
            forgoGlDriver();
            EXPECT_EQ(qgetenv(name), users.isEmpty() ? QByteArray("none") : users);
            settleGlDriverChoice();
            EXPECT_EQ(qEnvironmentVariableIsSet(name), !users.isEmpty());
            EXPECT_EQ(qgetenv(name), users);
            qunsetenv(name);
        }
    }
}

// A slim bar shows from the start of the load, fed by the engine's progress, and goes the
// moment the page or the failure text shows.
TEST_F(InfoPage, ABarShowsWhileThePageLoads) {
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "page" : "failure text");
        test::ClosedPort closed;
        if (!reachable) {
            qputenv("KAVEX_INFO_SITE_BASE",
                    QStringLiteral("http://127.0.0.1:%1").arg(closed.port()).toUtf8());
        }
        makePanel();
        panel->controller().info();
        QProgressBar* bar = web()->progressBar();
        ASSERT_NE(bar, nullptr);
        EXPECT_FALSE(bar->isHidden());
        EXPECT_LE(bar->height(), 6);
        EXPECT_EQ(bar->width(), infoView()->width());
        int highest = -1;
        QObject::connect(bar, &QProgressBar::valueChanged,
                         [&highest](int value) { highest = std::max(highest, value); });
        bool hiddenAtFirstEnd = false;
        loads->finished = [&](bool ok) {
            if (finishes.empty()) {
                hiddenAtFirstEnd = bar->isHidden();
            }
            finishes.push_back(ok);
        };
        ASSERT_TRUE(waitUntil([this] { return !finishes.empty() || plainText() != nullptr; }));
        EXPECT_TRUE(bar->isHidden());
        if (reachable && web()->engineView() != nullptr && plainText() == nullptr) {
            EXPECT_TRUE(hiddenAtFirstEnd);
            EXPECT_GE(highest, 0) << "the engine's progress reached the bar";
        }
        panel.reset();
        finishes.clear();
    }
}

TEST_F(InfoPage, InfoPagesLoadInPlace) {
    if (!openFirstPage()) {
        return;
    }
    go(base() + "/info2.html");
    ASSERT_TRUE(waitUntil([this] { return finishes.size() >= 2; }, Wait));
    EXPECT_TRUE(finishes.back());
    EXPECT_EQ(url(), base() + "/info2.html");
    EXPECT_EQ(pageText(), "second page");
    EXPECT_TRUE(opened().empty());
}

TEST_F(InfoPage, OtherAddressesGoToTheSystemAndLeaveThePage) {
    const QString otherHost = QStringLiteral("http://localhost:%1/info2.html").arg(site.port());
    const QString addresses[] = {base() + "/about.html", otherHost,
                                 QStringLiteral("mailto:someone@example.com")};
    QString links;
    for (int i = 0; i < 3; ++i) {
        links +=
            QStringLiteral("<p><a id='a%1' href='%2'>link %1</a></p>").arg(i).arg(addresses[i]);
    }
    page(QStringLiteral("/info13.html"), "<html><body>" + links + "</body></html>");
    if (!openFirstPage()) {
        return;
    }
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(addresses[i].toStdString());
        const std::size_t before = opened().size();
        const std::size_t finished = finishes.size();
        tap(QStringLiteral("#a%1").arg(i));
        ASSERT_TRUE(waitUntil([&] { return opened().size() > before; }, Wait));
        EXPECT_EQ(opened().back(), addresses[i].toStdString());
        // A refused navigation ends its load too; that is no failure.
        ASSERT_TRUE(waitUntil([&] { return finishes.size() > finished; }));
        EXPECT_FALSE(finishes.back());
        EXPECT_EQ(url(), base() + "/info13.html");
        EXPECT_EQ(back(), nullptr);
        pause();
    }
    EXPECT_EQ(opened().size(), 3u);
    EXPECT_FALSE(asked("/about.html"));
    EXPECT_FALSE(asked("/info2.html"));
}

TEST_F(InfoPage, OnlyWebAndMailAddressesReachTheSystem) {
    page(QStringLiteral("/info13.html"),
         QStringLiteral("<html><body><p><a id='odd' href='kavex-test:somewhere'>odd</a></p>"
                        "<p><a id='file' href='file:///etc/hostname'>file</a></p>"
                        "<p><a id='about' href='/about.html'>about</a></p></body></html>"));
    if (!openFirstPage()) {
        return;
    }
    // The engine asks about an unknown scheme, the rule hands it on, the system never sees it.
    tap(QStringLiteral("#odd"));
    ASSERT_TRUE(waitUntil([&] { return finishes.size() >= 2; }));
    pause();
    // The engine itself refuses local files to a web page.
    tap(QStringLiteral("#file"));
    pause();
    tap(QStringLiteral("#about"));
    ASSERT_TRUE(waitUntil([&] { return !opened().empty(); }, Wait));
    EXPECT_EQ(opened(), std::vector<std::string>{(base() + "/about.html").toStdString()});
}

TEST_F(InfoPage, BackLinkClosesThePageWithoutLoadingIt) {
    if (!openFirstPage()) {
        return;
    }
    go(base() + "/back.html");
    ASSERT_TRUE(waitUntil([this] { return !infoView()->isVisible(); }, Wait));
    EXPECT_FALSE(asked("/back.html"));
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(url(), base() + "/info13.html");
}

TEST_F(InfoPage, FramesLoadInsideAndNeverReachTheSystem) {
    if (!openFirstPage()) {
        return;
    }
    go(base() + "/info-frames.html");
    ASSERT_TRUE(waitUntil([this] { return asked("/about.html"); }, Wait));
    ASSERT_TRUE(waitUntil([this] { return finishes.size() >= 2; }, Wait));
    EXPECT_EQ(url(), base() + "/info-frames.html");
    EXPECT_TRUE(opened().empty());
}

TEST_F(InfoPage, UnreachableSiteShowsTheFailureTextAndStaysOpen) {
    const test::ClosedPort closed;
    qputenv("KAVEX_INFO_SITE_BASE",
            QStringLiteral("http://127.0.0.1:%1").arg(closed.port()).toUtf8());
    if (!openFirstPage()) {
        return;
    }
    // The failure text arrives as the page's own data: address, past the link rule.
    expectFailureTextWithBack();
    EXPECT_TRUE(opened().empty());
    // Escape leaves it, wherever the focus is, with the back link's turn.
    QTest::keyClick(web()->engineView()->widget()->focusProxy() != nullptr
                        ? web()->engineView()->widget()->focusProxy()
                        : web()->engineView()->widget(),
                    Qt::Key_Escape);
    EXPECT_FALSE(infoView()->isVisible());
    EXPECT_NE(mainView()->findChild<QWidget*>(QLatin1String(FlipOverlayName)), nullptr);
    // Opened again, the panel's own Back control leaves it the same way.
    ASSERT_TRUE(waitUntil([this] {
        return mainView()->findChild<QWidget*>(QLatin1String(FlipOverlayName)) == nullptr;
    }));
    panel->controller().info();
    expectFailureTextWithBack();
    QTest::mouseClick(back(), Qt::LeftButton);
    EXPECT_FALSE(infoView()->isVisible());
    EXPECT_TRUE(opened().empty());
}

// An error status comes with the server's own page, shown as a browser shows it.
TEST_F(InfoPage, ErrorStatusPagesAreShownAsTheServerSentThem) {
    for (const QByteArray& status : {QByteArray("404 Not Found"), QByteArray("500 Oops")}) {
        SCOPED_TRACE(status.toStdString());
        const QByteArray body = "<html><body><p>server says " + status + "</p></body></html>";
        raw(QStringLiteral("/info13.html"),
            "HTTP/1.0 " + status + "\r\nContent-Type: text/html\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body);
        if (!openFirstPage()) {
            return;
        }
        EXPECT_EQ(pageText(), QString::fromLatin1("server says " + status));
        EXPECT_EQ(url(), base() + "/info13.html");
        // A moment later it is still the server's page, without the panel's Back control.
        nothingHappensWithin(300);
        EXPECT_EQ(pageText(), QString::fromLatin1("server says " + status));
        EXPECT_EQ(back(), nullptr);
        QTest::keyClick(panel->window(), Qt::Key_Escape);
        EXPECT_FALSE(infoView()->isVisible());
        panel.reset();
        finishes.clear();
    }
}

// A page's script that moves the page off the site every 20 ms launches nothing.
TEST_F(InfoPage, ScriptNavigationsLaunchNothing) {
    page(QStringLiteral("/info13.html"),
         QStringLiteral("<html><body><p>first page</p><script>let n = 0;"
                        "setInterval(() => { location.href = 'http://localhost:%1/x' + n++; }, 20);"
                        "</script></body></html>")
             .arg(site.port()));
    if (!openFirstPage()) {
        return;
    }
    nothingHappensWithin(1500);
    EXPECT_TRUE(opened().empty()) << opened().size() << " launched, first " << opened().front();
    EXPECT_EQ(url(), base() + "/info13.html");
}

// Windows a script opens, from the page or from a frame of another origin, launch nothing and
// leave no page behind; one a user's tap opens and never uses goes away within a second.
TEST_F(InfoPage, ScriptWindowsLaunchNothingAndLeakNoPages) {
    const QString opener =
        QStringLiteral(
            "<html><body><script>for (let i = 0; i < 30; ++i) {"
            " window.open('http://localhost:%1/about.html'); window.open(''); }</script>"
            "</body></html>")
            .arg(site.port());
    page(QStringLiteral("/opener.html"), opener);
    page(QStringLiteral("/info13.html"),
         QStringLiteral("<html><body><button id='b' style='width:200px;height:80px'"
                        " onclick=\"for (let i = 0; i < 30; ++i) window.open('');\">open</button>"
                        "<iframe src='http://localhost:%1/opener.html'></iframe>%2</body></html>")
             .arg(site.port())
             .arg(opener));
    if (!openFirstPage()) {
        return;
    }
    ASSERT_TRUE(waitUntil([this] { return asked("/opener.html"); }));
    tap(QStringLiteral("#b"));
    nothingHappensWithin(1600);
    EXPECT_TRUE(opened().empty());
    EXPECT_EQ(enginePages(), 1);
    EXPECT_FALSE(asked("/about.html"));
    EXPECT_EQ(url(), base() + "/info13.html");
}

// Alerts, questions and prompts show nothing and hold nothing up; leaving is never asked.
TEST_F(InfoPage, ScriptDialogsShowNothing) {
    page(QStringLiteral("/info13.html"),
         QStringLiteral(
             "<html><body><p id='t'>first page</p><a id='next' href='/info2.html'>next</a><script>"
             "window.onbeforeunload = (e) => { e.preventDefault(); return 'stay'; };"
             "addEventListener('beforeunload', (e) => { e.preventDefault(); e.returnValue = "
             "'stay'; });"
             "let answers = [];"
             "for (let i = 0; i < 50; ++i) alert('trapped ' + i);"
             "answers.push(confirm('sure?'), prompt('name?', 'x'));"
             "document.getElementById('t').textContent = 'done ' + JSON.stringify(answers);"
             "</script></body></html>"));
    if (!openFirstPage()) {
        return;
    }
    ASSERT_TRUE(waitUntil([this] { return pageText().startsWith("done"); }));
    EXPECT_TRUE(pageText().startsWith("done [false,null]"));
    // The user has used the page, so the engine would ask before leaving it.
    const std::size_t before = finishes.size();
    tap(QStringLiteral("#next"));
    ASSERT_TRUE(waitUntil([&] { return finishes.size() > before && finishes.back(); }));
    EXPECT_EQ(url(), base() + "/info2.html");
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        EXPECT_TRUE(widget == panel->window() || !widget->isVisible())
            << widget->metaObject()->className();
    }
}

// A page of the site that turns out to be a download did not load: it is never saved.
TEST_F(InfoPage, DownloadsShowTheFailureTextAndSaveNothing) {
    const QByteArray name =
        "kavex-download-" + QByteArray::number(QCoreApplication::applicationPid());
    const QByteArray body(4096, 'x');
    raw(QStringLiteral("/info-file.bin"),
        "HTTP/1.0 200 OK\r\nContent-Type: application/octet-stream\r\nContent-Disposition: "
        "attachment; filename=" +
            name + ".bin\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" +
            body);
    page(QStringLiteral("/info13.html"),
         QStringLiteral("<html><body><a id='get' href='/info-file.bin'>get</a></body></html>"));
    if (!openFirstPage()) {
        return;
    }
    tap(QStringLiteral("#get"));
    ASSERT_TRUE(waitUntil([this] { return asked("/info-file.bin"); }));
    expectFailureTextWithBack();
    nothingHappensWithin(300);
    for (const QString& dir : {QDir::homePath(), QDir::homePath() + "/Downloads",
                               QStandardPaths::writableLocation(QStandardPaths::DownloadLocation),
                               QDir::currentPath()}) {
        EXPECT_TRUE(QDir(dir).entryList({QString::fromLatin1(name) + "*"}).isEmpty())
            << dir.toStdString();
    }
    EXPECT_TRUE(opened().empty());
}

// A first page that moves off the site, or a site that is a local folder, shows the failure
// text and the panel's own way back, never a blank page without one.
TEST_F(InfoPage, FirstPagesOffTheSiteGetTheWayBack) {
    const QByteArray moved = "http://localhost:" + QByteArray::number(site.port()) + "/info13.html";
    raw(QStringLiteral("/info13.html"),
        "HTTP/1.0 301 Moved Permanently\r\nLocation: " + moved + "\r\nContent-Length: 0\r\n\r\n");
    if (!openFirstPage()) {
        return;
    }
    expectFailureTextWithBack();
    EXPECT_TRUE(opened().empty());
    const auto paths = site.requests();
    EXPECT_EQ(std::count(paths.begin(), paths.end(), "/info13.html"), 1);
    QTest::mouseClick(back(), Qt::LeftButton);
    EXPECT_FALSE(infoView()->isVisible());
    panel.reset();
    finishes.clear();

    qputenv("KAVEX_INFO_SITE_BASE", "file:///etc");
    makePanel();
    panel->controller().info();
    ASSERT_TRUE(waitUntil([this] { return back() != nullptr; }));
    expectFailureTextWithBack();
    EXPECT_TRUE(opened().empty());
}

// The demo site's own pages, followed by clicking their links.
TEST_F(InfoPage, DemoSiteLinksFollowTheRule) {
    for (const char* name : {"info13.html", "info2.html"}) {
        QFile file(QStringLiteral(KAVEX_SOURCE_DIR "/demo/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        page(QStringLiteral("/") + QLatin1String(name), QString::fromUtf8(file.readAll()));
    }
    if (!openFirstPage()) {
        return;
    }
    auto click = [this](const QString& href) {
        test::runJavaScript(
            engine(),
            QStringLiteral("document.querySelector('a[href=\"%1\"]').click();").arg(href));
    };
    const std::pair<QString, std::string> toSystem[] = {
        {QStringLiteral("about.html"), (base() + "/about.html").toStdString()},
        {QStringLiteral("https://www.debian.org/"), "https://www.debian.org/"},
        {QStringLiteral("mailto:hello@kavex.com?subject=KavexTuner"),
         "mailto:hello@kavex.com?subject=KavexTuner"},
    };
    for (const auto& [href, address] : toSystem) {
        const std::size_t before = opened().size();
        tap(QStringLiteral("a[href=\"%1\"]").arg(href));
        ASSERT_TRUE(waitUntil([&] { return opened().size() > before; })) << href.toStdString();
        EXPECT_EQ(opened().back(), address);
        pause();
    }
    EXPECT_EQ(url(), base() + "/info13.html");

    // In place: each page has loaded before its own link is clicked.
    for (const char* page : {"info2.html", "info13.html"}) {
        const std::size_t before = finishes.size();
        click(QLatin1String(page));
        ASSERT_TRUE(waitUntil([&] { return finishes.size() > before && finishes.back(); }));
        EXPECT_EQ(url(), base() + "/" + page);
    }
    click(QStringLiteral("back.html"));
    ASSERT_TRUE(waitUntil([this] { return !infoView()->isVisible(); }));
    EXPECT_FALSE(asked("/back.html"));
    EXPECT_EQ(opened().size(), 3u);
}

// A link that asks for a window of its own stays in the panel's rule.
TEST_F(InfoPage, NewWindowLinksFollowTheRule) {
    page(QStringLiteral("/info13.html"),
         QStringLiteral("<html><body><a id='out' target='_blank' href='/about.html'>out</a>"
                        "<a id='in' target='_blank' href='/info2.html'>in</a></body></html>"));
    if (!openFirstPage()) {
        return;
    }
    tap(QStringLiteral("#out"));
    ASSERT_TRUE(waitUntil([this] { return !opened().empty(); }));
    EXPECT_EQ(opened(), std::vector<std::string>{(base() + "/about.html").toStdString()});
    const std::size_t before = finishes.size();
    tap(QStringLiteral("#in"));
    ASSERT_TRUE(waitUntil([&] { return finishes.size() > before && finishes.back(); }));
    EXPECT_EQ(url(), base() + "/info2.html");
    EXPECT_EQ(pageText(), "second page");
    EXPECT_EQ(opened().size(), 1u);
}

TEST_F(InfoPage, WithoutThePluginThePlainViewShowsTheFailureText) {
    QTemporaryDir empty;
    qputenv("KAVEX_PLUGIN_DIR", empty.path().toUtf8());
    makePanel();
    panel->controller().info();
    ASSERT_TRUE(waitUntil([this] { return plainText() != nullptr; }));
    EXPECT_EQ(plainText()->text(), "Internet required.");
    EXPECT_EQ(web()->engineView(), nullptr);
    EXPECT_TRUE(infoView()->isVisible());
    ASSERT_NE(back(), nullptr);
    QTest::mouseClick(back(), Qt::LeftButton);
    EXPECT_FALSE(infoView()->isVisible());
    ASSERT_TRUE(waitUntil([this] {
        return mainView()->findChild<QWidget*>(QLatin1String(FlipOverlayName)) == nullptr;
    }));
    panel->controller().info();
    ASSERT_TRUE(waitUntil([this] { return plainText() != nullptr && back() != nullptr; }));
    QTest::keyClick(back(), Qt::Key_Escape);
    EXPECT_FALSE(infoView()->isVisible());
}

}  // namespace
}  // namespace kavex::qt
