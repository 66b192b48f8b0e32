// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

// The information page in the real web view plugin, offscreen, against a site served here.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QLoggingCategory>
#include <QPointer>
#include <QProcess>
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

#include "logging/Logging.h"
#include "qt/FlipTransition.h"
#include "qt/GlDriverChoice.h"
#include "qt/LogCategories.h"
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

// The panel's resident memory.
long residentBytes() {
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        return -1;
    }
    return statm.readAll().split(' ').value(1).toLong() * ::sysconf(_SC_PAGESIZE);
}

// The processor time a process has used, in clock ticks; -1 once it is gone or a zombie.
long processorTicks(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly)) {
        return -1;
    }
    const QByteArray text = stat.readAll();
    // The fields after the command's name, which is in parentheses and may hold spaces.
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    if (fields.value(0) == "Z") {
        return -1;
    }
    return fields.value(11).toLong() + fields.value(12).toLong();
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

    // The engine's widget that takes the user's input.
    QWidget* inputTarget() const {
        QWidget* view = web()->engineView()->widget();
        return view->focusProxy() != nullptr ? view->focusProxy() : view;
    }

    // The centre of the element in the view, scrolled into it.
    QPoint centreOf(const QString& selector) {
        const QVariantList centre =
            evaluate(QStringLiteral("(function () { const e = document.querySelector('%1');"
                                    " e.scrollIntoView({block: 'center'});"
                                    " const r = e.getBoundingClientRect();"
                                    " return [r.left + r.width / 2, r.top + r.height / 2]; })()")
                         .arg(selector))
                .toList();
        EXPECT_EQ(centre.size(), 2) << selector.toStdString();
        return centre.size() == 2 ? QPoint(centre[0].toInt(), centre[1].toInt()) : QPoint();
    }

    // A real click of the user's at a point of the view, unconfirmed.
    void clickAt(const QPoint& at) {
        QTest::mouseMove(inputTarget(), at);
        QTest::mouseClick(inputTarget(), Qt::LeftButton, {}, at);
    }

    // Runs the event loop for the given time, in which nothing is to happen.
    static void nothingHappensWithin(int milliseconds) {
        waitUntil([] { return false; }, milliseconds);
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

// The engine's account of how it set itself up stays off standard error, unless the user's own
// logging rules ask for it.
TEST(EngineLogging, TheEnginesSetUpStaysOffStandardErrorUnlessTheUserAsks) {
    struct Case {
        const char* rules;  // the user's QT_LOGGING_RULES, if any
        bool written;
    };
    const Case cases[] = {
        {nullptr, false},
        {"qt.webenginecontext.info=true", true},
        {"qt.webenginecontext*=true", true},
        {"qt.qpa.*=false", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rules != nullptr ? c.rules : "no rules");
        // A panel of its own opens the page in a process of its own: the engine speaks once.
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("QT_LOGGING_RULES"));
        if (c.rules != nullptr) {
            environment.insert(QStringLiteral("QT_LOGGING_RULES"), QLatin1String(c.rules));
        }
        child.setProcessEnvironment(environment);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_filter=InfoPage.FirstPageTurnsInAndLoads")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const QByteArray out = child.readAllStandardOutput();
        const QByteArray errors = child.readAllStandardError();
        if (out.contains("[  SKIPPED ]")) {
            GTEST_SKIP() << "the web engine could not start here";
        }
        ASSERT_TRUE(out.contains("[       OK ] InfoPage.FirstPageTurnsInAndLoads")) << out.data();
        EXPECT_EQ(errors.contains("qt.webenginecontext"), c.written) << errors.data();
        EXPECT_EQ(errors.contains("No suitable graphics backend found"), c.written);
    }
}

// The engine's quiet set-up adds its rules to the panel's own: the trace that KAVEX_TRACE=1 turned
// on stays on once the page has opened, and the engine's account stays off.
TEST_F(InfoPage, TheTraceStaysOnOnceThePageHasOpened) {
    qputenv("KAVEX_TRACE", "1");
    setUpLogging();
    qunsetenv("KAVEX_TRACE");
    ASSERT_TRUE(traceLog().isDebugEnabled());
    const bool opened = openFirstPage();
    const bool traced = traceLog().isDebugEnabled();
    const bool engineQuiet = !QLoggingCategory("qt.webenginecontext").isInfoEnabled();
    logging::addRules(QStringLiteral("kavex.tuner.trace.debug=false"));
    if (!opened) {
        return;
    }
    EXPECT_TRUE(traced);
    EXPECT_TRUE(engineQuiet);
}

