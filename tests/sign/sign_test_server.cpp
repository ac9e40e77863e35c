// The services the signing tests talk to, on 127.0.0.1 at a port of the
// system's choosing (printed as the first line of standard output): a
// timestamp authority and an OCSP responder that answer through the openssl
// command, the CRLs as files, and the faults a real service shows.
//
//   POST /tsa        RFC 3161, openssl ts -reply with DIR/tsa.cnf
//   POST /tsa-auth   the same behind HTTP Basic user "sealora", password "tsa-secret"
//   POST /ocsp       openssl ocsp over DIR/ca/index.txt
//   GET  /crl/NAME   the file DIR/crl/NAME
//   ANY  /never      reads the request and never answers
//   ANY  /garbage    200 with bytes that are no DER
//   ANY  /refuse     500
//   ANY  /huge       200 with 17 MiB, more than any real answer
//
// Usage: sign_test_server DIR

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <sys/prctl.h>

#include <csignal>
#include <cstdio>
#include <memory>

namespace {

QString g_dir;

QByteArray RunOpenssl(const QStringList& arguments, const QByteArray& input) {
    QTemporaryDir work;
    QFile in(work.filePath(QStringLiteral("in.der")));
    in.open(QIODevice::WriteOnly);
    in.write(input);
    in.close();
    QStringList args = arguments;
    args.replaceInStrings(QStringLiteral("@IN"), in.fileName());
    const QString out = work.filePath(QStringLiteral("out.der"));
    args.replaceInStrings(QStringLiteral("@OUT"), out);
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("openssl"), args);
    process.waitForFinished(30000);
    QFile result(out);
    result.open(QIODevice::ReadOnly);
    return result.readAll();
}

void Answer(QTcpSocket* socket, int status, const QByteArray& type, const QByteArray& body) {
    const QByteArray reason = status == 200 ? "OK" : status == 401 ? "Unauthorized" : "Error";
    QByteArray head = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
    head += "Content-Type: " + type + "\r\nContent-Length: " + QByteArray::number(body.size()) +
            "\r\nConnection: close\r\n";
    if (status == 401)
        head += "WWW-Authenticate: Basic realm=\"tsa\"\r\n";
    socket->write(head + "\r\n" + body);
    socket->disconnectFromHost();
}

void Serve(QTcpSocket* socket, const QByteArray& method, const QByteArray& path,
           const QByteArray& headers, const QByteArray& body) {
    const QString dir = g_dir;
    if (path == "/never")
        return;
    if (path == "/garbage")
        return Answer(socket, 200, "application/octet-stream", "this is not an answer\x01\x02");
    if (path == "/huge")
        return Answer(socket, 200, "application/timestamp-reply", QByteArray(17 << 20, '\x30'));
    if (path == "/refuse")
        return Answer(socket, 500, "text/plain", "refused");
    if (path == "/tsa-auth") {
        const QByteArray expected =
            "authorization: basic " + QByteArray("sealora:tsa-secret").toBase64();
        if (!headers.toLower().contains(expected.toLower()))
            return Answer(socket, 401, "text/plain", "who are you");
    }
    if (method == "POST" && (path == "/tsa" || path == "/tsa-auth"))
        return Answer(socket, 200, "application/timestamp-reply",
                      RunOpenssl({"ts", "-reply", "-config", dir + "/tsa.cnf", "-queryfile", "@IN",
                                  "-chain", dir + "/tsachain.pem", "-out", "@OUT"},
                                 body));
    if (method == "POST" && path == "/ocsp")
        return Answer(socket, 200, "application/ocsp-response",
                      RunOpenssl({"ocsp", "-index", dir + "/ca/index.txt", "-CA", dir + "/ca.pem",
                                  "-rsigner", dir + "/ocsp.pem", "-rkey", dir + "/ocsp.key",
                                  "-reqin", "@IN", "-respout", "@OUT", "-ndays", "1"},
                                 body));
    if (method == "GET" && path.startsWith("/crl/") && !path.contains("..")) {
        QFile file(dir + QString::fromLatin1(path));
        if (file.open(QIODevice::ReadOnly))
            return Answer(socket, 200, "application/pkix-crl", file.readAll());
    }
    Answer(socket, 404, "text/plain", "not here");
}

} // namespace

int main(int argc, char** argv) {
    // A test program that dies (a crash, a kill) takes its server with it.
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: sign_test_server DIR\n");
        return 2;
    }
    g_dir = QString::fromLocal8Bit(argv[1]);
    QTcpServer server;
    if (!server.listen(QHostAddress::LocalHost, 0))
        return 1;
    std::printf("%d\n", int(server.serverPort()));
    std::fflush(stdout);
    QObject::connect(&server, &QTcpServer::newConnection, [&] {
        while (QTcpSocket* socket = server.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            auto received = std::make_shared<QByteArray>();
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, received] {
                QByteArray& buffer = *received;
                buffer += socket->readAll();
                const qsizetype end = buffer.indexOf("\r\n\r\n");
                if (end < 0)
                    return;
                const QByteArray headers = buffer.left(end);
                qsizetype length = 0;
                for (const QByteArray& line : headers.split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        length = line.mid(15).trimmed().toLongLong();
                if (buffer.size() < end + 4 + length)
                    return;
                const QList<QByteArray> request = headers.left(headers.indexOf('\r')).split(' ');
                if (request.size() < 2 || socket->property("served").toBool())
                    return;
                socket->setProperty("served", true);
                Serve(socket, request[0], request[1], headers, buffer.mid(end + 4, length));
            });
        }
    });
    return app.exec();
}
