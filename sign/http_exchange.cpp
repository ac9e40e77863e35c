/*
 * Sends one GET or POST and blocks in a local event loop until the reply finishes, times out or
 * grows too large. Scheme and credentials are checked first, so a refused request opens no
 * connection. The timer and progress handlers just raise a flag and abort the reply; the abort
 * emits finished, which ends the loop. Afterwards the timeout flag is read before the status and
 * the reply's own error, because an abort leaves an error behind as well.
 */
#include "http_exchange.h"

#include "secret_text.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

#include <memory>

namespace sealora::sign {

namespace {

// Timestamp tokens, OCSP responses and CRLs of a real authority stay far
// below this; a larger answer is no answer to what was asked.
constexpr qint64 MaxAnswerBytes = 16 * 1024 * 1024;

bool IsLoopback(const QUrl& url) {
    if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

} // namespace

std::optional<QByteArray> HttpExchange(const HttpRequest& request, SignError& error) {
    const QString scheme = request.url.scheme().toLower();
    const QString host = request.url.host();
    if (!request.url.isValid() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        error.set(
            SignErrorCode::Network,
            QStringLiteral("%1のアドレスが http でも https でもありません").arg(request.what));
        return std::nullopt;
    }
    // An empty user means no credentials, even when a password is set.
    const bool credentials = !request.user.isEmpty();
    if (credentials && scheme != QLatin1String("https") && !IsLoopback(request.url)) {
        error.set(SignErrorCode::InsecureCredentials,
                  QStringLiteral("%1のパスワードは暗号化されない接続 (http) では送りません。"
                                 "https のアドレスを指定してください")
                      .arg(request.what));
        return std::nullopt;
    }

    // A QNetworkAccessManager needs an application object for its event
    // dispatch; a caller without one (a command-line tool) gets one here.
    std::unique_ptr<QCoreApplication> ownApp;
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps references to argc and argv, so both must outlive it.
        static int argc = 1;
        static char name[] = "sealora-sign";
        static char* argv[] = {name, nullptr};
        ownApp = std::make_unique<QCoreApplication>(argc, argv);
    }

    // Declared after ownApp, so it is destroyed before the application object.
    QNetworkAccessManager manager;
    QNetworkRequest netRequest(request.url);
    netRequest.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                            QNetworkRequest::ManualRedirectPolicy);
    netRequest.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                            QNetworkRequest::AlwaysNetwork);
    if (!request.contentType.isEmpty())
        netRequest.setHeader(QNetworkRequest::ContentTypeHeader, request.contentType);
    if (credentials) {
        // A null password counts as an empty one: user "u" alone becomes "u:" before the Base64
        // step.
        QByteArray pair =
            request.user.toUtf8() + ':' + (request.password ? *request.password : QByteArray());
        QByteArray header = "Basic " + pair.toBase64();
        // The request gets a copy of its own: wiping a shared one would
        // blank the header before it is sent.
        netRequest.setRawHeader("Authorization", QByteArray(header.constData(), header.size()));
        WipeBytes(pair);
        WipeBytes(header);
    }

    QNetworkReply* reply =
        request.body.isEmpty() ? manager.get(netRequest) : manager.post(netRequest, request.body);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    bool timedOut = false;
    bool tooLarge = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        timedOut = true;
        reply->abort();
    });
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &loop, [&](qint64 received, qint64) {
        if (received > MaxAnswerBytes) {
            tooLarge = true;
            reply->abort();
        }
    });
    timer.start(request.timeoutMs);
    // A reply that is already finished would not emit the signal that quits the loop. User input
    // is held back meanwhile, so a click cannot start a second exchange inside this one.
    if (!reply->isFinished())
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    timer.stop();

    std::unique_ptr<QNetworkReply> owned(reply);
    if (credentials) {
        // The request's copy of the credentials goes too; Qt's connection
        // code keeps copies of its own that are out of reach.
        QByteArray sent = netRequest.rawHeader("Authorization");
        WipeBytes(sent);
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (timedOut) {
        error.set(SignErrorCode::Network, QStringLiteral("%1（%2）が %3 秒以内に応答しませんでした")
                                              .arg(request.what, host)
                                              .arg(request.timeoutMs / 1000.0));
        return std::nullopt;
    }
    // Qt also reports a status such as 404 as a reply error, so this test must precede error() or
    // a refusal would come out as Network. 0 means that no HTTP status arrived.
    if (status != 0 && status != 200) {
        error.set(SignErrorCode::ServiceRefused,
                  QStringLiteral("%1（%2）が要求を断りました（HTTP %3）")
                      .arg(request.what, host)
                      .arg(status));
        return std::nullopt;
    }
    // An abort for size leaves an error too; it is let through here and becomes BadAnswer below.
    if (reply->error() != QNetworkReply::NoError && !tooLarge) {
        error.set(SignErrorCode::Network, QStringLiteral("%1（%2）に接続できません（%3）")
                                              .arg(request.what, host, reply->errorString()));
        return std::nullopt;
    }
    QByteArray body = tooLarge ? QByteArray() : reply->readAll();
    // Exactly 16777216 bytes are still accepted.
    if (tooLarge || body.size() > MaxAnswerBytes) {
        error.set(SignErrorCode::BadAnswer,
                  QStringLiteral("%1（%2）の応答が大きすぎます").arg(request.what, host));
        return std::nullopt;
    }
    return body;
}

} // namespace sealora::sign
