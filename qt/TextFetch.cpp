// SPDX-FileCopyrightText: 2026 The KavexTuner authors
// SPDX-License-Identifier: GPL-3.0-or-later

#include "qt/TextFetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringDecoder>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <QtGlobal>
#include <memory>

#include "platform/AddressSchemes.h"

namespace kavex::qt {

namespace {

bool isWebUrl(const QUrl& url) {
    return url.isValid() && !url.host().isEmpty() &&
           schemeAllows(url.scheme().toStdString(), SchemeUse::Fetch);
}

// The charset parameter of a Content-Type header, or empty.
QByteArray charsetOf(const QByteArray& contentType) {
    const QList<QByteArray> parts = contentType.split(';');
    for (qsizetype i = 1; i < parts.size(); ++i) {
        const QByteArray part = parts[i].trimmed();
        const qsizetype equals = part.indexOf('=');
        if (equals < 0 || part.left(equals).trimmed().toLower() != "charset") {
            continue;
        }
        QByteArray value = part.mid(equals + 1).trimmed();
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
            value = value.mid(1, value.size() - 2);
        }
        return value;
    }
    return {};
}

// Bytes that are not text in the chosen encoding are no text at all, not a text with holes.
std::optional<std::string> decode(const QByteArray& body, const QByteArray& charset) {
    constexpr auto flags = QStringConverter::Flag::Stateless;
    QStringDecoder decoder(charset.isEmpty() ? "UTF-8" : charset.constData(), flags);
    if (!decoder.isValid()) {
        decoder = QStringDecoder(QStringConverter::Utf8, flags);
    }
    const QString text = decoder.decode(body);
    if (decoder.hasError()) {
        return std::nullopt;
    }
    return text.toStdString();
}

}  // namespace

std::optional<std::string> fetchText(const std::string& address,
                                     std::chrono::milliseconds timeLimit) {
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    if (!isWebUrl(url)) {
        return std::nullopt;
    }

    QByteArray body;
    bool failed = false;
    QUrl current = url;

    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    // Qt follows at most the limit and never from https down to http; it refuses other schemes
    // itself, and the check below makes sure. (Its user-verified policy loses its way in chains
    // of redirects in Qt 6.4.)
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(FetchRedirectLimit);
    const std::unique_ptr<QNetworkReply> reply(manager.get(request));

    auto fail = [&] {
        if (!failed) {
            failed = true;
            reply->abort();
        }
    };
    // Reads at most one byte past the limit, so a large body is refused as soon as it shows.
    auto take = [&] {
        body += reply->read(FetchSizeLimit + 1 - body.size());
        if (body.size() > FetchSizeLimit) {
            fail();
        }
    };
    QObject::connect(reply.get(), &QNetworkReply::readyRead, take);
    QObject::connect(reply.get(), &QNetworkReply::metaDataChanged, [&] {
        // An error status is refused once the answer ends (Qt reports it then); a page too large
        // to take is refused as soon as its length is known.
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        bool known = false;
        const qlonglong length =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        if (status >= 200 && status < 300 && known && length > FetchSizeLimit) {
            fail();
        }
    });
    QObject::connect(reply.get(), &QNetworkReply::redirected, [&](const QUrl& next) {
        if (!isWebUrl(next) || (current.scheme() == QLatin1String("https") &&
                                next.scheme() == QLatin1String("http"))) {
            fail();
            return;
        }
        current = next;
        body.clear();
    });

    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QTimer deadline;
    deadline.setSingleShot(true);
    QObject::connect(&deadline, &QTimer::timeout, fail);
    deadline.start(timeLimit);
    // A quitting panel asks its download to stop rather than wait out the time limit.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (QThread::currentThread()->isInterruptionRequested()) {
            fail();
        }
    });
    watch.start(50);
    if (!reply->isFinished()) {
        loop.exec();
    }
    // The handlers refer to this frame; nothing may reach them once it unwinds.
    QObject::disconnect(reply.get(), nullptr, nullptr, nullptr);

    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (failed || reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        return std::nullopt;
    }
    body += reply->read(FetchSizeLimit + 1 - body.size());
    if (body.size() > FetchSizeLimit) {
        return std::nullopt;
    }
    return decode(body, charsetOf(reply->rawHeader("Content-Type")));
}

}  // namespace kavex::qt

// The fetch plugin's entry (see TextFetchLoader.cpp): a plain C call, so that nothing of the
// standard library's layout crosses between the plugin and the panel. The text goes to `take`.
extern "C" Q_DECL_EXPORT bool kavex_fetch_text(const char* address, std::size_t length,
                                               long long timeLimitMs,
                                               void (*take)(void*, const char*, std::size_t),
                                               void* context) {
    const std::optional<std::string> text =
        kavex::qt::fetchText(std::string(address, length), std::chrono::milliseconds(timeLimitMs));
    if (text) {
        take(context, text->data(), text->size());
    }
    return text.has_value();
}
