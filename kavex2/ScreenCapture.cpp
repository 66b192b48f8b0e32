// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "kavex2/ScreenCapture.h"

#include <fcntl.h>
#include <gst/gst.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

#include "kavex2/CaptureProcess.h"
#include "kavex2/FrameChannel.h"
#include "kavex2/LogCategories.h"
#include "kavex2/ScreenCastPortal.h"

namespace kavex2 {

namespace {

using namespace frames;

// Which Debian package brings each element of the pipeline.
struct Element {
    const char* element;
    const char* package;
};
const Element xElements[] = {{"ximagesrc", "gstreamer1.0-plugins-good"},
                             {"videoconvert", "gstreamer1.0-plugins-base"},
                             {"appsink", "gstreamer1.0-plugins-base"}};
const Element portalElements[] = {{"pipewiresrc", "gstreamer1.0-pipewire"},
                                  {"videoconvert", "gstreamer1.0-plugins-base"},
                                  {"appsink", "gstreamer1.0-plugins-base"}};

// pipewiresrc sends a frame only when the screen changes; it repeats the last one this often, so
// that a still screen is told from a stream that has stopped.
constexpr int keepaliveMilliseconds = 1000;

// A killed capture process ends at once; this only keeps a process the kernel holds in an
// uninterruptible wait from holding the service's end.
constexpr int reapBoundMilliseconds = 500;

// Returns an empty string when GStreamer starts and each element of the chosen pipeline is found,
// otherwise a message about the first thing lacking. The constructor keeps the result in missing_,
// and available() is true only while that is empty, so a plugin installed later is noticed only by
// a new ScreenCapture.
QString missingPlugins(bool portal) {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        const QString message =
            QStringLiteral(
                "GStreamer cannot start (%1): install the Debian package "
                "libgstreamer1.0-0")
                .arg(QString::fromUtf8(error ? error->message : "unknown error"));
        g_clear_error(&error);
        return message;
    }
    for (const auto& [element, package] : portal ? portalElements : xElements) {
        GstElementFactory* factory = gst_element_factory_find(element);
        if (!factory) {
            return QStringLiteral(
                       "the GStreamer plugin '%1' is missing: install the Debian package %2")
                .arg(QLatin1String(element), QLatin1String(package));
        }
        // The lookup returns a reference of its own, which is given back here because only the
        // element's presence matters.
        gst_object_unref(factory);
    }
    return {};
}

// Makes a value one quoted word of a pipeline description. Backslashes are doubled before quotes
// are escaped; in the other order the backslash added for a quote would be doubled too, and the
// quote would end the word early.
QString quoted(QString value) {
    value.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
    return u'"' + value + u'"';
}

}  // namespace

// The capture process's frame memory as mapped here; held by every image painted from it.
struct ScreenCapture::Memory {
    std::uint8_t* base = nullptr;
    std::size_t size = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    // Kept open for a window that hands the frames to its display as they are.
    int fd = -1;
    // Tells one mapping from another where fd cannot, because the system reuses descriptor numbers
    // once they are closed.
    quint64 id = 0;

