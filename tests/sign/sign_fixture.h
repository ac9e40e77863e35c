#pragma once

// The test PKI and the local services, made once per test program in a
// temporary folder: make_pki.sh writes the certificates and keys,
// sign_test_server answers as TSA, OCSP responder and CRL host on 127.0.0.1.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace sealora::sign::testing {

// The fixture's folder and the server's base address (http://127.0.0.1:PORT).
QString PkiDir();
QString ServerUrl(const QString& path);
// A fixture file's bytes.
QByteArray PkiFile(const QString& name);
// The password of the fixture's PKCS#12 files.
inline constexpr const char* Pkcs12Password = "fixture-pass";

struct ProcessResult {
    int exitCode = -1;
    QByteArray output; // standard output and standard error together
};
// Runs `program` with `arguments` and waits for it.
ProcessResult RunProcess(const QString& program, const QStringList& arguments,
                         const QByteArray& input = {});
// Writes `bytes` into a new file of the fixture folder and returns its path.
QString WriteFile(const QString& name, const QByteArray& bytes);

// What `openssl cms -verify -binary -content` says of `cms` over `content`
// with the fixture's root as the only trust anchor, and the text of
// `openssl cms -cmsout -print`.
ProcessResult OpensslVerify(const QByteArray& cms, const QByteArray& content);
QByteArray OpensslPrint(const QByteArray& cms);
// The part of that text that lists the signer's signed attributes (a
// timestamp token among the unsigned ones has signed attributes of its own).
QByteArray SignedAttributesPrinted(const QByteArray& cms);

} // namespace sealora::sign::testing
