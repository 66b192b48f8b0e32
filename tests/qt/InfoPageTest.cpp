// The information page in the real web view plugin, offscreen, against a site served here.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QFile>
#include <QLabel>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/qt/FlipTransition.h"
#include "platform/qt/QtPanel.h"
#include "platform/qt/QtWebView.h"

namespace kavex::qt {
namespace {

constexpr int Wait = 8000;

// A tiny HTTP/1.0 site on a free loopback port; remembers every path asked for.
class Site {
public:
    Site() {
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
    }
    QString base() const { return QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort()); }
    quint16 port() const { return server_.serverPort(); }
    bool asked(const QString& path) const { return paths.contains(path); }

    std::map<QString, QString> pages;
    QStringList paths;

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                buffers_[socket] += socket->readAll();
                const QByteArray& request = buffers_[socket];
                if (!request.contains("\r\n\r\n")) {
                    return;
                }
                const QString path = QString::fromLatin1(request.split(' ').value(1));
                buffers_.erase(socket);
                paths << path;
                auto it = pages.find(path);
                const QByteArray body =
                    it == pages.end() ? QByteArray("<p>none</p>") : it->second.toUtf8();
                socket->write(it == pages.end() ? "HTTP/1.0 404 Not Found\r\n"
                                                : "HTTP/1.0 200 OK\r\n");
                socket->write("Content-Type: text/html; charset=utf-8\r\nContent-Length: " +
                              QByteArray::number(body.size()) + "\r\n\r\n" + body);
                socket->disconnectFromHost();
            });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    QTcpServer server_;
    std::map<QTcpSocket*, QByteArray> buffers_;
};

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

quint16 closedPort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class InfoPage : public ::testing::Test {
protected:
    void SetUp() override {
        site.pages[QStringLiteral("/info13.html")] =
            QStringLiteral("<html><body><p>first page</p></body></html>");
        site.pages[QStringLiteral("/info2.html")] =
            QStringLiteral("<html><body><p>second page</p></body></html>");
        site.pages[QStringLiteral("/about.html")] =
            QStringLiteral("<html><body><p>about</p></body></html>");
        site.pages[QStringLiteral("/info-frames.html")] = QStringLiteral(
            "<html><body><p>frames</p><iframe src='/about.html'></iframe>"
            "<iframe src='mailto:frame@example.com'></iframe>"
            "<iframe src='kavex-test:frame'></iframe></body></html>");
        qputenv("KAVEX_INFO_SITE_BASE", site.base().toUtf8());
        qunsetenv("KAVEX_PLUGIN_DIR");
    }

    void TearDown() override {
        qunsetenv("KAVEX_INFO_SITE_BASE");
        qunsetenv("KAVEX_PLUGIN_DIR");
    }

    // A panel on screen with its system hand-off recorded.
    void makePanel() {
        panel = std::make_unique<QtPanel>(closedPort());
        panel->platform().openAddressHook = [this](const std::string& address) {
            opened.push_back(address);
        };
        panel->window()->resize(320, 480);
        panel->window()->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel->window()));
        web()->loadFinishedHook = [this](bool ok) { finishes.push_back(ok); };
    }

    QtWebView* web() const { return static_cast<QtWebView*>(panel->controller().webView); }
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
        web()->engineView()->runJavaScript(
            QStringLiteral("document.body ? document.body.innerText : ''"),
            [&](const QVariant& value) {
                text = value.toString();
                done = true;
            });
        EXPECT_TRUE(waitUntil([&] { return done; }, Wait));
        return text.trimmed();
    }

    void go(const QString& address) {
        web()->engineView()->runJavaScript(QStringLiteral("location.href = '%1';").arg(address),
                                           {});
    }

    QString url() const { return web()->engineView()->url().toString(); }

    Site site;
    std::unique_ptr<QtPanel> panel;
    std::vector<std::string> opened;
    std::vector<bool> finishes;
};

