// The 丸印 and 日付印 designers' rules without a window: values kept in
// range, texts cut, and the file written only at OK.
#include "fake_pickers.h"
#include "kind_designer_state.h"
#include "settings_file.h"
#include "settings_keys.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>


namespace sealora {
namespace {

// Gives the marker text for a file that cannot be opened, so a lost file does not compare equal to
// an empty one.
QByteArray Read(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// GoogleTest builds a new fixture for each test and each parameter row, so a seal or file changed
// by one test is not seen by the next.
class KindDesignerTest : public ::testing::Test {
protected:
    // A failed ASSERT here keeps the test body from running. The local QFile closes when SetUp
    // returns, so the bytes are on disk before a state is built on the path.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("STAMP.INI"));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    QTemporaryDir dir;
    QString path;
    // The seal in force. States take it by reference, and the tests compare it with the defaults
    // to see whether an edit got past the working copy.
    SealKinds current = DefaultSealKinds();
    const QByteArray original = QByteArray("[Par]\r\nFontSize=9\r\n");
};

// One row of the range test. Captureless lambdas convert to the two function pointers, so a row
// can set a value on one kind and read a field of either.
struct RangeCase {
    const char* name;
    SealKind kind;
    void (*set)(KindDesignerState&, int);
    int (*get)(const SealKinds&);
    int value;
    int expected;
};

class KindDesignerRangeTest : public KindDesignerTest,
                              public ::testing::WithParamInterface<RangeCase> {};

// The setter acts on the state's working copy, and the row's getter reads that copy back.
TEST_P(KindDesignerRangeTest, KeepsEachValueWithinWhatTheDrawingTakes) {
    const RangeCase& c = GetParam();
    KindDesignerState state(c.kind, current, path);
    c.set(state, c.value);
    EXPECT_EQ(c.get(state.working()), c.expected);
    EXPECT_EQ(current, DefaultSealKinds()) << "nothing in force before OK";
}

// Values outside a numeric range move to the nearer end: a diameter of 3 becomes 9 and 31 becomes
// 30. Two rows differ: 3 centre columns become 1, and date form 6 is refused, which leaves the
// form at 1. The row date_diameter_leaves_round sets 18 on the date seal and still reads 12 from
// the round one.
INSTANTIATE_TEST_SUITE_P(
    Ranges, KindDesignerRangeTest,
    ::testing::Values(
        RangeCase{"round_diameter_low", SealKind::Round,
                  [](KindDesignerState& s, int v) { s.SetDiameter(v); },
                  [](const SealKinds& k) { return k.Round.DiameterMm; }, 3, 9},
        RangeCase{"round_diameter_high", SealKind::Round,
                  [](KindDesignerState& s, int v) { s.SetDiameter(v); },
                  [](const SealKinds& k) { return k.Round.DiameterMm; }, 31, 30},
        RangeCase{"date_diameter", SealKind::Date,
                  [](KindDesignerState& s, int v) { s.SetDiameter(v); },
                  [](const SealKinds& k) { return k.Date.DiameterMm; }, 18, 18},
        RangeCase{"date_diameter_leaves_round", SealKind::Date,
                  [](KindDesignerState& s, int v) { s.SetDiameter(v); },
                  [](const SealKinds& k) { return k.Round.DiameterMm; }, 18, 12},
        RangeCase{"pen_width_zero", SealKind::Round,
                  [](KindDesignerState& s, int v) { s.SetPenWidth(v); },
                  [](const SealKinds& k) { return k.Round.PenWidth; }, 0, 1},
        RangeCase{"pen_width_high", SealKind::Date,
                  [](KindDesignerState& s, int v) { s.SetPenWidth(v); },
                  [](const SealKinds& k) { return k.Date.PenWidth; }, 50, 10},
        RangeCase{"middle_band_low", SealKind::Date,
                  [](KindDesignerState& s, int v) { s.SetMiddleBand(v); },
                  [](const SealKinds& k) { return k.Date.MiddleBand; }, 5, 20},
        RangeCase{"columns_other", SealKind::Round,
                  [](KindDesignerState& s, int v) { s.SetCentreColumns(v); },
                  [](const SealKinds& k) { return k.Round.CentreColumns; }, 3, 1},
        RangeCase{"spread_high", SealKind::Round,
                  [](KindDesignerState& s, int v) { s.SetSpread(v); },
                  [](const SealKinds& k) { return k.Round.Spread; }, 400, 360},
        RangeCase{"date_form_out_of_range_kept", SealKind::Date,
                  [](KindDesignerState& s, int v) { s.SetDateForm(v); },
                  [](const SealKinds& k) { return k.Date.Form; }, 6, 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KindDesignerTest, TextsAreCutToWhatFits) {
    KindDesignerState state(SealKind::Round, current, path);
    // Seven characters go in and the first six stay.
    state.SetCentreText(QStringLiteral("代表取締役之印"));
    EXPECT_EQ(state.working().Round.CentreText, QStringLiteral("代表取締役之"));
    // The text ends at the line break. The first character lies outside the basic plane and takes
    // two QChars, so it also shows that the pair stays whole.
    state.SetCentreText(QStringLiteral("𠮷野\n家"));
    EXPECT_EQ(state.working().Round.CentreText, QStringLiteral("𠮷野"));
}

TEST_F(KindDesignerTest, CancelLeavesFileAndSealAsTheyWere) {
    {
        // The inner block destroys the state before the checks, so a write made on closing would
        // be noticed too.
        KindDesignerState state(SealKind::Date, current, path);
        state.SetTopText(QStringLiteral("経理課"));
        state.SetFixedDate(true, QDate(2027, 1, 2));
        EXPECT_TRUE(state.changed());
    } // closed without OK
    EXPECT_EQ(current, DefaultSealKinds());
    EXPECT_EQ(Read(path), original);
}

// Checks both results of OK: the seal in force takes the edits, and a fresh load of the file gives
// the same seal.
TEST_F(KindDesignerTest, OkWritesTheChangedKeysAndPutsTheSealInForce) {
    KindDesignerState state(SealKind::Date, current, path);
    state.SetTopText(QStringLiteral("経理課"));
    state.SetFixedDate(true, QDate(2027, 1, 2));
    state.Ok();
    EXPECT_EQ(current.Date.TopText, QStringLiteral("経理課"));
    SealKinds loaded;
    LoadSealKinds(path, loaded);
    // Comparing the whole structure also covers the fields that were not written, which the load
    // has to fill with their defaults.
    EXPECT_EQ(loaded, current);
    const QByteArray bytes = Read(path);
    // New lines come after the existing ones, with the old bytes unchanged at the front.
    EXPECT_TRUE(bytes.startsWith(original)) << "the file's own lines stay";
    const IniDocument doc = IniDocument::FromBytes(bytes);
    EXPECT_FALSE(doc.Value(keys::SectionDateSeal, keys::KeyBottomText)) << "a default is not written";
    EXPECT_FALSE(doc.Value(keys::SectionRoundSeal, keys::KeyDiameter));
}

TEST_F(KindDesignerTest, AFailedSaveLeavesTheSealInForceAsItWas) {
    // A settings path that is a folder cannot be replaced: the save fails
    // and OK puts nothing in force.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("blocked")));
    // Building the state and editing it do not fail on such a path; the error comes from Ok.
    KindDesignerState state(SealKind::Round, current, blocked);
    state.SetCentreText(QStringLiteral("佐藤"));
    EXPECT_THROW(state.Ok(), SettingsError);
    EXPECT_EQ(current, DefaultSealKinds());
}

TEST_F(KindDesignerTest, OutlineColourDialogOnlyUnderOther) {
    // Set before the state is built, because the state takes its working copy and its selected
    // item from the seal it is given.
    current.Date.PenColor = clBlack;
    KindDesignerState state(SealKind::Date, current, path);
    test::FakePickers pickers;
    // Two answers are queued so that a dialog opened too early would show: it would use up
    // 0x123456, and the later check would then find 0x008000.
    pickers.colours = {0x123456, 0x008000};
    EXPECT_EQ(state.PenColourItem(), KindDesignerState::PenColourBlack);
    state.ChooseOutlineColour(pickers);
    EXPECT_EQ(pickers.colourDialogs, 0) << "no dialog while a named colour is selected";
    EXPECT_EQ(state.working().Date.PenColor, clBlack);

    // Selecting this item enables the colour button but does not choose a colour; that takes the
    // dialog.
    state.SelectPenColour(KindDesignerState::PenColourOther);
    EXPECT_TRUE(state.OutlineColourEnabled());
    EXPECT_EQ(state.working().Date.PenColor, clBlack) << "その他 keeps the colour";
    state.ChooseOutlineColour(pickers);
    EXPECT_EQ(state.working().Date.PenColor, ColorValue(0x123456));
    EXPECT_EQ(state.working().Round.PenColor, clRed) << "the other kind is left alone";

    // An index without an item is ignored, so the selection stays where it was.
    state.SelectPenColour(7); // no such item
    EXPECT_EQ(state.PenColourItem(), KindDesignerState::PenColourOther);
    state.SelectPenColour(KindDesignerState::PenColourBlue);
    EXPECT_FALSE(state.OutlineColourEnabled());
    EXPECT_EQ(state.working().Date.PenColor, clBlue);
    EXPECT_EQ(current.Date.PenColor, clBlack) << "nothing in force before OK";
}

TEST_F(KindDesignerTest, FontDialogSetsFaceStyleAndColourButNoSize) {
    // Values that differ from the defaults, so the check of what the dialog was shown proves that
    // they came from the seal.
    current.Round.FontStyle = 2;
    current.Round.FontColor = clBlue;
    KindDesignerState state(SealKind::Round, current, path);
    test::FakePickers pickers;
    // The style 0x10D has a bit above the low byte: 0x10D & 0xFF is 0x0D, the value expected
    // below.
    pickers.fonts.push_back(FontChoice{QStringLiteral("IPAGothic"), 0x10D, 48, 0x00FF00});
    state.ChooseFont(pickers);
    ASSERT_TRUE(pickers.lastFontShown);
    // The dialog opens with the seal's face, style and colour, and with 0 for the size.
    EXPECT_EQ(*pickers.lastFontShown,
              (FontChoice{DefaultSealKinds().Round.FontName, 2, 0, clBlue}));
    EXPECT_EQ(state.working().Round.FontName, QStringLiteral("IPAGothic"));
    EXPECT_EQ(state.working().Round.FontStyle, 0x0D) << "only the low byte is a style";
    EXPECT_EQ(state.working().Round.FontColor, ColorValue(0x00FF00));
    EXPECT_EQ(state.working().Date, current.Date);

    // The script is empty by now, so the fake returns its starting value. Face and style must come
    // through that round trip unchanged.
    state.ChooseFont(pickers); // cancelled: gives back what it was shown
    EXPECT_EQ(state.working().Round.FontName, QStringLiteral("IPAGothic"));
    EXPECT_EQ(state.working().Round.FontStyle, 0x0D);
}

} // namespace
} // namespace sealora