// A slim bar shows from the start of the load, fed by the engine's progress, and goes the
// moment the page or the failure text shows.
TEST_F(InfoPage, ABarShowsWhileThePageLoads) {
    for (const bool reachable : {true, false}) {
        SCOPED_TRACE(reachable ? "page" : "failure text");
        test::ClosedPort closed;
        if (!reachable) {
            qputenv("KAVEX_INFO_SITE_BASE", QByteArray::fromStdString(closed.url()));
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
    // The engine itself refuses local files to a web page.
    tap(QStringLiteral("#file"));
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
    qputenv("KAVEX_INFO_SITE_BASE", QByteArray::fromStdString(closed.url()));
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

// The same link tapped twice in a row, and two links 0.6 s apart: each tap hands its own address
// to the system.
TEST_F(InfoPage, TapsInQuickSuccessionEachReachTheSystem) {
    const QString about = base() + "/about.html";
    const QString mail = QStringLiteral("mailto:someone@example.com");
    page(QStringLiteral("/info13.html"),
         QStringLiteral("<html><body style='margin:0'>"
                        "<a id='about' href='/about.html' style='display:block;height:60px'>a</a>"
                        "<a id='mail' href='%1' style='display:block;height:60px'>m</a>"
                        "</body></html>")
             .arg(mail));
    if (!openFirstPage()) {
        return;
    }
    const QPoint mailAt = centreOf(QStringLiteral("#mail"));
    tap(QStringLiteral("#about"));
    QElapsedTimer sinceFirst;
    sinceFirst.start();
    ASSERT_TRUE(waitUntil([&] { return opened().size() == 1; }));
    waitUntil([&] { return sinceFirst.elapsed() >= 600; }, 1000);
    const qint64 gap = sinceFirst.elapsed();
    clickAt(mailAt);
    ASSERT_TRUE(waitUntil([&] { return opened().size() == 2; }))
        << "the second tap came " << gap << " ms after the first";
    EXPECT_EQ(opened(), (std::vector<std::string>{about.toStdString(), mail.toStdString()}));
    RecordProperty("gapMs", static_cast<int>(gap));
}

// Pages whose own scripts try to ride the user's input to the system: a timer that moves the
// page to another host every 50 ms, handlers of the release of a tap or key that set a mail
// address, and a frame of another origin that moves the whole page. Taps on blank parts of the
// page and keys launch nothing; the page's real link still opens, once per tap or Enter.
struct RidingPage {
    const char* name;
    QString script;  // of the first page, with %1 for the site's port
    QString frame;   // a frame's page from another origin, if any, with %1 for the port
};

void PrintTo(const RidingPage& page, std::ostream* out) {
    *out << page.name;
}

class RidingPages : public InfoPage, public ::testing::WithParamInterface<RidingPage> {};

TEST_P(RidingPages, OnlyTheUsersOwnLinkReachesTheSystem) {
    const RidingPage& param = GetParam();
    const QString port = QString::number(site.port());
    const QString out = QStringLiteral("http://localhost:%1/real.html").arg(port);
    QString frame;
    if (!param.frame.isEmpty()) {
        page(QStringLiteral("/rider-frame.html"),
             QStringLiteral("<html><body style='margin:0;height:200px'><script>%1</script>"
                            "</body></html>")
                 .arg(QString(param.frame).replace(QLatin1String("%1"), port)));
        frame = QStringLiteral(
                    "<iframe id='frame' style='width:280px;height:200px;border:0'"
                    " src='http://localhost:%1/rider-frame.html'></iframe>")
                    .arg(port);
    }
    page(QStringLiteral("/info13.html"),
         QStringLiteral("<html><body style='margin:0'>"
                        "<div id='blank' style='height:120px'>nothing here</div>%1"
                        "<p><a id='out' href='%2'>out</a></p><script>%3</script></body></html>")
             .arg(frame, out, QString(param.script).replace(QLatin1String("%1"), port)));
    if (!openFirstPage()) {
        return;
    }
    if (!frame.isEmpty()) {
        ASSERT_TRUE(waitUntil([this] { return asked("/rider-frame.html"); }));
    }
    nothingHappensWithin(300);
    EXPECT_TRUE(opened().empty()) << "before any input: " << opened().front();

    tap(QStringLiteral("#blank"));
    nothingHappensWithin(1000);
    EXPECT_TRUE(opened().empty()) << "after a tap on a blank part: " << opened().front();
    if (!frame.isEmpty()) {
        clickAt(centreOf(QStringLiteral("#frame")));
        nothingHappensWithin(1000);
        EXPECT_TRUE(opened().empty()) << "after a tap in the frame: " << opened().front();
    }
    for (const Qt::Key key : {Qt::Key_Space, Qt::Key_Return}) {
        QTest::keyClick(inputTarget(), key);
        nothingHappensWithin(1000);
        EXPECT_TRUE(opened().empty()) << "after key " << key << ": " << opened().front();
    }
    EXPECT_EQ(url(), base() + "/info13.html");

    tap(QStringLiteral("#out"));
    ASSERT_TRUE(waitUntil([this] { return !opened().empty(); }));
    nothingHappensWithin(1000);
    EXPECT_EQ(opened(), std::vector<std::string>{out.toStdString()});

    // Enter on the focused link activates it as a tap does.
    evaluate(QStringLiteral("document.getElementById('out').focus(); true"));
    QTest::keyClick(inputTarget(), Qt::Key_Return);
    ASSERT_TRUE(waitUntil([this] { return opened().size() >= 2; }));
    nothingHappensWithin(1000);
    EXPECT_EQ(opened(), std::vector<std::string>(2, out.toStdString()));
    EXPECT_EQ(url(), base() + "/info13.html");
}

INSTANTIATE_TEST_SUITE_P(
    Riders, RidingPages,
    ::testing::Values(
        RidingPage{"Timer",
                   QStringLiteral("let n = 0; setInterval(() => {"
                                  " location.href = 'http://localhost:%1/timer' + n++; }, 50);"),
                   QString()},
        RidingPage{"ReleaseHandlers",
                   QStringLiteral("const mail = () => { location.href ="
                                  " 'mailto:rider@example.com?subject=Hello&body=Ridden%20tap'; };"
                                  " addEventListener('mouseup', mail);"
                                  " addEventListener('keyup', mail);"),
                   QString()},
        RidingPage{
            "CrossOriginFrame", QString(),
            QStringLiteral("const go = () => { top.location = 'http://localhost:%1/framed'; };"
                           " addEventListener('mouseup', go);"
                           " addEventListener('keyup', go); setInterval(go, 50);")}),
    [](const auto& test) { return std::string(test.param.name); });

// A form the user sends goes to the system; one a script sends after a tap elsewhere does not.
TEST_F(InfoPage, OnlyTheUsersOwnFormReachesTheSystem) {
    const QString action = QStringLiteral("http://localhost:%1/form").arg(site.port());
    page(QStringLiteral("/info13.html"),
         QStringLiteral("<html><body style='margin:0'>"
                        "<div id='blank' style='height:120px'>nothing here</div>"
                        "<form id='f' action='%1'><input name='q' value='v'>"
                        "<button id='send' type='submit'>send</button></form><script>"
                        "addEventListener('mouseup', (e) => {"
                        " if (e.target.id === 'blank') document.getElementById('f').submit(); });"
                        "</script></body></html>")
             .arg(action));
    if (!openFirstPage()) {
        return;
    }
    tap(QStringLiteral("#blank"));
    nothingHappensWithin(1000);
    EXPECT_TRUE(opened().empty()) << opened().front();
    tap(QStringLiteral("#send"));
    ASSERT_TRUE(waitUntil([this] { return !opened().empty(); }));
    nothingHappensWithin(500);
    EXPECT_EQ(opened(), std::vector<std::string>{(action + "?q=v").toStdString()});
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

// A page that turns away stops running, a busy one too; the next Info open shows the first page
// as ever, and its links work.
TEST_F(InfoPage, APageThatTurnsAwayStopsRunning) {
    page(QStringLiteral("/info13.html"),
         QStringLiteral("<html><body><p>first page</p>"
                        "<p><a id='out' href='/about.html'>about</a></p></body></html>"));
    page(QStringLiteral("/info-busy.html"),
         QStringLiteral("<html><body><p>busy</p><script>"
                        "setTimeout(() => { for (;;) {} }, 100);</script></body></html>"));
    if (!openFirstPage()) {
        return;
    }
    go(base() + "/info-busy.html");
    ASSERT_TRUE(waitUntil([this] { return finishes.size() >= 2 && finishes.back(); }));
    const qint64 renderer = test::renderProcessPid(engine());
    ASSERT_GT(renderer, 0);
    const long started = processorTicks(renderer);
    ASSERT_TRUE(waitUntil([&] { return processorTicks(renderer) > started + 20; }))
        << "the page never got busy";

    QTest::keyClick(panel->window(), Qt::Key_Escape);
    ASSERT_FALSE(infoView()->isVisible());
    // Stopped: gone, or using no processor time for a while.
    const auto stopped = [renderer] {
        const long before = processorTicks(renderer);
        nothingHappensWithin(300);
        const long after = processorTicks(renderer);
        return after < 0 || after == before;
    };
    EXPECT_TRUE(waitUntil(stopped, 10000)) << "the hidden page's process still runs";

    ASSERT_TRUE(waitUntil([this] {
        return mainView()->findChild<QWidget*>(QLatin1String(FlipOverlayName)) == nullptr;
    }));
    const std::size_t before = finishes.size();
    panel->controller().info();
    ASSERT_TRUE(waitUntil([&] { return finishes.size() > before && finishes.back(); }));
    EXPECT_EQ(url(), base() + "/info13.html");
    EXPECT_TRUE(pageText().startsWith("first page"));
    EXPECT_EQ(plainText(), nullptr);
    tap(QStringLiteral("#out"));
    ASSERT_TRUE(waitUntil([this] { return !opened().empty(); }));
    EXPECT_EQ(opened(), std::vector<std::string>{(base() + "/about.html").toStdString()});
}

// A page that floods the panel with title changes or console messages is cut short, as a page
// whose process died is, before the panel's memory grows by 50 MB over what the demo page takes.
struct FloodingPage {
    const char* name;
    const char* statement;  // run 1000 times a round, with n counting
};

void PrintTo(const FloodingPage& page, std::ostream* out) {
    *out << page.name;
}

class FloodingPages : public InfoPage, public ::testing::WithParamInterface<FloodingPage> {};

TEST_P(FloodingPages, AreCutShortBeforeThePanelGrows) {
    QFile demo(QStringLiteral(KAVEX_SOURCE_DIR "/demo/info13.html"));
    ASSERT_TRUE(demo.open(QIODevice::ReadOnly));
    page(QStringLiteral("/info13.html"), QString::fromUtf8(demo.readAll()));
    page(QStringLiteral("/info-flood.html"),
         QStringLiteral("<html><body><p>flood</p><script>let n = 0; const long = 'x'.repeat(200);"
                        "function round() { for (let i = 0; i < 1000; ++i) { %1; }"
                        " setTimeout(round, 0); } round();</script></body></html>")
             .arg(QLatin1String(GetParam().statement)));
    if (!openFirstPage()) {
        return;
    }
    nothingHappensWithin(1000);
    const long demoPage = residentBytes();

    go(base() + "/info-flood.html");
    long highest = demoPage;
    QElapsedTimer clock;
    clock.start();
    // Until the page is cut short and a second after, or until the memory shows the flood won.
    qint64 cutAt = -1;
    waitUntil(
        [&] {
            highest = std::max(highest, residentBytes());
            if (cutAt < 0 && plainText() != nullptr) {
                cutAt = clock.elapsed();
            }
            return (cutAt >= 0 && clock.elapsed() > cutAt + 1000) ||
                   highest - demoPage > (200 << 20);
        },
        10000);
    const bool cutShort = plainText() != nullptr;

    RecordProperty("demoPageMB", static_cast<int>(demoPage >> 20));
    RecordProperty("highestMB", static_cast<int>(highest >> 20));
    RecordProperty("cutShortMs", static_cast<int>(cutAt));
    EXPECT_LT(highest - demoPage, 50L << 20)
        << "demo page " << (demoPage >> 20) << " MB, flooding page up to " << (highest >> 20)
        << " MB";
    EXPECT_TRUE(cutShort);
    if (cutShort) {
        EXPECT_EQ(plainText()->text(), "Internet required.");
    }
}

INSTANTIATE_TEST_SUITE_P(Floods, FloodingPages,
                         ::testing::Values(FloodingPage{"Titles", "document.title = n++ + long"},
                                           FloodingPage{"Console", "console.error(n++ + long)"}),
                         [](const auto& test) { return std::string(test.param.name); });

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
