#pragma once

// One HTTP request that waits for its answer, for the TSA, OCSP and CRL
// exchanges. Internal to the layer.

#include "sign_error.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace sealora::sign {

struct HttpRequest {
    QUrl url;
    QByteArray body;        // POSTed when not empty, else a GET
    QByteArray contentType; // of the body
    QString user;           // Basic credentials when user is not empty
    const QByteArray* password = nullptr;
    int timeoutMs = 20000;
    QString what; // the service in the user's words, e.g. 「タイムスタンプ局」
};

// The body of a 200 answer. Other statuses are ServiceRefused, a connection
// that fails or outlasts timeoutMs is Network; each message names `what` and
// the host. Only http and https are asked; redirects are not followed (a
// redirect could carry the credentials elsewhere). The body read is bounded.
std::optional<QByteArray> HttpExchange(const HttpRequest& request, SignError& error);

} // namespace sealora::sign
