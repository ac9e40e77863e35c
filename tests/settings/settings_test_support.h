#pragma once

// Helpers shared by the settings tests: a recording host, file access that
// bypasses the code under test, and text in the file encodings.

#include "seal_settings.h"
#include "settings_host.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace sealora::testing {

// Records what the settings routines do to the main window.
class FakeHost : public SettingsHost {
public:
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    QStringList messages;
    std::vector<std::string> calls;
    // When set, every geometry change records the seal's FrameRight at that
    // moment, as the window's resize handling would see it.
    const SealSettings* watched = nullptr;
    std::vector<int> frameRightSeen;

    int windowLeft() const override { return left; }
    int windowTop() const override { return top; }
    int windowWidth() const override { return width; }
    int windowHeight() const override { return height; }
    void setWindowLeft(int v) override { Record("left", left = v); }
    void setWindowTop(int v) override { Record("top", top = v); }
    void setWindowWidth(int v) override { Record("width", width = v); }
    void setWindowHeight(int v) override { Record("height", height = v); }
    void showMessage(const QString& text) override { messages << text; }

private:
    void Record(const char* what, int v) {
        calls.push_back(std::string(what) + "=" + std::to_string(v));
        if (watched)
            frameRightSeen.push_back(watched->FrameRight);
    }
};

// The path's bytes for a system call; valid until the next call on this thread.
inline const char* Native(const QString& path) {
    static thread_local QByteArray buffer;
    buffer = QFile::encodeName(path);
    return buffer.constData();
}

inline QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "cannot read " << path.toStdString();
    return f.readAll();
}

inline void WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// UTF-16LE bytes of `text` with the byte-order mark, built without the code
// under test.
inline QByteArray Utf16LeWithMark(const QString& text) {
    QByteArray out("\xFF\xFE", 2);
    for (QChar c : text) {
        out.append(char(c.unicode() & 0xFF));
        out.append(char(c.unicode() >> 8));
    }
    return out;
}

inline QStringList FolderEntries(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

} // namespace sealora::testing

QT_BEGIN_NAMESPACE
// Readable failure output for Qt strings and byte arrays.
inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QByteArray& b, std::ostream* os) {
    *os << "bytes(" << b.size() << ") \"" << b.toPercentEncoding(" =[]$;_-.+").toStdString() << '"';
}
QT_END_NAMESPACE