TEST_F(InfoPage, FirstPageTurnsInAndLoads) {
    if (!openFirstPage()) {
        return;
    }
    EXPECT_TRUE(finishes.front());
    EXPECT_EQ(url(), site.base() + "/info13.html");
    EXPECT_EQ(pageText(), "first page");
    EXPECT_TRUE(infoView()->isVisible());
    EXPECT_EQ(infoView()->geometry(), mainView()->rect());
    EXPECT_TRUE(opened.empty());
    // The turn is an overlay on the main view that goes away when it is over.
    EXPECT_TRUE(waitUntil(
        [this] {
            return mainView()->findChild<QWidget*>(QLatin1String(FlipOverlayName)) == nullptr;
        },
        Wait));
}

TEST_F(InfoPage, InfoPagesLoadInPlace) {
    if (!openFirstPage()) {
        return;
    }
    go(site.base() + "/info2.html");
    ASSERT_TRUE(waitUntil([this] { return finishes.size() >= 2; }, Wait));
    EXPECT_TRUE(finishes.back());
    EXPECT_EQ(url(), site.base() + "/info2.html");
    EXPECT_EQ(pageText(), "second page");
    EXPECT_TRUE(opened.empty());
}

TEST_F(InfoPage, OtherAddressesGoToTheSystemAndLeaveThePage) {
    if (!openFirstPage()) {
        return;
    }
    const QString otherHost = QStringLiteral("http://localhost:%1/info2.html").arg(site.port());
    const QString addresses[] = {site.base() + "/about.html", otherHost,
                                 QStringLiteral("mailto:someone@example.com")};
    for (const QString& address : addresses) {
        SCOPED_TRACE(address.toStdString());
        const std::size_t before = opened.size();
        const std::size_t finished = finishes.size();
        go(address);
        ASSERT_TRUE(waitUntil([&] { return opened.size() > before; }, Wait));
        EXPECT_EQ(opened.back(), address.toStdString());
        // A refused navigation ends its load too; that is no failure.
        ASSERT_TRUE(waitUntil([&] { return finishes.size() > finished; }));
        EXPECT_FALSE(finishes.back());
        EXPECT_EQ(url(), site.base() + "/info13.html");
        EXPECT_EQ(pageText(), "first page");
    }
    EXPECT_EQ(opened.size(), 3u);
    EXPECT_FALSE(site.asked("/about.html"));
    EXPECT_FALSE(site.asked("/info2.html"));
}

TEST_F(InfoPage, OnlyWebAndMailAddressesReachTheSystem) {
    if (!openFirstPage()) {
        return;
    }
    // The engine asks about an unknown scheme, the rule hands it on, the system never sees it.
    go(QStringLiteral("kavex-test:somewhere"));
    ASSERT_TRUE(waitUntil([&] { return finishes.size() >= 2; }));
    // The engine itself refuses local files to a web page.
    go(QStringLiteral("file:///etc/hostname"));
    go(site.base() + "/about.html");
    ASSERT_TRUE(waitUntil([&] { return !opened.empty(); }, Wait));
    EXPECT_EQ(opened, std::vector<std::string>{(site.base() + "/about.html").toStdString()});
}

TEST_F(InfoPage, BackLinkClosesThePageWithoutLoadingIt) {
    if (!openFirstPage()) {
        return;
    }
    go(site.base() + "/back.html");
    ASSERT_TRUE(waitUntil([this] { return !infoView()->isVisible(); }, Wait));
    EXPECT_FALSE(site.asked("/back.html"));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(url(), site.base() + "/info13.html");
}

TEST_F(InfoPage, FramesLoadInsideAndNeverReachTheSystem) {
    if (!openFirstPage()) {
        return;
    }
    go(site.base() + "/info-frames.html");
    ASSERT_TRUE(waitUntil([this] { return site.asked("/about.html"); }, Wait));
    ASSERT_TRUE(waitUntil([this] { return finishes.size() >= 2; }, Wait));
    EXPECT_EQ(url(), site.base() + "/info-frames.html");
    EXPECT_TRUE(opened.empty());
}

