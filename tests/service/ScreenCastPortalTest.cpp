// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kavex2/RestoreToken.h"
#include "kavex2/ScreenCastPortal.h"
#include "tests/support/PortalDesktop.h"

namespace kavex2::test {
namespace {

using Outcome = ScreenCastPortal::Outcome;

constexpr int boundMs = 10000;
// The same colour as foreground-color in the source below; change both together. Pixel checks mask
// off the top byte, since BGRx does not define its fourth byte.
const QRgb screenColour = qRgb(0x20, 0x80, 0xc0);
const QString screen = QStringLiteral(
    "videotestsrc is-live=true pattern=solid-color foreground-color=0xff2080c0 ! "
    "video/x-raw,format=BGRx,width=320,height=240,framerate=30/1");

// Runs the event loop until the condition holds, for the bound at most.
bool waitFor(const std::function<bool()>& condition, int ms = boundMs) {
    // The condition is tested before the deadline, so one that comes true during the last round
    // still counts. A wait for something that must not happen takes the whole bound.
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // Signals and D-Bus replies arrive only while an event loop runs. Each round runs one for
        // 10 ms and then looks at the condition again.
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// What the portal client said.
class Heard {
public:
    // The connections have context_ as their receiver, so they end with this object and no lambda
    // runs with a dangling this.
    explicit Heard(ScreenCastPortal& portal) {
        QObject::connect(&portal, &ScreenCastPortal::started, &context_,
                         [this](quint32 node) { nodes.push_back(node); });
        QObject::connect(&portal, &ScreenCastPortal::failed, &context_,
                         [this](Outcome outcome, const QString& message) {
                             failures.emplace_back(outcome, message);
                         });
        QObject::connect(&portal, &ScreenCastPortal::ended, &context_,
                         [this](const QString& reason) { endings.push_back(reason); });
    }
    // Endings do not count: this tells whether a start has come to a result, good or bad. Waiting
    // on it lets a failure show at once instead of after the whole bound.
    bool anything() const { return !nodes.empty() || !failures.empty(); }

    std::vector<quint32> nodes;
    std::vector<std::pair<Outcome, QString>> failures;
    std::vector<QString> endings;

private:
    // Declared last and so destroyed first, which cuts the connections while the vectors they fill
    // still exist.
    QObject context_;
};

// The frames of a shared stream, read as the service reads them: the pipeline the portal client
// gives, its appsink pulled.
class Stream {
public:
    Stream(int remote, quint32 node) {
        GError* error = nullptr;
        // gst_parse_launch can return a pipeline and set an error as well, so the two are checked
        // separately.
        pipeline_ =
            gst_parse_launch(qUtf8Printable(ScreenCastPortal::pipeline(remote, node)), &error);
        if (error) {
            error_ = QString::fromUtf8(error->message);
            g_clear_error(&error);
        }
        if (pipeline_) {
            // This takes a reference that the destructor gives back. It finds nothing unless the
            // portal client's pipeline text names its appsink "sink"; receive() then returns 0.
            sink_ = gst_bin_get_by_name(GST_BIN(pipeline_), "sink");
            gst_element_set_state(pipeline_, GST_STATE_PLAYING);
        }
    }
    ~Stream() {
        if (pipeline_) {
            // GStreamer requires an element to be in the NULL state before its last reference
            // goes.
            gst_element_set_state(pipeline_, GST_STATE_NULL);
            if (sink_) {
                gst_object_unref(sink_);
            }
            gst_object_unref(pipeline_);
        }
    }
    const QString& error() const { return error_; }

    // How many of wanted frames came within the bound; the last one in last.
    int receive(int wanted, int ms = boundMs) {
        int frames = 0;
        QDeadlineTimer deadline(ms);
        while (sink_ && frames < wanted && !deadline.hasExpired()) {
            // A pull waits 100 ms at most, so the deadline is looked at again even when no frame
            // comes. A null sample means a timeout or the end of the stream, and the loop goes on
            // until the bound.
            GstSample* sample =
                gst_app_sink_try_pull_sample(GST_APP_SINK(sink_), 100 * GST_MSECOND);
            if (!sample) {
                continue;
            }
            GstVideoInfo info;
            GstMapInfo map;
            GstBuffer* buffer = gst_sample_get_buffer(sample);
            // A sample without a buffer, without readable video caps or that cannot be mapped is
            // released below without being counted.
            if (buffer && gst_video_info_from_caps(&info, gst_sample_get_caps(sample)) &&
                gst_buffer_map(buffer, &map, GST_MAP_READ)) {
                // The QImage only borrows the mapped memory, so copy() must come before the unmap.
                // The stride is taken from the video info because rows may be padded beyond width
                // times 4 bytes.
                last = QImage(map.data, GST_VIDEO_INFO_WIDTH(&info), GST_VIDEO_INFO_HEIGHT(&info),
                              GST_VIDEO_INFO_PLANE_STRIDE(&info, 0), QImage::Format_RGB32)
                           .copy();
                gst_buffer_unmap(buffer, &map);
                ++frames;
            }
            // The buffer belongs to the sample, so the sample is released after the unmap.
            gst_sample_unref(sample);
        }
        return frames;
    }

    QImage last;

private:
    GstElement* pipeline_ = nullptr;
    GstElement* sink_ = nullptr;
    QString error_;
};

// Finds a recorded call by method, with nth counting from 0 among calls of that method. For nth 1
// the first match lowers nth to 0 and the second is returned; calls of other methods leave nth
// alone. An empty object means there is no such call, which the tests also use to wait for one.
QJsonObject callOf(const QJsonArray& calls, const QString& method, int nth = 0) {
    for (const QJsonValue& call : calls) {
        if (call[QStringLiteral("method")] == method && nth-- == 0) {
            return call.toObject();
        }
    }
    return {};
}

class PortalTest : public testing::Test {
protected:
    static void SetUpTestSuite() { gst_init(nullptr, nullptr); }

    // Sets up the desktop but starts no portal, so that tests can also run without one or start it
    // with their own arguments.
    void SetUp() override {
        desktop_ = std::make_unique<PortalDesktop>(screen);
        if (!desktop_->unavailable().isEmpty()) {
            GTEST_SKIP() << qPrintable(desktop_->unavailable());
        }
    }

    void startPortal(const QStringList& arguments = {}) {
        ASSERT_TRUE(desktop_->startPortal(arguments)) << "the stand-in portal did not start";
    }

    // Clients of one test share the desktop's state directory, so a later client finds the token
    // an earlier one stored.
    std::unique_ptr<ScreenCastPortal> client() {
        return std::make_unique<ScreenCastPortal>(desktop_->stateDirectory(), desktop_->bus());
    }

    void control(const QString& method, const QVariantList& arguments = {}) {
        const QDBusMessage reply = desktop_->control(method, arguments);
        ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << qPrintable(reply.errorMessage());
    }

    QString storedToken() const { return RestoreToken(desktop_->stateDirectory()).load(); }

    std::unique_ptr<PortalDesktop> desktop_;
};

TEST_F(PortalTest, SharesAMonitorThroughPipeWire) {
    startPortal();
    auto portal = client();
    Heard heard(*portal);
    portal->start();
    EXPECT_TRUE(portal->busy());
    // start() leaves the client busy, and the outcome arrives as a signal once the event loop
    // runs.
    ASSERT_TRUE(waitFor([&] { return heard.anything(); }));
    ASSERT_TRUE(heard.failures.empty()) << qPrintable(heard.failures.front().second);
    ASSERT_EQ(heard.nodes.size(), 1u);
    EXPECT_TRUE(portal->streaming());
    EXPECT_EQ(portal->node(), heard.nodes.front());
    ASSERT_GE(portal->remote(), 0);

    Stream stream(portal->remote(), portal->node());
    ASSERT_TRUE(stream.error().isEmpty()) << qPrintable(stream.error());
    // At 30 frames a second, ten frames take about a third of a second, far within the bound.
    ASSERT_EQ(stream.receive(10), 10);
    EXPECT_EQ(stream.last.size(), QSize(320, 240));
    EXPECT_EQ(stream.last.pixel(160, 120) & 0xffffff, screenColour & 0xffffff);

    const QJsonArray calls = desktop_->calls();
    QStringList methods;
    for (const QJsonValue& call : calls) {
        methods << call[QStringLiteral("method")].toString();
    }
    // Comparing the joined names checks the order and also that no call was repeated or added.
    EXPECT_EQ(methods.join(u' '), QStringLiteral("CreateSession SelectSources Start "
                                                 "OpenPipeWireRemote"));
    const QJsonObject select =
        callOf(calls, QStringLiteral("SelectSources")).value(QStringLiteral("options")).toObject();
    EXPECT_EQ(select.value(QStringLiteral("types")).toInt(), 1);
    // The default of true makes a missing option fail here, just as a wrong one does.
    EXPECT_EQ(select.value(QStringLiteral("multiple")).toBool(true), false);
    EXPECT_EQ(select.value(QStringLiteral("cursor_mode")).toInt(), 1);
    EXPECT_EQ(select.value(QStringLiteral("persist_mode")).toInt(), 2);
    // The state directory is new, so there is no token to send yet.
    EXPECT_FALSE(select.contains(QStringLiteral("restore_token")));
    for (const QJsonValue& call : calls) {
        // OpenPipeWireRemote returns its descriptor in the reply itself. The other calls answer
        // through a Request object, whose path the caller can work out beforehand from the
        // handle_token.
        if (call[QStringLiteral("method")] != QStringLiteral("OpenPipeWireRemote")) {
            EXPECT_TRUE(
                call[QStringLiteral("options")].toObject().contains(QStringLiteral("handle_token")))
                << qPrintable(call[QStringLiteral("method")].toString());
        }
    }
    EXPECT_EQ(storedToken(), QStringLiteral("stand-in-token-1"));
}

TEST_F(PortalTest, SecondStartSendsTheStoredToken) {
    startPortal();
    {
        auto first = client();
        Heard heard(*first);
        first->start();
        ASSERT_TRUE(waitFor([&] { return heard.anything(); }));
        ASSERT_EQ(heard.nodes.size(), 1u);
    }
    ASSERT_EQ(storedToken(), QStringLiteral("stand-in-token-1"));
    // The file is the token only, for its owner only.
    const QString path = RestoreToken(desktop_->stateDirectory()).path();
    // Everything but reading and writing by the owner must be off, execute bits included. Qt
    // reports the current user's rights as separate User flags, so those are masked out too.
    EXPECT_EQ(QFile::permissions(path) &
                  ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
              QFile::Permissions());

    auto second = client();
    Heard heard(*second);
    second->start();
    ASSERT_TRUE(waitFor([&] { return heard.anything(); }));
    ASSERT_EQ(heard.nodes.size(), 1u);
    // The record covers both clients: call 0 is the first client's, call 1 the second's.
    const QJsonObject select = callOf(desktop_->calls(), QStringLiteral("SelectSources"), 1)
                                   .value(QStringLiteral("options"))
                                   .toObject();
    EXPECT_EQ(select.value(QStringLiteral("restore_token")).toString(),
              QStringLiteral("stand-in-token-1"));
    // A token is good once: the new one takes its place.
    EXPECT_EQ(storedToken(), QStringLiteral("stand-in-token-2"));
}

// A portal that answers before its reply is out: only a caller that subscribed to the Response
// before calling hears it.
TEST_F(PortalTest, AnswerBeforeTheReplyIsHeard) {
    startPortal();
    // Has to be set before start(), as it changes how the portal answers the client's requests.
    control(QStringLiteral("Early"), {true});
    auto portal = client();
    Heard heard(*portal);
    portal->start();
    ASSERT_TRUE(waitFor([&] { return heard.anything(); }));
    EXPECT_EQ(heard.nodes.size(), 1u);
    EXPECT_TRUE(heard.failures.empty());
}

// One way to be turned down: the portal method that is answered with the response code, and a part
// of the message the user must get.
struct Refusal {
    const char* name;
    const char* method;
    uint response;
    const char* says;
};

// The message follows the response code and not the method: code 1 gives the same text for Start
// and SelectSources, and code 2 for Start and CreateSession.
const Refusal refusals[] = {
    {"cancelled dialog", "Start", 1, "cancelled in the desktop's dialog"},
    {"refused by the desktop", "Start", 2, "allow screen sharing"},
    {"cancelled source choice", "SelectSources", 1, "cancelled in the desktop's dialog"},
    {"session refused", "CreateSession", 2, "allow screen sharing"},
};

class PortalRefusal : public PortalTest, public testing::WithParamInterface<Refusal> {};

TEST_P(PortalRefusal, GivesOneLineAndNoStream) {
    startPortal();
    // fromValue keeps the code an unsigned integer, so it travels over D-Bus with that type.
    control(QStringLiteral("Answer"),
            {QString::fromLatin1(GetParam().method), QVariant::fromValue(GetParam().response)});
    RestoreToken(desktop_->stateDirectory()).save(QStringLiteral("earlier-token"));
    auto portal = client();
    Heard heard(*portal);
    portal->start();
    ASSERT_TRUE(waitFor([&] { return heard.anything(); }));
    EXPECT_TRUE(heard.nodes.empty());
    ASSERT_EQ(heard.failures.size(), 1u);
    EXPECT_EQ(heard.failures.front().first, Outcome::Refused);
    const QString message = heard.failures.front().second;
    EXPECT_TRUE(message.contains(QLatin1String(GetParam().says))) << qPrintable(message);
    EXPECT_FALSE(message.contains(u'\n'));
    EXPECT_FALSE(portal->busy());
    EXPECT_EQ(portal->remote(), -1);
    // Nothing more is asked by itself: no dialog follows another.
    const int asked = desktop_->calls().size();
    // This wait is meant to run out. The event loop keeps running for the 500 ms, so a repeated
    // request would be recorded.
    EXPECT_FALSE(waitFor([&] { return desktop_->calls().size() > asked; }, 500))
        << "asked again within 500 ms";
}

// GoogleTest accepts letters, digits and underscores in these names, so "cancelled dialog" becomes
// "cancelled_dialog". The cast is needed because isalnum is undefined for negative char values.
std::string refusalName(const testing::TestParamInfo<Refusal>& info) {
    std::string name = info.param.name;
    for (char& c : name) {
        c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(Table, PortalRefusal, testing::ValuesIn(refusals), refusalName);

TEST_F(PortalTest, NoPortalSaysWhatToInstall) {
    // No startPortal() here: the bus is there, but nobody on it offers the portal.
    auto portal = client();
    Heard heard(*portal);
    portal->start();
    ASSERT_TRUE(waitFor([&] { return heard.anything(); }));
    ASSERT_EQ(heard.failures.size(), 1u);
    EXPECT_EQ(heard.failures.front().first, Outcome::NoPortal);
    EXPECT_TRUE(heard.failures.front().second.contains(QLatin1String("install xdg-desktop-portal")))
        << qPrintable(heard.failures.front().second);
}

TEST_F(PortalTest, NoSessionBusSaysSo) {
    // No socket exists at this address, so the client gets a connection that never connected. It
    // has a name of its own and leaves other connections alone.
    ScreenCastPortal portal(desktop_->stateDirectory(),
                            QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent"),
                                                          QStringLiteral("no-bus")));
    Heard heard(portal);
    portal.start();
    ASSERT_TRUE(waitFor([&] { return heard.anything(); }));
    ASSERT_EQ(heard.failures.size(), 1u);
    EXPECT_EQ(heard.failures.front().first, Outcome::NoPortal);
    EXPECT_TRUE(heard.failures.front().second.contains(QLatin1String("no D-Bus session bus")));
    // Qt keeps a named connection registered until it is disconnected by name.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

TEST_F(PortalTest, PortalWithoutScreenCastSaysWhatToInstall) {
    startPortal({QStringLiteral("--no-screencast")});
    auto portal = client();
    Heard heard(*portal);
    portal->start();
    ASSERT_TRUE(waitFor([&] { return heard.anything(); }));
    ASSERT_EQ(heard.failures.size(), 1u);
    EXPECT_EQ(heard.failures.front().first, Outcome::NoScreenCast);
    EXPECT_TRUE(heard.failures.front().second.contains(QLatin1String("xdg-desktop-portal-gnome")))
        << qPrintable(heard.failures.front().second);
    // Found out before any dialog could open.
    EXPECT_TRUE(desktop_->calls().isEmpty());
}

TEST_F(PortalTest, PortalThatGoesAwayMidwaySaysSo) {
    startPortal();
    // Held at the dialog, the way a user who has not answered yet holds it.
    control(QStringLiteral("Hold"), {QStringLiteral("Start")});
    auto portal = client();
    Heard heard(*portal);
    portal->start();
    // Waits until the portal has recorded Start, so that it vanishes while the dialog is pending
    // and not during an earlier step.
    ASSERT_TRUE(
        waitFor([&] { return !callOf(desktop_->calls(), QStringLiteral("Start")).isEmpty(); }));
    EXPECT_TRUE(portal->busy());
    EXPECT_FALSE(heard.anything());
    control(QStringLiteral("Vanish"));
    ASSERT_TRUE(waitFor([&] { return heard.anything(); }));
    // No stream had started, so this is reported as a failure; once streaming, the same loss
    // arrives as an ending.
    ASSERT_EQ(heard.failures.size(), 1u);
    EXPECT_EQ(heard.failures.front().first, Outcome::NoPortal);
}

TEST_F(PortalTest, EndedStreamEndsAndANewOneIsOffered) {
    startPortal();
    auto portal = client();
    Heard heard(*portal);
    portal->start();
    ASSERT_TRUE(waitFor([&] { return !heard.nodes.empty(); }));
    {
        // The block destroys this stream before the portal is started again.
        Stream stream(portal->remote(), portal->node());
        ASSERT_EQ(stream.receive(5), 5);
        control(QStringLiteral("EndStream"));
        ASSERT_TRUE(waitFor([&] { return !heard.endings.empty(); }));
        EXPECT_EQ(heard.endings.front(), QStringLiteral("the desktop stopped sharing the screen"));
        EXPECT_FALSE(portal->busy());
        EXPECT_EQ(portal->remote(), -1);
    }
    portal->start();
    // Heard keeps nodes from both starts, so the second success makes two.
    ASSERT_TRUE(waitFor([&] { return heard.nodes.size() == 2; }));
    // remote() and node() are read afresh, since the first remote was given up when the stream
    // ended.
    Stream again(portal->remote(), portal->node());
    EXPECT_EQ(again.receive(5), 5);
    EXPECT_EQ(again.last.pixel(10, 10) & 0xffffff, screenColour & 0xffffff);
}

TEST_F(PortalTest, PortalGoingAwayEndsTheStream) {
    startPortal();
    auto portal = client();
    Heard heard(*portal);
    portal->start();
    ASSERT_TRUE(waitFor([&] { return !heard.nodes.empty(); }));
    control(QStringLiteral("Vanish"));
    ASSERT_TRUE(waitFor([&] { return !heard.endings.empty(); }));
    // The reason differs from the one for a stream the desktop stopped, so the two cases can be
    // told apart.
    EXPECT_EQ(heard.endings.front(), QStringLiteral("the desktop portal went away"));
    EXPECT_FALSE(portal->streaming());
}

TEST_F(PortalTest, StopEndsTheSession) {
    startPortal();
    auto portal = client();
    Heard heard(*portal);
    portal->start();
    ASSERT_TRUE(waitFor([&] { return !heard.nodes.empty(); }));
    portal->stop();
    // Closing is seen from the portal's side, by waiting until it records the call.
    EXPECT_TRUE(waitFor(
        [&] { return !callOf(desktop_->calls(), QStringLiteral("Session.Close")).isEmpty(); }));
    // A stop the caller asked for is not announced as an ending.
    EXPECT_TRUE(heard.endings.empty());
}

}  // namespace
}  // namespace kavex2::test
