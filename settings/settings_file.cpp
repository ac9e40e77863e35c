#include "settings_file.h"

#include "colour_text.h"
#include "ini_document.h"
#include "program_folder.h"
#include "settings_keys.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>

#include <sys/stat.h>

namespace sealora {

namespace {

using namespace keys;

// Column first, then row, then axis: column 2, row 3 and u'x' give "P23x". With GridMax at 6 both
// numbers are single digits, so no two cells share a key.
QString OffsetKey(int c, int r, char16_t axis) {
    return u'P' + QString::number(c) + QString::number(r) + QChar(axis);
}

// Column 2, row 3 gives "23", the same digit order as OffsetKey without the prefix and axis.
QString CellKey(int c, int r) {
    return QString::number(c) + QString::number(r);
}

// Typed reads over one parsed file, with the key's default when the key is
// missing (or, for integers, not a number, or for colours, no colour: those
// are listed in `unread`).
class Reader {
public:
    Reader(const IniDocument& doc, std::vector<DefaultsTaken::Unread>& unread)
        : doc_(doc), unread_(unread) {}

    int Integer(QStringView section, QStringView key, int def) const {
        const std::optional<QString> text = doc_.Value(section, key);
        return text ? ParseIniInteger(*text).value_or(def) : def;
    }
    QString Text(QStringView section, QStringView key, const QString& def) const {
        return doc_.Value(section, key).value_or(def);
    }
    // A text that is neither a name nor a number gives the default and is
    // listed with its key, so that the rest of the file still loads.
    ColorValue Color(QStringView section, QStringView key, ColorValue def) const {
        const std::optional<QString> text = doc_.Value(section, key);
        if (!text)
            return def;
        try {
            return StringToColor(*text);
        } catch (const SettingsError& error) {
            unread_.push_back({section.toString(), key.toString(), error.message()});
            return def;
        }
    }

private:
    const IniDocument& doc_;
    std::vector<DefaultsTaken::Unread>& unread_;
};

void ThrowIfUnread(std::vector<DefaultsTaken::Unread>& unread) {
    if (!unread.empty())
        throw DefaultsTaken(std::move(unread));
}

// A colour key whose text in the file is no colour was loaded as its default.
// Writing that default back would put into the file a value that was never
// read from it, so the text stays until the colour is changed.
bool KeepsUnreadColour(const IniDocument& doc, QStringView section, QStringView key,
                       ColorValue value, ColorValue def) {
    if (value != def)
        return false;
    const std::optional<QString> text = doc.Value(section, key);
    return text && !ParseColor(*text);
}

void SetColour(IniDocument& doc, QStringView section, QStringView key, ColorValue value,
               ColorValue def) {
    if (!KeepsUnreadColour(doc, section, key, value, def))
        doc.SetValue(section, key, ColorToString(value));
}

// Writes the key whatever its value, unlike SparseWriter, which first compares with the default.
void SetInteger(IniDocument& doc, QStringView section, QStringView key, int value) {
    doc.SetValue(section, key, QString::number(value));
}

// Writes a key of the kinds' settings only when the file already holds it or
// its value differs from the default, so that files stay as older versions
// wrote them.
class SparseWriter {
public:
    explicit SparseWriter(IniDocument& doc) : doc_(doc) {}