    // Runs when the last holder lets go: memory_ or an image made by takeFrame(), whichever lives
    // longer.
    ~Memory() {
        if (base) {
            ::munmap(base, size);
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
    Header* header() const { return reinterpret_cast<Header*>(base); }
    // The slots follow the header back to back, all of one size, so slot 2 begins at headerBytes +
    // 2 * slotBytes. The index is not checked here; callers must pass one below slotCount.
    const std::uint8_t* slot(std::uint32_t index) const {
        return base + headerBytes + index * slotBytes(stride, height);
    }
};

ScreenCapture::Pipeline ScreenCapture::pipeline(const QString& source, const QRect& area) {
    QString description = QStringLiteral(
                              "ximagesrc display-name=%1 use-damage=true "
                              "show-pointer=false")
                              .arg(quoted(source));
    // QRect's right and bottom are the last pixels inside, which is also what endx and endy mean,
    // so nothing is added: an area at 100,50 of 640x480 gives startx=100 starty=50 endx=739
    // endy=529. Negative edges are raised to 0.
    if (!area.isEmpty()) {
        description += QStringLiteral(" startx=%1 starty=%2 endx=%3 endy=%4")
                           .arg(qMax(0, area.left()))
                           .arg(qMax(0, area.top()))
                           .arg(qMax(0, area.right()))
                           .arg(qMax(0, area.bottom()));
    }
    description += QStringLiteral(
        " ! video/x-raw,framerate=30/1 ! videoconvert ! video/x-raw,format=BGRx ! appsink "
        "name=sink max-buffers=1 drop=true sync=false");
    return {description, {}};
}

ScreenCapture::Pipeline ScreenCapture::portalPipeline(int remote, quint32 node) {
    // The descriptor's number in the capture process, where remote is handed over.
    QString description = ScreenCastPortal::pipeline(firstSourceFd, node);
    // This relies on the portal's description containing "pipewiresrc " with its trailing space.
    // If that text changed, the replacement would silently do nothing, and a still screen would be
    // taken for a stalled one once stallTimer_ ran out after 5000 ms.
    description.replace(
        QLatin1String("pipewiresrc "),
        QStringLiteral("pipewiresrc keepalive-time=%1 ").arg(keepaliveMilliseconds));
    return {description, {remote}};
}

// missing_ is worked out from source_, which works because source_ is declared, and so
// initialised, before it. The open and stall timers share one handler, which ends the attempt
// through lost() and so leads to a retry.
ScreenCapture::ScreenCapture(QString source, QRect area, QObject* parent)
    : QObject(parent),
      source_(std::move(source)),
      area_(area),
      missing_(missingPlugins(source_ == QLatin1String(portalSource))) {
    retryTimer_.setSingleShot(true);
    retryTimer_.setInterval(retryMilliseconds);
    connect(&retryTimer_, &QTimer::timeout, this, &ScreenCapture::launch);
    openTimer_.setSingleShot(true);
    openTimer_.setInterval(openBoundMilliseconds);
    stallTimer_.setSingleShot(true);
    stallTimer_.setInterval(stallBoundMilliseconds);
    for (QTimer* bound : {&openTimer_, &stallTimer_}) {
        connect(bound, &QTimer::timeout, this, [this] {
            lost(isPortal() ? QStringLiteral("the stream does not answer")
                            : QStringLiteral("the display does not answer"));
        });
    }
}

// endProcess() only kills the current process, and those of earlier attempts may still be children
// waiting for their finished signal. Each is disconnected first, so that no handler runs on an
// object being destroyed, and is then waited for within the bound.
ScreenCapture::~ScreenCapture() {
    endProcess();
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        QObject::disconnect(process, nullptr, this, nullptr);
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            if (!process->waitForFinished(reapBoundMilliseconds)) {
                // Left to the system rather than waited for.
                process->setParent(nullptr);
            }
        }
    }
}

void ScreenCapture::start() {
    // A portal's capture waits for its stream.
    if (!available() || isPortal()) {
        return;
    }
    launch();
}

void ScreenCapture::setStream(int remote, quint32 node) {
    remote_ = remote;
    node_ = node;
    // Forgotten so that a failure of the new stream is logged even when its reason equals the last
    // one.
    lastReason_.clear();
    if (available()) {
        launch();
    }
}

// remote_ becomes -1, so that launch() does nothing for a portal until setStream() gives a new
// stream. The last frame stays in frame_.
void ScreenCapture::dropStream() {
    remote_ = -1;
    node_ = 0;
    retryTimer_.stop();
    endProcess();
    setLive(false);
}

