// The 丸印 and 日付印 designers on the offscreen platform: the outline colour,
// the character font and its style picked through the pickers, the preview
// following each pick, and OK / ｷｬﾝｾﾙ on a real settings file.

#include "code_page.h"
#include "fake_host.h"
#include "fake_pickers.h"
#include "ini_document.h"
#include "settings_file.h"
#include "settings_keys.h"
#include "tform_kinds.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace sealora;

namespace {

// Falls back to a marker instead of an empty array, so a file that cannot be opened is told apart
// from one that is merely empty when the bytes are compared.
QByteArray ReadBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Truncates first, so a shorter text leaves no tail of the longer one before it. The file closes
// on return, which is what lets the next line of a test load it.
bool WriteBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// The fields a pick changes, of the kind the designer edits.
struct Looks {
    ColorValue pen = 0;
    QString face;
    int style = 0;
    ColorValue font = 0;
};

// Returns copies, so a Looks taken before a pick still holds the old values after the kinds have
// changed. Any kind other than Date reads the Round fields.
Looks LooksOf(const SealKinds& kinds, SealKind kind) {
    if (kind == SealKind::Date)
        return {kinds.Date.PenColor, kinds.Date.FontName, kinds.Date.FontStyle,
                kinds.Date.FontColor};
    return {kinds.Round.PenColor, kinds.Round.FontName, kinds.Round.FontStyle,
            kinds.Round.FontColor};
}

QString SectionOf(SealKind kind) {
    return QString::fromUtf16(kind == SealKind::Date ? keys::SectionDateSeal
                                                     : keys::SectionRoundSeal);
}

// Matches none of the three fixed colours, so a pick of it has to go through the fourth item and
// the outline button. The data row with $00008000 stores the same value in the file.
constexpr ColorValue kGreen = 0x008000;

// A file the kinds were already used in: each kind has a text and the 日付印
// a black outline, the 丸印 none of the picked keys. CP932 with CR LF, as the
// program writes it.
QByteArray Cp932(const QString& text) {
    return codepage::EncodeCp932(text).value_or(QByteArray("<not cp932>"));
}

// The two sections differ on purpose. With no pen key the 丸印 opens on the default red, item 0; the
// stored clBlack opens the 日付印 on item 1. Neither section has a font key, so a font key found
// after OK must have been written by the save.
QByteArray KindsFile() {
    return Cp932(QStringLiteral("[Par]\r\nﾍﾟﾝｻｲｽﾞ=2\r\n[丸印]\r\n中央文字=佐藤\r\n[日付印]\r\n"
                                "上段文字=経理課\r\nﾍﾟﾝｶﾗｰ=clBlack\r\n"));
}

} // namespace

// Each test loads the kinds from the file, builds a designer on them and works its widgets
// directly; the dialog is never run modally. Clicks act at once, so a picker's answer has to be
// queued before the click that opens it, and an empty queue acts as a cancelled dialog. Picks land
// in the designer's working copy, and only OK carries them to the caller's kinds and to the file.
class TFormKindsTest : public QObject {
    Q_OBJECT

private:
    // One folder serves the whole run and goes away with the test object, so what a test creates
    // in it besides the settings file stays for the tests after it.
    QTemporaryDir dir_;
    test::FakeHost host_;
    // The bytes init() wrote, the baseline for each check that the file is untouched. A test that
    // rewrites the file itself cannot compare against it.
    QByteArray original_;

    QString Path() const { return dir_.filePath(QStringLiteral("STAMP.INI")); }

    // The kinds as the program loads them from the file.
    SealKinds Loaded() const {
        // Starts from a fresh object each time, so a value comes from the defaults or from the
        // file and never from an earlier load.
        SealKinds kinds;
        LoadSealKinds(Path(), kinds);
        return kinds;
    }

private slots:
    // QtTest runs this before each data row as well as each test, so a row that saved leaves
    // nothing to the next. A failed check here keeps the test itself from running.
    void init() {
        QVERIFY(dir_.isValid());
        original_ = KindsFile();
        QVERIFY(WriteBytes(Path(), original_));
        host_.messages.clear();
    }