    void Text(QStringView section, QStringView key, const QString& value, const QString& def) {
        if (value != def || doc_.Value(section, key))
            doc_.SetValue(section, key, value);
    }
    void Integer(QStringView section, QStringView key, int value, int def) {
        Text(section, key, QString::number(value), QString::number(def));
    }
    void Color(QStringView section, QStringView key, ColorValue value, ColorValue def) {
        if (!KeepsUnreadColour(doc_, section, key, value, def))
            Text(section, key, ColorToString(value), ColorToString(def));
    }

private:
    IniDocument& doc_;
};

// Both ends are allowed values, and low must not exceed high, as std::clamp requires.
int Clamped(int value, int low, int high) { return std::clamp(value, low, high); }

// Device and inode together identify a file whatever path leads to it, and stat follows symbolic
// links. A path that cannot be examined counts as different, so a destination that does not exist
// yet does not block a copy.
bool SameFile(const QString& a, const QString& b) {
    struct stat sa {};
    struct stat sb {};
    if (stat(QFile::encodeName(a).constData(), &sa) != 0 ||
        stat(QFile::encodeName(b).constData(), &sb) != 0)
        return false;
    return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void LoadSeal(const IniDocument& doc, SealSettings& seal, ProgramOptions& options,
              SettingsHost& host, std::vector<DefaultsTaken::Unread>& unread) {
    const Reader in(doc, unread);
    const SealSettings ds = DefaultSeal();
    const ProgramOptions dopt = DefaultOptions();

    // The geometry goes to the window one value at a time, before any seal
    // field changes: the window's resize handling runs on each of them.
    options.WindowLeft = in.Integer(SectionPosition, KeyFPosLeft, dopt.WindowLeft);
    host.setWindowLeft(options.WindowLeft);
    options.WindowTop = in.Integer(SectionPosition, KeyFPosTop, dopt.WindowTop);
    host.setWindowTop(options.WindowTop);
    options.WindowWidth = in.Integer(SectionPosition, KeyFPosWidth, dopt.WindowWidth);
    host.setWindowWidth(options.WindowWidth);
    options.WindowHeight = in.Integer(SectionPosition, KeyFPosHeight, dopt.WindowHeight);
    host.setWindowHeight(options.WindowHeight);

    // Both password keys come before the first key that can fail to convert,
    // so a load that stops early never leaves the start-up check unread.
    options.StoredPassword = in.Text(SectionPar, KeyStoredPassword, InitialPassword());
    options.StartupPasswordCheck =
        in.Integer(SectionPar, KeyStartupPasswordCheck, dopt.StartupPasswordCheck);

    seal.FrameLeft = in.Integer(SectionPosition, KeyFrameLeft, ds.FrameLeft);
    seal.FrameTop = in.Integer(SectionPosition, KeyFrameTop, ds.FrameTop);
    seal.FrameRight = in.Integer(SectionPosition, KeyFrameRight, ds.FrameRight);
    seal.FrameBottom = in.Integer(SectionPosition, KeyFrameBottom, ds.FrameBottom);
    seal.GridSize = in.Text(SectionPosition, KeyGridSize, ds.GridSize);

    seal.Chamfer = in.Integer(SectionPar, KeyChamfer, ds.Chamfer);
    seal.PenColor = in.Color(SectionPar, KeyPenColor, ds.PenColor);
    seal.PenWidth = in.Integer(SectionPar, KeyPenWidth, ds.PenWidth);
    seal.LineKind = in.Integer(SectionPar, KeyLineKind, ds.LineKind);
    seal.LineGap = in.Integer(SectionPar, KeyLineGap, ds.LineGap);

    seal.FontName = in.Text(SectionFormat, KeyFontName, ds.FontName);
    seal.FontStyle = in.Integer(SectionFormat, KeyFontStyle, ds.FontStyle) & 0xFF;
    seal.FontSize = in.Integer(SectionFormat, KeyFontSize, ds.FontSize);
    seal.FontColor = in.Color(SectionFormat, KeyFontColor, ds.FontColor);

    seal.Pitch = in.Integer(SectionPar, KeyPitch, ds.Pitch);
    seal.AutoPitch = in.Text(SectionPar, KeyAutoPitch, ds.AutoPitch);

    for (int c = 1; c <= GridMax; ++c)
        for (int r = 1; r <= GridMax; ++r) {
            CellOffsetXY& o = seal.offset(c, r);
            o.x = in.Integer(SectionPosition, OffsetKey(c, r, u'x'), ds.offset(c, r).x);
            o.y = in.Integer(SectionPosition, OffsetKey(c, r, u'y'), ds.offset(c, r).y);
        }
    for (int c = 1; c <= GridMax; ++c)
        for (int r = 1; r <= GridMax; ++r)
            seal.cell(c, r) = in.Text(SectionCharacters, CellKey(c, r), ds.cell(c, r));

    options.ShowGuideMessage = in.Integer(SectionPar, KeyShowGuideMessage, dopt.ShowGuideMessage);
    options.TransparentStamp = in.Integer(SectionPar, KeyTransparentStamp, dopt.TransparentStamp);
    options.StampResolution = in.Integer(SectionPar, KeyStampResolution, dopt.StampResolution);
    options.SealLedger = in.Integer(SectionPar, KeySealLedger, dopt.SealLedger);
}

void LoadKinds(const IniDocument& doc, SealKinds& kinds,
               std::vector<DefaultsTaken::Unread>& unread);

QString UnreadMessage(const std::vector<DefaultsTaken::Unread>& unread) {
    QStringList parts;
    for (const DefaultsTaken::Unread& u : unread)
        parts << u.problem + QStringLiteral("\r（[%1] の %2）").arg(u.section, u.key);
    return parts.join(u'\r');
}

// Loads the file into `seal` and `options`, and into `kinds` when given, from
// one read of it: a large file is read and decoded once.
void LoadFile(const QString& path, SealSettings& seal, ProgramOptions& options,
              SettingsHost& host, SealKinds* kinds) {
    // The document is used where it lies: a copy would double the memory a
    // large file takes.
    // A journal that was not replayed has lost the user a save: say so.
    if (const std::optional<QString> discarded = RecoverInterruptedSave(path))
        host.showMessage(*discarded);
    const std::optional<IniDocument> file = IniDocument::Read(path);
    const IniDocument none;
    const IniDocument& doc = file ? *file : none;
    std::vector<DefaultsTaken::Unread> unread;
    LoadSeal(doc, seal, options, host, unread);

    // Leave the file behind so that it exists after every completed load. A
    // folder that cannot be written is no reason to fail the load: the
    // settings are in force, and the next save reports the folder.
    if (!QFileInfo::exists(path) && !IsSetAside(path)) {
        QFile created(path);
        if (created.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            created.close();
    }
    if (kinds)
        LoadKinds(doc, *kinds, unread);
    ThrowIfUnread(unread);
}

} // namespace

DefaultsTaken::DefaultsTaken(std::vector<Unread> unread)
    : SettingsError(UnreadMessage(unread)), unread_(std::move(unread)) {}

void LoadSettings(const IniDocument& doc, SealSettings& seal, ProgramOptions& options,
                  SettingsHost& host) {
    std::vector<DefaultsTaken::Unread> unread;
    LoadSeal(doc, seal, options, host, unread);
    ThrowIfUnread(unread);
}

void LoadSettings(const QString& path, SealSettings& seal, ProgramOptions& options,
                  SettingsHost& host) {
    // The null pointer skips the seal kinds; callers of this overload load them separately.
    LoadFile(path, seal, options, host, nullptr);
}

void SaveSettings(IniDocument& doc, const SealSettings& working, const SealSettings& current,
                  const ProgramOptions& options, const SettingsHost& host) {
    SetInteger(doc, SectionPosition, KeyFPosLeft, host.windowLeft());
    SetInteger(doc, SectionPosition, KeyFPosTop, host.windowTop());
    SetInteger(doc, SectionPosition, KeyFrameLeft, working.FrameLeft);
    SetInteger(doc, SectionPosition, KeyFrameTop, working.FrameTop);
    SetInteger(doc, SectionPosition, KeyFrameRight, working.FrameRight);
    SetInteger(doc, SectionPosition, KeyFrameBottom, working.FrameBottom);

    const SealSettings defaults = DefaultSeal();
    SetColour(doc, SectionPar, KeyPenColor, working.PenColor, defaults.PenColor);
    SetInteger(doc, SectionPar, KeyPenWidth, working.PenWidth);
    SetInteger(doc, SectionPar, KeyLineKind, working.LineKind);
    SetInteger(doc, SectionPar, KeyLineGap, working.LineGap);
    SetInteger(doc, SectionPar, KeyChamfer, working.Chamfer);
    SetInteger(doc, SectionPar, KeyPitch, working.Pitch);
    doc.SetValue(SectionPar, KeyAutoPitch, working.AutoPitch);
    SetInteger(doc, SectionPar, KeyStartupPasswordCheck, options.StartupPasswordCheck);

    doc.SetValue(SectionFormat, KeyFontName, working.FontName);
    SetInteger(doc, SectionFormat, KeyFontStyle, working.FontStyle);
    SetInteger(doc, SectionFormat, KeyFontSize, working.FontSize);
    SetColour(doc, SectionFormat, KeyFontColor, working.FontColor, defaults.FontColor);

    doc.SetValue(SectionPosition, KeyGridSize, working.GridSize);
    for (int c = 1; c <= GridMax; ++c)
        for (int r = 1; r <= GridMax; ++r) {
            SetInteger(doc, SectionPosition, OffsetKey(c, r, u'x'), working.offset(c, r).x);
            SetInteger(doc, SectionPosition, OffsetKey(c, r, u'y'), working.offset(c, r).y);
        }
    for (int c = 1; c <= GridMax; ++c)
        for (int r = 1; r <= GridMax; ++r)
            doc.SetValue(SectionCharacters, CellKey(c, r), current.cell(c, r));

    SetInteger(doc, SectionPar, KeyShowGuideMessage, options.ShowGuideMessage);
    SaveStampImageOptions(doc, options);
    // The ledger's switch is written by its menu item; a designer OK only
    // keeps a value the file already holds.
    if (doc.Value(SectionPar, KeySealLedger))
        SetInteger(doc, SectionPar, KeySealLedger, options.SealLedger);
}

void SaveStampImageOptions(IniDocument& doc, const ProgramOptions& options) {
    // The stamp's image options are newer than the file format: a file that
    // does not hold them gets them only once they differ from the defaults,
    // so a save leaves older files as older versions wrote them.
    const ProgramOptions dopt = DefaultOptions();
    if (options.TransparentStamp != dopt.TransparentStamp || doc.Value(SectionPar, KeyTransparentStamp))
        SetInteger(doc, SectionPar, KeyTransparentStamp, options.TransparentStamp);
    // With the default of 96, a file without the key gets nothing while the option is 96. Once 300
    // has been stored, going back to 96 does write 96, because the key is now present.
    if (options.StampResolution != dopt.StampResolution || doc.Value(SectionPar, KeyStampResolution))
        SetInteger(doc, SectionPar, KeyStampResolution, options.StampResolution);
}

void SaveStampImageOptions(const QString& path, const ProgramOptions& options) {
    // The document is read afresh, so keys stored since the last load are still in it when the
    // whole document is committed.
    IniDocument doc = IniDocument::ReadForWriting(path);
    SaveStampImageOptions(doc, options);
    doc.Commit(path);
}

void SaveGuideMessage(const QString& path, const ProgramOptions& options) {
    IniDocument doc = IniDocument::ReadForWriting(path);
    SetInteger(doc, SectionPar, KeyShowGuideMessage, options.ShowGuideMessage);
    doc.Commit(path);
}

void SaveSealLedger(const QString& path, const ProgramOptions& options) {
    IniDocument doc = IniDocument::ReadForWriting(path);
    SetInteger(doc, SectionPar, KeySealLedger, options.SealLedger);
    doc.Commit(path);
}

void SaveSettings(const QString& path, const SealSettings& working, const SealSettings& current,
                  const ProgramOptions& options, const SettingsHost& host) {
    // All keys go into one document that replaces the file at once: a refused
    // or interrupted write leaves the file as it was, never half written.
    IniDocument doc = IniDocument::ReadForWriting(path);
    SaveSettings(doc, working, current, options, host);
    doc.Commit(path);
}

void SaveWindowPosition(const QString& path, const SettingsHost& host) {
    IniDocument doc = IniDocument::ReadForWriting(path);
    SetInteger(doc, SectionPosition, KeyFPosLeft, host.windowLeft());
    SetInteger(doc, SectionPosition, KeyFPosTop, host.windowTop());
    // SaveSettings stores left and top but not the size, so a resized window is remembered through
    // this routine.
    SetInteger(doc, SectionPosition, KeyFPosWidth, host.windowWidth());
    SetInteger(doc, SectionPosition, KeyFPosHeight, host.windowHeight());
    doc.Commit(path);
}

bool CopySettingsFile(const QString& source, const QString& destination, FileUse use,
                      SettingsHost& host) {
    const auto fail = [&host] {
        host.showMessage(QStringLiteral("API FileCopy Error"));
        return false;
    };
    // Only a regular file of a settings file's size is copied; a huge one
    // would take the memory before the copy could fail.
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.isFile() || sourceInfo.size() > IniDocument::MaxFileSize)
        return fail();
    // Copying a file onto itself (under any spelling of its path, or through
    // a link) would be a no-op at best; it is refused like any failed copy,
    // and so is a copy of a file set aside, which nothing reads.
    if (SameFile(source, destination) || IsSetAside(source))
        return fail();
    // A file set aside is never written over; the user is told why rather
    // than that a copy failed.
    if (IsSetAside(destination)) {
        try {
            ThrowSetAsideWrite(destination);
        } catch (const SettingsError& error) {
            host.showMessage(error.message());
        }
        return false;
    }
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail();
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError)
        return fail();
    in.close();
    if (QFileInfo(destination).isDir())
        return fail();
    try {
        ReplaceFileAtomically(destination, bytes, use);
    } catch (const SettingsError& error) {
        // A named copy goes wherever the user chose, so its failure says
        // why on a second line, as the other saves do; the copies between
        // the program's own files keep the one line.
        if (use != FileUse::Output)
            return fail();
        host.showMessage(QStringLiteral("API FileCopy Error\r") + error.message());
        return false;
    }
    return true;
}

void LoadSealKinds(const IniDocument& doc, SealKinds& kinds) {
    std::vector<DefaultsTaken::Unread> unread;
    LoadKinds(doc, kinds, unread);
    ThrowIfUnread(unread);
}

namespace {

void LoadKinds(const IniDocument& doc, SealKinds& kinds,
               std::vector<DefaultsTaken::Unread>& unread) {
    const Reader in(doc, unread);
    const SealKinds d = DefaultSealKinds();

    const int kind = in.Integer(SectionPar, KeySealKind, int(d.Kind));
    kinds.Kind = kind >= 0 && kind <= 2 ? SealKind(kind) : SealKind::Square;

    RoundSealSettings& r = kinds.Round;
    const RoundSealSettings& dr = d.Round;
    const QStringView rs = SectionRoundSeal;
    r.DiameterMm = Clamped(in.Integer(rs, KeyDiameter, dr.DiameterMm), MinSealDiameterMm,
                           MaxSealDiameterMm);
    r.PenColor = in.Color(rs, KeyPenColor, dr.PenColor);
    r.PenWidth = Clamped(in.Integer(rs, KeyPenWidth, dr.PenWidth), 0, 40);
    r.LineKind = in.Integer(rs, KeyLineKind, dr.LineKind) != 0 ? 1 : 0;
    r.LineGap = Clamped(in.Integer(rs, KeyLineGap, dr.LineGap), 0, 40);
    r.FontName = in.Text(rs, KeyFontName, dr.FontName);
    r.FontStyle = in.Integer(rs, KeyFontStyle, dr.FontStyle) & 0xFF;
    r.FontColor = in.Color(rs, KeyFontColor, dr.FontColor);
    r.Layout = in.Integer(rs, KeyLayout, dr.Layout) == 1 ? 1 : 0;
    r.CentreText = in.Text(rs, KeyCentreText, dr.CentreText);
    r.CentreColumns = in.Integer(rs, KeyCentreColumns, dr.CentreColumns) == 2 ? 2 : 1;
    r.RingText = in.Text(rs, KeyRingText, dr.RingText);
    r.StartAngle = Clamped(in.Integer(rs, KeyStartAngle, dr.StartAngle), -360, 360);
    r.Spread = Clamped(in.Integer(rs, KeySpread, dr.Spread), 0, 360);

    DateSealSettings& t = kinds.Date;
    const DateSealSettings& dt = d.Date;
    const QStringView ds = SectionDateSeal;
    t.DiameterMm = Clamped(in.Integer(ds, KeyDiameter, dt.DiameterMm), MinSealDiameterMm,
                           MaxSealDiameterMm);
    t.PenColor = in.Color(ds, KeyPenColor, dt.PenColor);
    t.PenWidth = Clamped(in.Integer(ds, KeyPenWidth, dt.PenWidth), 0, 40);
    t.FontName = in.Text(ds, KeyFontName, dt.FontName);
    t.FontStyle = in.Integer(ds, KeyFontStyle, dt.FontStyle) & 0xFF;
    t.FontColor = in.Color(ds, KeyFontColor, dt.FontColor);
    t.MiddleBand = Clamped(in.Integer(ds, KeyMiddleBand, dt.MiddleBand), MinMiddleBand,
                           MaxMiddleBand);
    t.TopText = in.Text(ds, KeyTopText, dt.TopText);
    t.BottomText = in.Text(ds, KeyBottomText, dt.BottomText);
    const int form = in.Integer(ds, KeyDateForm, dt.Form);
    t.Form = form >= 0 && form < DateFormCount ? form : dt.Form;
    t.Pattern = in.Text(ds, KeyDatePattern, dt.Pattern);
    t.FixedDate = in.Integer(ds, KeyFixedDate, dt.FixedDate) == 1 ? 1 : 0;
    t.Date = QDate::fromString(in.Text(ds, KeyDate, QString()).trimmed(), Qt::ISODate);

    kinds.Eras = EraTable(doc.Entries(SectionEras, MaxEraEntries));
}

} // namespace

// Unlike LoadFile, this does not create a missing file; the kinds just take their defaults.
void LoadSealKinds(const QString& path, SealKinds& kinds) {
    const std::optional<IniDocument> file = IniDocument::Read(path);
    LoadSealKinds(file ? *file : IniDocument(), kinds);
}

// Mirrors LoadSealKinds key by key. A new field needs a line in both, with the same section and
// the same default, or a value skipped here as the default would load as something else.
void SaveSealKinds(IniDocument& doc, const SealKinds& kinds) {
    SparseWriter out(doc);
    const SealKinds d = DefaultSealKinds();
    out.Integer(SectionPar, KeySealKind, int(kinds.Kind), int(d.Kind));

    const RoundSealSettings& r = kinds.Round;
    const RoundSealSettings& dr = d.Round;
    const QStringView rs = SectionRoundSeal;
    out.Integer(rs, KeyDiameter, r.DiameterMm, dr.DiameterMm);
    out.Color(rs, KeyPenColor, r.PenColor, dr.PenColor);
    out.Integer(rs, KeyPenWidth, r.PenWidth, dr.PenWidth);
    out.Integer(rs, KeyLineKind, r.LineKind, dr.LineKind);
    out.Integer(rs, KeyLineGap, r.LineGap, dr.LineGap);
    out.Text(rs, KeyFontName, r.FontName, dr.FontName);
    out.Integer(rs, KeyFontStyle, r.FontStyle, dr.FontStyle);
    out.Color(rs, KeyFontColor, r.FontColor, dr.FontColor);
    out.Integer(rs, KeyLayout, r.Layout, dr.Layout);
    out.Text(rs, KeyCentreText, r.CentreText, dr.CentreText);
    out.Integer(rs, KeyCentreColumns, r.CentreColumns, dr.CentreColumns);
    out.Text(rs, KeyRingText, r.RingText, dr.RingText);
    out.Integer(rs, KeyStartAngle, r.StartAngle, dr.StartAngle);
    out.Integer(rs, KeySpread, r.Spread, dr.Spread);

    const DateSealSettings& t = kinds.Date;
    const DateSealSettings& dt = d.Date;
    const QStringView ds = SectionDateSeal;
    out.Integer(ds, KeyDiameter, t.DiameterMm, dt.DiameterMm);
    out.Color(ds, KeyPenColor, t.PenColor, dt.PenColor);
    out.Integer(ds, KeyPenWidth, t.PenWidth, dt.PenWidth);
    out.Text(ds, KeyFontName, t.FontName, dt.FontName);
    out.Integer(ds, KeyFontStyle, t.FontStyle, dt.FontStyle);
    out.Color(ds, KeyFontColor, t.FontColor, dt.FontColor);
    out.Integer(ds, KeyMiddleBand, t.MiddleBand, dt.MiddleBand);
    out.Text(ds, KeyTopText, t.TopText, dt.TopText);
    out.Text(ds, KeyBottomText, t.BottomText, dt.BottomText);
    out.Integer(ds, KeyDateForm, t.Form, dt.Form);
    out.Text(ds, KeyDatePattern, t.Pattern, dt.Pattern);
    out.Integer(ds, KeyFixedDate, t.FixedDate, dt.FixedDate);
    // An invalid date is written as empty text, which is also the default. A date never set
    // therefore adds no key, while clearing a stored one overwrites it with the empty text, which
    // loads as invalid again.
    out.Text(ds, KeyDate, t.Date.isValid() ? t.Date.toString(Qt::ISODate) : QString(), QString());
}

void SaveSealKinds(const QString& path, const SealKinds& kinds) {
    IniDocument doc = IniDocument::ReadForWriting(path);
    SaveSealKinds(doc, kinds);
    doc.Commit(path);
}

// The path is built on every call, so ProgramFolder must be set before the first load or save, and
// a later change takes effect at the next one.
QString SettingsFilePath() {
    return SettingsFileIn(program::ProgramFolder, QStringLiteral("STAMP.INI"));
}

void LoadSettings(SettingsHost& host) {
    const QString path = SettingsFilePath();
    try {
        LoadFile(path, program::CurrentSeal, program::ProgramOptions, host, &program::Kinds);
    } catch (const SettingsFileRefused& refused) {
        // The program goes on with the defaults rather than not at all; the
        // file it could not see is kept from every later read and write.
        SetAsideUnreadableFile(path, refused);
        LoadFile(path, program::CurrentSeal, program::ProgramOptions, host, &program::Kinds);
        throw DefaultsTaken(refused.message() +
                            QStringLiteral("\r既定の設定を使います。このファイルには、プログラムを"
                                           "終了するまで書き込みません。"));
    }
}

void SaveSealKinds() {
    SaveSealKinds(SettingsFilePath(), program::Kinds);
}

void SaveSettings(const SettingsHost& host) {
    // The working seal goes first and the current one second. Both have the same type, so swapping
    // them would compile and save the wrong values.
    SaveSettings(SettingsFilePath(), program::WorkingSeal, program::CurrentSeal,
                 program::ProgramOptions, host);
}

void SaveWindowPosition(const SettingsHost& host) {
    SaveWindowPosition(SettingsFilePath(), host);
}

// Stores just the two image options, so unsaved changes in WorkingSeal stay out of the file.
void SaveStampImageOptions() {
    SaveStampImageOptions(SettingsFilePath(), program::ProgramOptions);
}

void SaveGuideMessage() {
    SaveGuideMessage(SettingsFilePath(), program::ProgramOptions);
}

void SaveSealLedger() {
    SaveSealLedger(SettingsFilePath(), program::ProgramOptions);
}

} // namespace sealora