// Begins one attempt, for start(), setStream() and the retry timer alike. The attempt before it is
// ended first, so there is never more than one current process and channel.
void ScreenCapture::launch() {
    endProcess();
    if (isPortal() && remote_ < 0) {
        return;
    }
    int ends[2];
    // SOCK_SEQPACKET keeps message bounds, so each recvmsg() in readChannel() takes exactly one
    // tagged message, and it still reports when the other end closes.
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) {
        lost(QStringLiteral("cannot build the capture"));
        return;
    }
    const Pipeline what = isPortal() ? portalPipeline(remote_, node_) : pipeline(source_, area_);
    // Above every place they go to in the capture process, so that putting each there is one
    // dup2.
    constexpr int above = firstSourceFd + maxSourceFds;
    std::vector<int> passed;
    // The order in this list matters: entry i becomes descriptor channelFd + i in the capture
    // process, with the channel first and the sources after it.
    passed.push_back(::fcntl(ends[1], F_DUPFD_CLOEXEC, above));
    ::close(ends[1]);
    // Duplicates are passed on, so the caller's own descriptors stay open and remain the caller's.
    for (std::size_t i = 0; i < what.sourceFds.size() && i < maxSourceFds; ++i) {
        passed.push_back(::fcntl(what.sourceFds[i], F_DUPFD_CLOEXEC, above));
    }
    const auto closePassed = [&passed] {
        for (const int fd : passed) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    };
    if (std::find(passed.begin(), passed.end(), -1) != passed.end()) {
        closePassed();
        ::close(ends[0]);
        lost(QStringLiteral("cannot build the capture"));
        return;
    }
    channel_ = ends[0];
    // Waits on the channel until the process reads it.
    sendView();
    notifier_ = new QSocketNotifier(channel_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &ScreenCapture::readChannel);

    auto* process = new QProcess(this);
    process_ = process;
    // The running binary itself, whatever has become of its file since.
    process->setProgram(QStringLiteral("/proc/self/exe"));
    // The count leaves out the channel: 0 for an X display, 1 for a portal's stream.
    process->setArguments({QLatin1String(captureProcessOption), QString::number(passed.size() - 1),
                           what.description});
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Runs in the child between fork and exec. dup2() leaves close-on-exec off on the new numbers,
    // so those survive the exec while the high duplicates close. The death signal ends the capture
    // when the service dies without cleaning up.
    process->setChildProcessModifier([passed] {
        for (std::size_t i = 0; i < passed.size(); ++i) {
            ::dup2(passed[i], channelFd + static_cast<int>(i));
        }
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    });
    connect(process, &QProcess::finished, this, [this, process] {
        // Its last words may still wait on the channel.
        if (process == process_) {
            readChannel();
        }
        // Asked again because readChannel() may have called lost() with a more exact reason, which
        // clears process_; reporting a second loss would hide that reason. A process already
        // replaced is only deleted.
        if (process == process_) {
            lost(QStringLiteral("the capture ended"));
        }
        process->deleteLater();
    });
    // A process that failed to start sends no finished signal, so it has to be reported and
    // deleted here. Other errors are left to the finished handler.
    connect(process, &QProcess::errorOccurred, this, [this, process](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) {
            return;
        }
        if (process == process_) {
            lost(QStringLiteral("the capture did not start"));
        }
        process->deleteLater();
    });
    // Started before the process, so that a failure reported from within start() can still stop
    // the timer through lost().
    openTimer_.start();
    process->start();
    // The child has its own copies by the time start() returns. A copy of its channel end left
    // open here would keep readChannel() from ever seeing the channel close.
    closePassed();
}

// Reads messages until the channel is empty, or until lost() closes it and sets channel_ to -1,
// which ends the loop. Besides the notifier, the finished handler calls it to collect what a dead
// process left behind.
void ScreenCapture::readChannel() {
    while (channel_ >= 0) {
        char buffer[512];
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))];
        iovec data{buffer, sizeof buffer};
        msghdr message{};
        message.msg_iov = &data;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t size = ::recvmsg(channel_, &message, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
        // A descriptor that came with the message belongs to this pass of the loop: share() takes
        // it over, and for the other tags it is closed at the bottom.
        int fd = -1;
        if (size >= 0) {
            for (cmsghdr* header = CMSG_FIRSTHDR(&message); header;
                 header = CMSG_NXTHDR(&message, header)) {
                if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS &&
                    header->cmsg_len >= CMSG_LEN(sizeof(int))) {
                    std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
                }
            }
        }
        if (size < 0 && errno == EINTR) {
            continue;
        }
        if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            return;
        }
        // Zero means that the other end is closed, which counts as a loss just as an error does.
        if (size <= 0) {
            lost(QStringLiteral("the capture ended"));
            return;
        }
        switch (buffer[0]) {
            case TagLayout:
                if (!share(fd, buffer + 1, static_cast<std::size_t>(size - 1))) {
                    lost(QStringLiteral("cannot share the frames"));
                }
                // share() has kept or closed the descriptor whatever it returned, so it must not
                // be closed again below.
                fd = -1;
                break;
            case TagFrame:
                takeFrame();
                break;
            case TagPlaying:
                // From here the wait is no longer for the start but for the next frame, so the
                // stall bound takes over from the open bound.
                openTimer_.stop();
                stallTimer_.start();
                setLive(true);
                break;
            case TagError:
                lost(size > 1 ? QString::fromUtf8(buffer + 1, static_cast<int>(size - 1))
                              : QStringLiteral("the capture ended"));
                break;
            default:
                break;
        }
        if (fd >= 0) {
            ::close(fd);
        }
    }
}