TEST_F(InfoPage, UnreachableSiteShowsTheFailureTextAndStaysOpen) {
    qputenv("KAVEX_INFO_SITE_BASE",
            QStringLiteral("http://127.0.0.1:%1").arg(closedPort()).toUtf8());
    if (!openFirstPage()) {
        return;
    }
    // The failure text arrives as the page's own data: address, past the link rule.
    ASSERT_TRUE(waitUntil([this] { return url().startsWith("data:"); }, Wait));
    ASSERT_TRUE(waitUntil([this] { return pageText() == "Internet required."; }, Wait));
    EXPECT_TRUE(infoView()->isVisible());
    EXPECT_TRUE(opened.empty());
}

// The demo site's own pages, followed by clicking their links.
TEST_F(InfoPage, DemoSiteLinksFollowTheRule) {
    for (const char* name : {"info13.html", "info2.html"}) {
        QFile file(QStringLiteral(KAVEX_SOURCE_DIR "/demo/") + QLatin1String(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        site.pages[QStringLiteral("/") + QLatin1String(name)] = QString::fromUtf8(file.readAll());
    }
    if (!openFirstPage()) {
        return;
    }
    auto click = [this](const QString& href) {
        web()->engineView()->runJavaScript(
            QStringLiteral("document.querySelector('a[href=\"%1\"]').click();").arg(href), {});
    };
    const std::pair<QString, std::string> toSystem[] = {
        {QStringLiteral("about.html"), (site.base() + "/about.html").toStdString()},
        {QStringLiteral("https://www.debian.org/"), "https://www.debian.org/"},
        {QStringLiteral("mailto:hello@kavex.com?subject=KavexTuner"),
         "mailto:hello@kavex.com?subject=KavexTuner"},
    };
    for (const auto& [href, address] : toSystem) {
        const std::size_t before = opened.size();
        click(href);
        ASSERT_TRUE(waitUntil([&] { return opened.size() > before; })) << href.toStdString();
        EXPECT_EQ(opened.back(), address);
    }
    EXPECT_EQ(url(), site.base() + "/info13.html");

    // In place: each page has loaded before its own link is clicked.
    for (const char* page : {"info2.html", "info13.html"}) {
        const std::size_t before = finishes.size();
        click(QLatin1String(page));
        ASSERT_TRUE(waitUntil([&] { return finishes.size() > before && finishes.back(); }));
        EXPECT_EQ(url(), site.base() + "/" + page);
    }
    click(QStringLiteral("back.html"));
    ASSERT_TRUE(waitUntil([this] { return !infoView()->isVisible(); }));
    EXPECT_FALSE(site.asked("/back.html"));
    EXPECT_EQ(opened.size(), 3u);
}

// A link that asks for a window of its own stays in the panel's rule.
TEST_F(InfoPage, NewWindowLinksFollowTheRule) {
    site.pages[QStringLiteral("/info13.html")] = QStringLiteral(
        "<html><body><a id='out' target='_blank' href='/about.html'>out</a>"
        "<a id='in' target='_blank' href='/info2.html'>in</a></body></html>");
    if (!openFirstPage()) {
        return;
    }
    web()->engineView()->runJavaScript(QStringLiteral("document.getElementById('out').click();"),
                                       {});
    ASSERT_TRUE(waitUntil([this] { return !opened.empty(); }));
    EXPECT_EQ(opened, std::vector<std::string>{(site.base() + "/about.html").toStdString()});
    const std::size_t before = finishes.size();
    web()->engineView()->runJavaScript(QStringLiteral("document.getElementById('in').click();"),
                                       {});
    ASSERT_TRUE(waitUntil([&] { return finishes.size() > before && finishes.back(); }));
    EXPECT_EQ(url(), site.base() + "/info2.html");
    EXPECT_EQ(pageText(), "second page");
    EXPECT_EQ(opened.size(), 1u);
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
}

}  // namespace
}  // namespace kavex::qt