    // The item column is the index of the one radio button expected to be checked: 0 red, 1 black,
    // 2 blue, 3 any other colour. An empty penLine writes no section for the kind at all, so that
    // row sees only defaults.
    void opensOnTheColourAndFontOfTheFile_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("penLine");
        QTest::addColumn<int>("item");
        QTest::addColumn<bool>("outlineEnabled");
        QTest::newRow("round default red") << int(SealKind::Round) << QString() << 0 << false;
        QTest::newRow("date black")
            << int(SealKind::Date) << QStringLiteral("clBlack") << 1 << false;
        QTest::newRow("round blue")
            << int(SealKind::Round) << QStringLiteral("clBlue") << 2 << false;
        QTest::newRow("date green is other")
            << int(SealKind::Date) << QStringLiteral("$00008000") << 3 << true;
        QTest::newRow("round system colour is other")
            << int(SealKind::Round) << QStringLiteral("clWindowText") << 3 << true;
    }

    void opensOnTheColourAndFontOfTheFile() {
        QFETCH(int, kind);
        QFETCH(QString, penLine);
        QFETCH(int, item);
        QFETCH(bool, outlineEnabled);
        const SealKind k = SealKind(kind);
        QString file = QStringLiteral("[Par]\r\n");
        // The font keys go in together with the pen line, so the rows with a colour also show that
        // face, style and colour are read. FontStyle=3 is bold (1) plus italic (2).
        if (!penLine.isEmpty())
            file += QStringLiteral("[%1]\r\nﾍﾟﾝｶﾗｰ=%2\r\nFont=IPAGothic\r\nFontStyle=3\r\n"
                                   "FontColor=clBlue\r\n")
                        .arg(SectionOf(k), penLine);
        // Replaces the file from init() and has to come before Loaded(), which reads it from disk.
        QVERIFY(WriteBytes(Path(), Cp932(file)));
        SealKinds current = Loaded();
        test::FakePickers pickers;
        TFormKinds designer(k, current, Path(), host_, pickers);
        // Checks all four items, so a second button left checked fails as surely as a wrong one.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(designer.penColourItem(i)->isChecked(), i == item);
        QCOMPARE(designer.PenColour->title(), QStringLiteral("線色"));
        QCOMPARE(designer.OutlineColourButton->text(), QStringLiteral("輪郭線色"));
        QCOMPARE(designer.FontButton->text(), QStringLiteral("文字ﾌｫﾝﾄ"));
        QCOMPARE(designer.OutlineColourButton->isEnabled(), outlineEnabled);
        QVERIFY2(!designer.state().changed(), "opening changes nothing");

        // The font dialog opens on the kind's own face, style and colour.
        designer.FontButton->click();
        QVERIFY(pickers.lastFontShown);
        const Looks looks = LooksOf(current, k);
        QCOMPARE(pickers.lastFontShown->name, looks.face);
        QCOMPARE(pickers.lastFontShown->style, looks.style);
        QCOMPARE(pickers.lastFontShown->color, looks.font);
        // The checks above compare the dialog with the loaded kinds, which would agree even if the
        // loader had skipped the keys. These literals tie both to the text in the file.
        if (!penLine.isEmpty()) {
            QCOMPARE(looks.face, QStringLiteral("IPAGothic"));
            QCOMPARE(looks.style, 3);
            QCOMPARE(looks.font, clBlue);
        }
        QVERIFY2(!designer.state().changed(), "a cancelled font dialog changes nothing");
    }

    // Two kinds times seven picks give 14 rows. The pick's name selects the branch in the test,
    // and a name no branch knows is treated as the font colour, so a new pick needs its own branch
    // there.
    void eachPickShowsInThePreviewAndOkSavesIt_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("pick");
        for (const SealKind kind : {SealKind::Round, SealKind::Date}) {
            const char* name = kind == SealKind::Round ? "round " : "date ";
            for (const char* pick : {"pen blue", "pen red", "pen other", "face", "bold italic",
                                     "underline", "font colour"})
                QTest::newRow(QByteArray(name).append(pick).constData())
                    << int(kind) << QString::fromLatin1(pick);
        }
    }

    void eachPickShowsInThePreviewAndOkSavesIt() {
        QFETCH(int, kind);
        QFETCH(QString, pick);
        const SealKind k = SealKind(kind);
        // The designer writes into this object on OK, so it is declared first and outlives the
        // designer.
        SealKinds current = Loaded();
        const Looks before = LooksOf(current, k);
        test::FakePickers pickers;
        TFormKinds designer(k, current, Path(), host_, pickers);
        const QImage shownBefore = designer.previewImage();
        // Faces other than the default's stand-in (IPAPGothic).
        const QString face =
            k == SealKind::Date ? QStringLiteral("IPAGothic") : QStringLiteral("IPAMincho");

        Looks expected = before;
        if (pick == QLatin1String("pen blue")) {
            designer.penColourItem(2)->click();
            expected.pen = clBlue;
        } else if (pick == QLatin1String("pen red")) {
            // The 丸印 is red already: its pick goes through 青色 and back.
            designer.penColourItem(2)->click();
            designer.penColourItem(0)->click();
            expected.pen = clRed;
            // A fixed colour leaves the outline button disabled; only the fourth item enables it.
            QVERIFY(!designer.OutlineColourButton->isEnabled());
        } else if (pick == QLatin1String("pen other")) {
            QVERIFY(!designer.OutlineColourButton->isEnabled());
            designer.penColourItem(3)->click();
            QVERIFY(designer.OutlineColourButton->isEnabled());
            // Choosing the fourth item changes no colour by itself. The old one stays in force
            // until the colour dialog is answered, and that dialog then opens on it.
            QCOMPARE(LooksOf(designer.state().working(), k).pen, before.pen);
            pickers.colours.push_back(kGreen);
            designer.OutlineColourButton->click();
            QCOMPARE(pickers.colourDialogs, 1);
            QCOMPARE(*pickers.lastColourShown, before.pen);
            expected.pen = kGreen;
        } else {
            // Starts from the values in force and changes one of them, so exactly one font key may
            // appear in the file. Style is a set of bits: 1 bold, 2 italic, 4 underline.
            FontChoice answer{before.face, before.style, 72, before.font};
            if (pick == QLatin1String("face"))
                answer.name = expected.face = face;
            else if (pick == QLatin1String("bold italic"))
                answer.style = expected.style = 1 | 2;
            else if (pick == QLatin1String("underline"))
                answer.style = expected.style = 4;
            else
                answer.color = expected.font = clBlue;
            pickers.fonts.push_back(answer);
            designer.FontButton->click();
            QCOMPARE(pickers.fontDialogs, 1);
        }

        // Read before OK, so this shows the working copy alone; the caller's kinds and the file
        // are checked as still unchanged further down.
        const Looks working = LooksOf(designer.state().working(), k);
        QCOMPARE(working.pen, expected.pen);
        QCOMPARE(working.face, expected.face);
        QCOMPARE(working.style, expected.style);
        QCOMPARE(working.font, expected.font);
        if (pick == QLatin1String("pen red")) {
            // Red again: the 丸印 is as it was, the 日付印 turned from black.
            QCOMPARE(designer.previewImage() == shownBefore, k == SealKind::Round);
        } else {
            QVERIFY2(designer.previewImage() != shownBefore, "the preview shows the pick");
        }
        QCOMPARE(LooksOf(current, k).pen, before.pen);
        QCOMPARE(ReadBytes(Path()), original_);

        designer.OkButton->click();
        QCOMPARE(designer.result(), int(QDialog::Accepted));
        QVERIFY(host_.messages.isEmpty());
        // Reads the file again, so the values have made the full trip through the save and the
        // loader. Comparing the whole of Loaded() with current also catches a field the pick
        // should not have touched.
        const Looks saved = LooksOf(Loaded(), k);
        QCOMPARE(saved.pen, expected.pen);
        QCOMPARE(saved.face, expected.face);
        QCOMPARE(saved.style, expected.style);
        QCOMPARE(saved.font, expected.font);
        QCOMPARE(Loaded(), current);
        QCOMPARE(LooksOf(current, k).pen, expected.pen);

        // The file keeps its own lines and gains only the picked key.
        const IniDocument doc = IniDocument::FromBytes(ReadBytes(Path()));
        const QString section = SectionOf(k);
        // A default red is not written for the 丸印, which had no pen key: "round pen red" and
        // "round face" leave the key absent, "round pen blue" adds it. The 日付印 had the key from
        // the start, so it stays there even when the pick turns it red.
        const bool penWritten = expected.pen != clRed || k == SealKind::Date;
        QCOMPARE(doc.Value(section, keys::KeyPenColor).has_value(), penWritten);
        QCOMPARE(doc.Value(section, keys::KeyFontName).has_value(), pick == QLatin1String("face"));
        QCOMPARE(doc.Value(section, keys::KeyFontStyle).has_value(),
                 pick == QLatin1String("bold italic") || pick == QLatin1String("underline"));
        QCOMPARE(doc.Value(section, keys::KeyFontColor).has_value(),
                 pick == QLatin1String("font colour"));
        // These seals have no font size: the 72 points the dialog returned
        // went nowhere.
        QVERIFY(!doc.Value(section, keys::KeyFontSize));
    }

    void cancelLeavesTheFileByteIdentical_data() {
        QTest::addColumn<int>("kind");
        QTest::newRow("round") << int(SealKind::Round);
        QTest::newRow("date") << int(SealKind::Date);
    }

    void cancelLeavesTheFileByteIdentical() {
        QFETCH(int, kind);
        const SealKind k = SealKind(kind);
        SealKinds current = Loaded();
        const SealKinds before = current;
        test::FakePickers pickers;
        TFormKinds designer(k, current, Path(), host_, pickers);
        const QImage shownBefore = designer.previewImage();
        // Has to come before the outline button, which is disabled under a fixed colour and would
        // ignore the click.
        designer.penColourItem(3)->click();
        pickers.colours.push_back(kGreen);
        designer.OutlineColourButton->click();
        pickers.fonts.push_back(FontChoice{QStringLiteral("IPAGothic"), 15, 10, clBlue});
        designer.FontButton->click();
        // Makes sure there is something to discard; without a real change the checks after the
        // cancel would pass for nothing.
        QVERIFY(designer.state().changed());
        QVERIFY(designer.previewImage() != shownBefore);

        designer.CancelButton->click();
        QCOMPARE(designer.result(), int(QDialog::Rejected));
        QCOMPARE(ReadBytes(Path()), original_);
        QCOMPARE(current, before);
    }

    void okAfterPicksThatChangeNothingLeavesTheFileByteIdentical_data() {
        // Adds the same columns and rows to this test's own table.
        cancelLeavesTheFileByteIdentical_data();
    }

    void okAfterPicksThatChangeNothingLeavesTheFileByteIdentical() {
        QFETCH(int, kind);
        const SealKind k = SealKind(kind);
        SealKinds current = Loaded();
        const SealKinds before = current;
        const Looks looks = LooksOf(current, k);
        test::FakePickers pickers;
        TFormKinds designer(k, current, Path(), host_, pickers);
        const QImage shownBefore = designer.previewImage();
        // Away and back to the colour the kind has; a cancelled colour
        // dialog under その他; a font dialog answered with what it showed.
        const int item = looks.pen == clBlack ? 1 : 0;
        designer.penColourItem(2)->click();
        designer.penColourItem(3)->click();
        designer.OutlineColourButton->click();
        designer.penColourItem(item)->click();
        // The size of 30 is the one value the designer did not supply. Since it has no field in
        // these kinds, it must not count as a change.
        pickers.fonts.push_back(FontChoice{looks.face, looks.style, 30, looks.font});
        designer.FontButton->click();
        // The click before used up the single queued answer, so this one finds the queue empty.
        designer.FontButton->click(); // cancelled
        QCOMPARE(pickers.colourDialogs, 1);
        QCOMPARE(pickers.fontDialogs, 2);
        QVERIFY(!designer.state().changed());
        QCOMPARE(designer.previewImage(), shownBefore);

        designer.OkButton->click();
        QCOMPARE(designer.result(), int(QDialog::Accepted));
        QCOMPARE(ReadBytes(Path()), original_);
        QCOMPARE(current, before);
    }

    void aFailedSaveIsShownAndKeepsTheDialogOpen() {
        // A settings path that is a folder cannot be replaced.
        const QString blocked = dir_.filePath(QStringLiteral("blocked"));
        QVERIFY(QDir(dir_.path()).mkpath(QStringLiteral("blocked")));
        SealKinds current = Loaded();
        const SealKinds before = current;
        test::FakePickers pickers;
        // The kinds come from the real file and only the designer gets the folder as its path, so
        // it is the save that fails and not the load.
        TFormKinds designer(SealKind::Date, current, blocked, host_, pickers);
        pickers.fonts.push_back(FontChoice{QStringLiteral("IPAGothic"), 0, 0, clBlue});
        designer.FontButton->click();
        designer.OkButton->click();
        QCOMPARE(host_.messages.size(), 1);
        QVERIFY(host_.messages.front().contains(QStringLiteral("blocked")));
        QCOMPARE(designer.result(), int(QDialog::Rejected)); // not accepted: still open
        QCOMPARE(current, before);
        // The pick survives the failed save in the working copy, so the user can press OK again
        // without choosing anew.
        QCOMPARE(designer.state().working().Date.FontName, QStringLiteral("IPAGothic"));
    }

    void fontSampleShowsTheFaceStyleAndColourInForce() {
        SealKinds current = Loaded();
        test::FakePickers pickers;
        TFormKinds designer(SealKind::Round, current, Path(), host_, pickers);
        // 1 | 4 is bold and underline without italic, so a style bit read as its neighbour shows
        // up in the three checks below.
        pickers.fonts.push_back(FontChoice{QStringLiteral("IPAGothic"), 1 | 4, 0, clBlue});
        designer.FontButton->click();
        QCOMPARE(designer.FontSample->text(), QStringLiteral("IPAGothic"));
        QVERIFY(designer.FontSample->font().bold());
        QVERIFY(!designer.FontSample->font().italic());
        QVERIFY(designer.FontSample->font().underline());
        QCOMPARE(designer.FontSample->palette().color(QPalette::WindowText), QColor(0, 0, 255));
    }

    // The limit is six characters inside a ring text and four otherwise, and the ring layout with
    // an empty ring text counts as otherwise. Six characters typed alone are all kept, but 「商事」,
    // the fifth and sixth, is named in the note. With a seventh, 印 never enters the field, so
    // nothing is left to name.
    void centreTextKeepsWhatIsDrawnAndNamesWhatIsLeftOut_data() {
        QTest::addColumn<bool>("ringLayout");
        QTest::addColumn<QString>("ringText");
        QTest::addColumn<QString>("typed"); // committed through the input method
        QTest::addColumn<QString>("kept");  // the field and the working copy
        QTest::addColumn<QString>("drawn"); // a centre text that draws the same seal
        QTest::addColumn<QString>("note");
        const QString six = QStringLiteral("山田太郎商事");
        const QString ring = QStringLiteral("株式会社見本");
        QTest::newRow("alone, four fit")
            << false << ring << QStringLiteral("山田太郎") << QStringLiteral("山田太郎")
            << QStringLiteral("山田太郎") << QString();
        QTest::newRow("alone, six typed")
            << false << ring << six << six << QStringLiteral("山田太郎")
            << QStringLiteral("「商事」は描かれません（4文字まで）");
        QTest::newRow("ring layout without a ring text")
            << true << QString() << six << six << QStringLiteral("山田太郎")
            << QStringLiteral("「商事」は描かれません（4文字まで）");
        QTest::newRow("inside a ring text, six fit")
            << true << ring << six << six << six << QString();
        QTest::newRow("a seventh is refused")
            << true << ring << six + QStringLiteral("印") << six << six << QString();
    }

    void centreTextKeepsWhatIsDrawnAndNamesWhatIsLeftOut() {
        QFETCH(bool, ringLayout);
        QFETCH(QString, ringText);
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, drawn);
        QFETCH(QString, note);
        SealKinds current = Loaded();
        test::FakePickers pickers;
        TFormKinds designer(SealKind::Round, current, Path(), host_, pickers);
        // The note reports itself visible only while its window is shown, so isVisible() below
        // needs the dialog on screen.
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        QVERIFY(designer.CentreNote->isHidden()); // 佐藤 fits every layout
        // Layout and ring text are set before the typing because the number of characters drawn
        // depends on both.
        designer.UseRingText->setChecked(ringLayout);
        designer.RingText->setText(ringText);
        designer.CentreText->setFocus();
        // The commit replaces the selection. Without it the text would be added to 佐藤, and the
        // six-character rows would run into the limit.
        designer.CentreText->selectAll();
        // Delivers the whole text in one commit, as a Japanese input method does, rather than as
        // single key presses.
        QInputMethodEvent commit;
        commit.setCommitString(typed);
        QApplication::sendEvent(designer.CentreText, &commit);

        QCOMPARE(designer.CentreText->text(), kept);
        QCOMPARE(designer.state().working().Round.CentreText, kept);
        QCOMPARE(designer.CentreNote->text(), note);
        QCOMPARE(designer.CentreNote->isVisible(), !note.isEmpty());
        // What the note leaves out is exactly what the drawing leaves out.
        const QImage shown = designer.previewImage();
        // Puts in only the characters expected to be drawn. The same image proves that the rest
        // had no effect on the seal, and the note goes because this text fits.
        designer.CentreText->setText(drawn);
        QCOMPARE(designer.previewImage(), shown);
        QVERIFY(designer.CentreNote->isHidden());
    }

    void leavingTheRingLayoutNamesTheCharactersItNoLongerDraws() {
        SealKinds current = Loaded();
        // Set before the designer is built, so it opens on a ring layout whose six centre
        // characters all fit.
        current.Round.Layout = 1;
        current.Round.RingText = QStringLiteral("株式会社見本");
        current.Round.CentreText = QStringLiteral("山田太郎商事");
        test::FakePickers pickers;
        TFormKinds designer(SealKind::Round, current, Path(), host_, pickers);
        designer.show();
        QVERIFY(QTest::qWaitForWindowExposed(&designer));
        QVERIFY(designer.CentreNote->isHidden());
        // Without the ring only four of the six are drawn, so the note appears although the text
        // was not edited.
        designer.UseRingText->setChecked(false);
        QVERIFY(designer.CentreNote->isVisible());
        QVERIFY(designer.CentreNote->text().startsWith(QStringLiteral("「商事」")));
        designer.UseRingText->setChecked(true);
        QVERIFY(designer.CentreNote->isHidden());
        // The text itself stays whole through both.
        QCOMPARE(designer.state().working().Round.CentreText, QStringLiteral("山田太郎商事"));
    }
};

// Supplies main() with the application object the widgets need. The moc file is included below it
// because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TFormKindsTest)
#include "tform_kinds_test.moc"