// Maps the frame memory the capture process made; takes fd.
bool ScreenCapture::share(int fd, const char* shape, std::size_t size) {
    std::uint32_t values[3];
    // The message must be exactly three 32-bit values, width, height and stride, 12 bytes in all.
    if (fd < 0 || size != sizeof values) {
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    std::memcpy(values, shape, sizeof values);
    const auto [width, height, stride] = values;
    struct stat status {};
    // The shape comes from another process, so it is bounded before any size is worked out from
    // it. At 4 bytes a pixel, a width of 1920 needs a stride of at least 7680. Zero bytes marks a
    // refused shape, which is then never mapped.
    const std::size_t bytes = width > 0 && height > 0 && width <= maxSide && height <= maxSide &&
                                      stride >= width * 4 && stride <= maxSide * 4
                                  ? memoryBytes(stride, height)
                                  : 0;
    // Sealed against shrinking: a shorter file would end the service with SIGBUS.
    void* base = MAP_FAILED;
    if (bytes > 0 && (::fcntl(fd, F_GET_SEALS) & F_SEAL_SHRINK) && ::fstat(fd, &status) == 0 &&
        static_cast<std::size_t>(status.st_size) >= bytes) {
        base = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    if (base == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    // Ids run across all captures from 1 on, so 0 stays the id of no memory.
    static quint64 memories = 0;
    memory_ = std::make_shared<Memory>();
    memory_->fd = fd;
    memory_->id = ++memories;
    memory_->base = static_cast<std::uint8_t*>(base);
    memory_->size = bytes;
    memory_->width = width;
    memory_->height = height;
    memory_->stride = stride;
    // A new memory starts its own exchange of slots, so the index held from the one before must
    // not carry over.
    front_ = firstFront;
    return true;
}

// Trades the reader's slot for the newest one in a single atomic exchange, without copying pixels.
// If front_ is 0 and middle holds slot 2 marked fresh, middle becomes 0 without the mark and
// front_ becomes 2. The capture process may then write to slot 0.
void ScreenCapture::takeFrame() {
    if (!memory_) {
        return;
    }
    Header* header = memory_->header();
    // Without the mark, middle holds the slot given back last time, and taking it would bring back
    // an older picture.
    if (!(header->middle.load() & fresh)) {
        return;
    }
    // The slot given back is the one frame_ paints from: it is replaced before any paint.
    emit releasingFrame();
    const std::uint32_t slot = header->middle.exchange(front_) & slotMask;
    // The number was written by the other process, so it is checked before it indexes the header's
    // arrays and the slots.
    if (slot >= slotCount) {
        lost(QStringLiteral("cannot share the frames"));
        return;
    }
    front_ = slot;
    captureTime_ = header->captureTime[slot];
    const Part part = header->parts[slot];
    // A part that is empty, reversed, outside 0 to 1 or not a number fails these comparisons, and
    // the frame then counts as showing the whole source.
    part_ = part.left >= 0 && part.top >= 0 && part.right <= 1 && part.bottom <= 1 &&
                    part.left < part.right && part.top < part.bottom
                ? QRectF(QPointF(part.left, part.top), QPointF(part.right, part.bottom))
                : QRectF(0, 0, 1, 1);
    // The image wraps the shared pixels instead of copying them. The shared_ptr on the heap keeps
    // the mapping alive until the last copy of the image is gone, even after endProcess() has
    // dropped memory_.
    frame_ = QImage(
        memory_->slot(slot), static_cast<int>(memory_->width), static_cast<int>(memory_->height),
        static_cast<qsizetype>(memory_->stride), QImage::Format_RGB32,
        [](void* held) { delete static_cast<std::shared_ptr<Memory>*>(held); },
        new std::shared_ptr<Memory>(memory_));
    stallTimer_.start();
    emit frameArrived();
}

ScreenCapture::FrameMemory ScreenCapture::frameMemory() const {
    // A frame kept from the memory before is not in this one.
    if (!memory_ || frame_.isNull() || frame_.constBits() != memory_->slot(front_)) {
        return {};
    }
    return {memory_->fd, memory_->id,
            headerBytes + front_ * slotBytes(memory_->stride, memory_->height), memory_->stride};
}

void ScreenCapture::setView(const QRectF& part, const QSize& size) {
    // An unchanged view is not sent again. A view set while no process runs is only stored, and
    // launch() sends it.
    if (part == viewPart_ && size == viewSize_) {
        return;
    }
    viewPart_ = part;
    viewSize_ = size;
    sendView();
}

void ScreenCapture::sendView() {
    if (channel_ < 0) {
        return;
    }
    View view;
    // With an empty size the View goes out with its default values, which ask for the source as it
    // comes.
    if (!viewSize_.isEmpty()) {
        view.part = {static_cast<float>(viewPart_.left()), static_cast<float>(viewPart_.top()),
                     static_cast<float>(viewPart_.right()), static_cast<float>(viewPart_.bottom())};
        view.width = static_cast<std::uint32_t>(viewSize_.width());
        view.height = static_cast<std::uint32_t>(viewSize_.height());
    }
    // The struct travels as raw bytes after the tag. Both ends run the same binary, so its layout
    // agrees.
    char message[1 + sizeof view];
    message[0] = TagView;
    std::memcpy(message + 1, &view, sizeof view);
    // A full channel keeps the frames as they were; the next view is sent anyway.
    while (::send(channel_, message, sizeof message, MSG_DONTWAIT | MSG_NOSIGNAL) < 0 &&
           errno == EINTR) {
    }
}

// Ends the attempt without waiting for it, and does nothing harmful when there is none. The frame
// and the live flag are left to the callers.
void ScreenCapture::endProcess() {
    openTimer_.stop();
    stallTimer_.stop();
    if (notifier_) {
        // Switched off before its descriptor is closed, and deleted later because this may run
        // inside the notifier's own signal.
        notifier_->setEnabled(false);
        notifier_->deleteLater();
        notifier_ = nullptr;
    }
    if (channel_ >= 0) {
        ::close(channel_);
        channel_ = -1;
    }
    // The image shown keeps its memory.
    memory_.reset();
    if (process_) {
        // Killed, not asked: a process waiting on a display may never get to an answer.
        if (process_->state() != QProcess::NotRunning) {
            process_->kill();
        }
        // The QProcess object lives on until its finished handler deletes it; finding another
        // value in process_, that handler knows the process is no longer current.
        process_ = nullptr;
    }
}

// The common end of a failed attempt: clean up, report, retry in 3 seconds. A reason is logged
// only when it differs from the last, so a display that stays away for a minute gives one line
// rather than twenty.
void ScreenCapture::lost(const QString& reason) {
    endProcess();
    setLive(false);
    if (reason != lastReason_) {
        lastReason_ = reason;
        qCWarning(mirrorLog, "kavex2-service: no picture from %s (%s); trying again every %d s",
                  qUtf8Printable(source_), qUtf8Printable(reason), retryMilliseconds / 1000);
    }
    retryTimer_.start();
}

void ScreenCapture::setLive(bool live) {
    if (live) {
        // A working capture clears the reason, so that the same failure is logged again if it
        // comes back later.
        lastReason_.clear();
    }
    if (live_ != live) {
        live_ = live;
        emit liveChanged(live);
    }
}

}  // namespace kavex2
