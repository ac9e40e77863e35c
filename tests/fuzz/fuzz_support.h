#pragma once

// What both fuzz targets share: a host without a window, the check that a
// key written is the key read back, and the check that saving what was
// loaded loads the same.

#include "code_page.h"
#include "ini_document.h"
#include "seal_settings.h"
#include "settings_file.h"
#include "settings_host.h"

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>

namespace sealora::fuzz {

class QuietHost : public SettingsHost {
public:
    int windowLeft() const override { return left; }
    int windowTop() const override { return top; }
    int windowWidth() const override { return width; }
    int windowHeight() const override { return height; }
    void setWindowLeft(int v) override { left = v; }
    void setWindowTop(int v) override { top = v; }
    void setWindowWidth(int v) override { width = v; }
    void setWindowHeight(int v) override { height = v; }
    void showMessage(const QString&) override {}

    int left = 0, top = 0, width = 0, height = 0;
};

[[noreturn]] inline void Fail(const char* what) {
    std::fprintf(stderr, "settings fuzz: %s\n", what);
    std::abort();
}

// What a write of `value` reads back as: the value itself, unless the
// document had to stay in code page 932 and wrote "?" for what it cannot hold.
inline QString AsWritten(const IniDocument& doc, const QString& value) {
    if (doc.encoding() != IniDocument::Encoding::Cp932 || codepage::EncodeCp932(value))
        return value;
    return codepage::DecodeCp932(codepage::EncodeCp932Lossy(value));
}

// Writes `value` under `key` into a copy of `read` and reads it back, both
// from the document and from the bytes it would write; returns the document
// written.
inline IniDocument CheckWriteReadsBack(const IniDocument& read, const QString& section,
                                const QString& key, const QString& value) {
    IniDocument doc = read;
    doc.SetValue(section, key, value);
    // Names the file cannot hold are written with "?" and are not found
    // again; the program's own names are all code page 932.
    if (doc.encoding() == IniDocument::Encoding::Cp932 &&
        (!codepage::EncodeCp932(section) || !codepage::EncodeCp932(key)))
        return doc;
    const QString expected = AsWritten(doc, value);
    if (doc.Value(section, key) != expected) {
        std::fprintf(stderr, "[%s] %s: wrote %s, reads %s\n", qUtf8Printable(section),
                     qUtf8Printable(key), qUtf8Printable(expected),
                     qUtf8Printable(doc.Value(section, key).value_or(QStringLiteral("(none)"))));
        Fail("written value not found in the document");
    }
    const QByteArray written = doc.ToBytes();
    if (IniDocument::FromBytes(written).Value(section, key) != expected)
        Fail("written value not found in the written bytes");
    // Writing the same again changes nothing.
    doc.SetValue(section, key, value);
    if (doc.ToBytes() != written)
        Fail("rewriting the same value changed the file");
    return doc;
}

// Loads, saves what was loaded and loads again: the records must come back
// the same, and a second save must change nothing.
inline void CheckSaveRoundTrip(const IniDocument& doc) {
    QuietHost host;
    SealSettings seal;
    ProgramOptions options;
    try {
        LoadSettings(doc, seal, options, host);
    } catch (const SettingsError&) {
        return; // a colour text that is no colour: the load stops there
    }
    IniDocument saved = doc;
    SaveSettings(saved, seal, seal, options, host);
    const QByteArray written = saved.ToBytes();
    QuietHost again;
    SealSettings seal2;
    ProgramOptions options2;
    const IniDocument reread = IniDocument::FromBytes(written);
    try {
        LoadSettings(reread, seal2, options2, again);
    } catch (const SettingsError&) {
        Fail("a saved file no longer loads");
    }
    if (!(seal2 == seal) || !(options2 == options))
        Fail("saving what was loaded changed what loads");
    IniDocument twice = reread;
    SaveSettings(twice, seal, seal, options, host);
    if (twice.ToBytes() != written)
        Fail("saving the same again changed the file");
}

} // namespace sealora::fuzz
