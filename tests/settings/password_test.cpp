/*
 * Tests the settings password from key derivation to the file on disk. Stored text has either a
 * hashed shape, four parts split by dollar signs (scheme, iteration count, salt, hash), or is
 * clear text compared as typed, and much here pins down which of the two a given string is. The
 * derivation is checked first against published vectors, and later tests then use it to build
 * stored values with a fixed salt and small counts that stay quick. Saving is checked on two
 * sides, the options in memory and the file. Tests that go through the global
 * program::ProgramOptions must put it back, since other tests in the process share it.
 */
#include "ini_file.h"
#include "password.h"
#include "settings_host.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace sealora {
namespace {

// Password and salt become byte arrays up to their first NUL, so a vector containing a zero byte
// would need another type here. The hex must be lower case, because toHex() gives lower case and
// the comparison is exact.
struct Pbkdf2Vector {
    const char* password;
    const char* salt;
    int iterations;
    const char* hex; // 64 bytes
};

class Pbkdf2VectorTest : public ::testing::TestWithParam<Pbkdf2Vector> {};

// RFC 7914, section 11: PBKDF2-HMAC-SHA-256 test vectors.
TEST_P(Pbkdf2VectorTest, MatchesPublishedOutput) {
    const auto& v = GetParam();
    // SHA-256 gives 32 bytes a block, so asking for 64 also tests the second block and how the
    // blocks are joined. Stored passwords use 32 bytes, the first block alone.
    const QByteArray out = DerivePbkdf2Sha256(v.password, v.salt, v.iterations, 64);
    EXPECT_EQ(out.toHex(), QByteArray(v.hex));
}

INSTANTIATE_TEST_SUITE_P(
    Rfc7914, Pbkdf2VectorTest,
    ::testing::Values(
        Pbkdf2Vector{"passwd", "salt", 1,
                      "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                      "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"},
        Pbkdf2Vector{"Password", "NaCl", 80000,
                     "4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                     "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"}));

// 16 bytes, which gives the 32 hex digits the stored form has for its salt. Being fixed, it makes
// the values from Hashed() the same in every run.
const QByteArray kSalt = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");

TEST(StoredPassword, HashedFormHasTheExactShape) {
    const QString stored = HashPassword(QStringLiteral("印鑑 pass"), 3);
    const QStringList parts = stored.split(u'$');
    ASSERT_EQ(parts.size(), 4);
    EXPECT_EQ(parts[0], QStringLiteral("pbkdf2-sha256"));
    EXPECT_EQ(parts[1], QStringLiteral("3"));
    // Two hex digits a byte: 32 digits are a 16-byte salt, 64 digits a 32-byte hash.
    EXPECT_EQ(parts[2].size(), 32);
    EXPECT_EQ(parts[3].size(), 64);
    // Lower case is part of the shape: the same text in upper case is taken for clear text (see
    // UpperHexIsClear), so a hash stored that way would no longer match its password.
    EXPECT_EQ(parts[2], parts[2].toLower());
    EXPECT_EQ(parts[3], parts[3].toLower());
    EXPECT_TRUE(IsHashedPassword(stored));
    // The hash is PBKDF2 over the UTF-8 bytes with the stored salt.
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    EXPECT_EQ(DerivePbkdf2Sha256(QStringLiteral("印鑑 pass").toUtf8(), salt, 3, 32).toHex(),
              parts[3].toLatin1());
}

TEST(StoredPassword, FreshSaltEachTime) {
    // Password and count are equal, so only the salt can make the two results differ.
    EXPECT_NE(HashPassword(QStringLiteral("same"), 1), HashPassword(QStringLiteral("same"), 1));
}

TEST(StoredPassword, TheProgramStoresWithTheFullIterationCount) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("STAMP.INI"));
    // The two-argument StorePassword works on the global options. They are copied here and put
    // back before the next ASSERT, because a failed ASSERT leaves the test at once and would skip
    // the restoring.
    const ProgramOptions saved = program::ProgramOptions;
    StorePassword(QStringLiteral("pw"), path);
    const QStringList parts = program::ProgramOptions.StoredPassword.split(u'$');
    program::ProgramOptions = saved;
    ASSERT_EQ(parts.size(), 4);
    // The fixed floor stands beside the comparison with PasswordIterations because that comparison
    // alone would still pass if the constant were lowered.
    EXPECT_GE(parts[1].toInt(), 100000);
    EXPECT_EQ(parts[1].toInt(), PasswordIterations);
}

struct MatchCase {
    const char* name;
    QString stored;
    QString typed;
    bool matches;
};

class PasswordMatchTest : public ::testing::TestWithParam<MatchCase> {};

TEST_P(PasswordMatchTest, Decides) {
    EXPECT_EQ(PasswordMatches(GetParam().stored, GetParam().typed), GetParam().matches);
}

// Builds a stored value without HashPassword, whose salt changes on each call. The 32 bytes asked
// for give the 64 hex digits that the hashed shape needs.
QString Hashed(const char* password, int iterations) {
    return FormatHashedPassword(iterations, kSalt,
                                DerivePbkdf2Sha256(password, kSalt, iterations, 32));
}

// Where stored and typed are the same string, the result shows how the string was classed: clear
// text matches itself, a hashed value does not. So ElevenDigitCountIsNoClearText, with "$2$"
// turned into "$00000000002$", must give false, while "secret" against the same value gives true.
// The twenty-digit count is beyond even an unsigned 64-bit integer, yet failing to convert it must
// not make the value fall back to clear text.
INSTANTIATE_TEST_SUITE_P(
    Cases, PasswordMatchTest,
    ::testing::Values(
        MatchCase{"HashedRight", Hashed("secret", 2), "secret", true},
        MatchCase{"HashedWrong", Hashed("secret", 2), "Secret", false},
        MatchCase{"HashedTrailingSpace", Hashed("secret", 2), "secret ", false},
        MatchCase{"OtherIterationCount", Hashed("secret", 7), "secret", true},
        MatchCase{"ClearTextExact", "lanterns", "lanterns", true},
        MatchCase{"ClearTextCase", "lanterns", "Lanterns", false},
        MatchCase{"ClearTextSpace", "lanterns", "lanterns ", false},
        MatchCase{"ClearTextEmpty", "", "", true},
        // Not quite the hashed shape: upper-case hex is clear text, compared as typed.
        MatchCase{"UpperHexIsClear", Hashed("x", 1).toUpper(), Hashed("x", 1).toUpper(), true},
        MatchCase{"HashedStringIsNotThePassword", Hashed("x", 1), Hashed("x", 1), false},
        MatchCase{"ZeroIterationsMatchesNothing",
                  "pbkdf2-sha256$0$000102030405060708090a0b0c0d0e0f$" + QString(64, u'0'), "",
                  false},
        // A count is a decimal number, whatever its length.
        MatchCase{"LeadingZerosInTheCount",
                  Hashed("secret", 2).replace(QStringLiteral("$2$"), QStringLiteral("$00000000002$")),
                  "secret", true},
        MatchCase{"ElevenDigitCountIsNoClearText",
                  Hashed("secret", 2).replace(QStringLiteral("$2$"), QStringLiteral("$00000000002$")),
                  Hashed("secret", 2).replace(QStringLiteral("$2$"), QStringLiteral("$00000000002$")),
                  false},
        MatchCase{"TwentyDigitCountMatchesNothing",
                  "pbkdf2-sha256$99999999999999999999$000102030405060708090a0b0c0d0e0f$" +
                      QString(64, u'0'),
                  "pbkdf2-sha256$99999999999999999999$000102030405060708090a0b0c0d0e0f$" +
                      QString(64, u'0'),
                  false},
        // Would take hours to derive; refused at once instead.
        MatchCase{"HugeIterationCountMatchesNothing",
                  "pbkdf2-sha256$2147483647$000102030405060708090a0b0c0d0e0f$" + QString(64, u'0'),
                  "", false}),
    [](const auto& info) { return std::string(info.param.name); });

// Stored counts the program cannot use: above its own (no try is derived),
// or 0 (a damaged value). The prompt (through the one-argument form over
// ProgramOptions) is told why instead of "wrong password".
enum class CountVerdict { Usable, OverLimit, Damaged };

struct CountCase {
    const char* name;
    const char* count;
    CountVerdict verdict;
    // Set for the OverLimit cases alone; the other verdicts never read it, so it may stay null
    // there.
    const char* shown = nullptr; // the count as the over-limit message shows it
};

void PrintTo(const CountCase& c, std::ostream* os) {
    *os << c.name;
}

// Restoring in TearDown rather than at the end of the test covers the early return for usable
// counts and a failed ASSERT as well.
class StoredCountTest : public ::testing::TestWithParam<CountCase> {
protected:
    void SetUp() override { saved_ = program::ProgramOptions; }
    void TearDown() override { program::ProgramOptions = saved_; }

private:
    ProgramOptions saved_;
};

// Unlike the over-limit message this text does not quote the count, so "0" and a row of zeros
// share it.
const QString kDamagedMessage =
    QStringLiteral("保存されているパスワード（設定ファイルの [Par] の $PS）が壊れているため、"
                   "パスワードを確認できません。\r設定ファイルから $PS の行を削除すると、"
                   "初期パスワードに戻ります。");

TEST_P(StoredCountTest, AnUnusableCountIsRefusedWithAReason) {
    // Only the count varies between the cases; salt and hash just fill out the shape.
    const QString stored = QStringLiteral("pbkdf2-sha256$") + QString::fromUtf8(GetParam().count) +
                           QStringLiteral("$000102030405060708090a0b0c0d0e0f$") + QString(64, u'0');
    // An unusable count still has the hashed shape. It is StoredPasswordProblem that judges the
    // number, so such a value is refused with a reason instead of being compared as clear text.
    ASSERT_TRUE(IsHashedPassword(stored));
    const QString problem = StoredPasswordProblem(stored);
    program::ProgramOptions.StoredPassword = stored;
    switch (GetParam().verdict) {
    // Usable counts stop here, since the checks below expect a refusal.
    case CountVerdict::Usable:
        EXPECT_EQ(problem, QString());
        return;
    case CountVerdict::OverLimit:
        EXPECT_EQ(
            problem,
            QStringLiteral("保存されているパスワードの反復回数（%1）が、このプログラムで使える上限"
                           "（600000）を超えています。\r設定ファイルが書き換えられた可能性がある"
                           "ため、パスワードを確認できません。")
                .arg(QString::fromUtf8(GetParam().shown)));
        break;
    case CountVerdict::Damaged:
        EXPECT_EQ(problem, kDamagedMessage);
        break;
    }
    // The two forms refuse differently: with the stored value passed in, the answer is a plain
    // false; the one-argument form, which reads the global set above, throws a SettingsError with
    // the same text that StoredPasswordProblem returned.
    EXPECT_FALSE(PasswordMatches(stored, QStringLiteral("secret")));
    try {
        PasswordMatches(QStringLiteral("secret"));
        ADD_FAILURE() << "no error for count " << GetParam().count;
    } catch (const SettingsError& e) {
        EXPECT_EQ(e.message(), problem);
    }
}

// The limit itself is allowed: 600000 is usable and 600001 is not. Leading zeros count neither for
// the limit nor in the message, so "0000000000600001" is shown as "600001". The counts around
// 2147483647 check that passing the range of int does not change the verdict, and the forty-digit
// one that a long count is shown cut off with an ellipsis.
INSTANTIATE_TEST_SUITE_P(
    Cases, StoredCountTest,
    ::testing::Values(CountCase{"ProgramsOwn", "600000", CountVerdict::Usable},
                      CountCase{"OwnWithLeadingZeros", "000600000", CountVerdict::Usable},
                      CountCase{"One", "1", CountVerdict::Usable},
                      CountCase{"Zero", "0", CountVerdict::Damaged},
                      CountCase{"Zeros", "0000000000000", CountVerdict::Damaged},
                      CountCase{"OneAbove", "600001", CountVerdict::OverLimit, "600001"},
                      CountCase{"TenMillion", "10000000", CountVerdict::OverLimit, "10000000"},
                      CountCase{"IntMax", "2147483647", CountVerdict::OverLimit, "2147483647"},
                      CountCase{"AboveInt", "2147483648", CountVerdict::OverLimit, "2147483648"},
                      CountCase{"LeadingZerosAbove", "0000000000600001", CountVerdict::OverLimit,
                                "600001"},
                      CountCase{"FortyDigits", "9999999999999999999999999999999999999999",
                                CountVerdict::OverLimit, "999999999999999999999999…"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(StoredPassword, StorePasswordWritesHashAndKeepsItInMemory) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("STAMP.INI"));
    ProgramOptions options;
    // An earlier value is put in first, so the checks below can tell that it was replaced and no
    // longer opens anything.
    options.StoredPassword = QStringLiteral("old clear text");
    StorePassword(QStringLiteral("新しい"), path, options, 5);

    EXPECT_TRUE(IsHashedPassword(options.StoredPassword));
    EXPECT_TRUE(PasswordMatches(options.StoredPassword, QStringLiteral("新しい")));
    EXPECT_FALSE(PasswordMatches(options.StoredPassword, QStringLiteral("old clear text")));
    // A new IniFile reads the value back from disk. The default "absent" sets a missing key apart
    // from an empty one.
    const QString onDisk = IniFile(path).ReadString(QStringLiteral("Par"), QStringLiteral("$PS"),
                                                    QStringLiteral("absent"));
    EXPECT_EQ(onDisk, options.StoredPassword);
    EXPECT_FALSE(onDisk.contains(QStringLiteral("新しい")));
}

// An old clear-text $PS is stored hashed once it has been typed right; only
// a $PS the file holds in clear, as it was loaded, is replaced.
struct ClearTextCase {
    const char* name;
    const char* file; // code page 932 is not needed: ASCII only
    // The value in memory, as if loaded earlier; it may differ from what the file holds by now, as
    // in ChangedSinceLoaded.
    const char* stored;
    const char* typed;
    bool hashed; // the file and the memory now hold the hashed form
};

void PrintTo(const ClearTextCase& c, std::ostream* os) {
    *os << c.name;
}

class ClearTextPasswordTest : public ::testing::TestWithParam<ClearTextCase> {};

TEST_P(ClearTextPasswordTest, IsHashedAfterARightTry) {
    const ClearTextCase& c = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("STAMP.INI"));
    {
        // The inner scope closes the file, so its bytes are on disk before HashClearTextPassword
        // opens it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.file);
    }
    ProgramOptions options;
    options.StoredPassword = QString::fromUtf8(c.stored);
    HashClearTextPassword(QString::fromUtf8(c.typed), path, options, 3);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray after = file.readAll();
    // When nothing is to be hashed, the file must keep its exact bytes; rewriting it with equal
    // values but another layout would fail too.
    if (!c.hashed) {
        EXPECT_EQ(options.StoredPassword, QString::fromUtf8(c.stored));
        EXPECT_EQ(after, QByteArray(c.file));
        return;
    }
    EXPECT_TRUE(IsHashedPassword(options.StoredPassword));
    EXPECT_TRUE(PasswordMatches(options.StoredPassword, QString::fromUtf8(c.typed)));
    // Only the value of $PS may change, with the line order, the other key and the CRLF breaks
    // kept. The expected text is that of ClearInTheFile, so a further case with hashed set to true
    // needs the same file around its $PS.
    EXPECT_EQ(after, "[Par]\r\n$PS=" + options.StoredPassword.toLatin1() + "\r\nKFX=1\r\n");
}

// Hashing needs the typed text to equal the stored one, the file to hold that same text under $PS,
// and the text not to be hashed yet. Each false case breaks one of these. In AlreadyHashed typed
// and stored are equal, so without the last condition the hash would itself be hashed and the real
// password lost.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClearTextPasswordTest,
    ::testing::Values(
        ClearTextCase{"ClearInTheFile", "[Par]\r\n$PS=old pw\r\nKFX=1\r\n", "old pw", "old pw",
                      true},
        // The initial password in force: the file gets no key it never had.
        ClearTextCase{"NoKeyInTheFile", "[Par]\r\nKFX=1\r\n", "lanterns", "lanterns", false},
        ClearTextCase{"ChangedSinceLoaded", "[Par]\r\n$PS=other\r\nKFX=1\r\n", "old pw", "old pw",
                      false},
        ClearTextCase{"NotTheStoredText", "[Par]\r\n$PS=old pw\r\nKFX=1\r\n", "old pw", "old p",
                      false},
        ClearTextCase{"AlreadyHashed",
                      "[Par]\r\n$PS=pbkdf2-sha256$1$000102030405060708090a0b0c0d0e0f$"
                      "0000000000000000000000000000000000000000000000000000000000000000\r\n",
                      "pbkdf2-sha256$1$000102030405060708090a0b0c0d0e0f$"
                      "0000000000000000000000000000000000000000000000000000000000000000",
                      "pbkdf2-sha256$1$000102030405060708090a0b0c0d0e0f$"
                      "0000000000000000000000000000000000000000000000000000000000000000",
                      false}),
    [](const auto& info) { return std::string(info.param.name); });

// On a full disk (a child whose files may not grow past their size, SIGXFSZ
// ignored) the right password stays in force in clear, and nothing is said.
TEST(ClearTextPasswordFullDisk, KeepsTheClearValueSilently) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("STAMP.INI"));
    const QByteArray before("[Par]\r\n$PS=old pw\r\n");
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    // The size limit holds for a whole process and a lowered hard limit cannot be raised again
    // without privilege, so it is set in a child and the other tests keep writing freely.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // The child must leave through _exit on every path. Returning would run the destructor of dir
    // and delete the folder the parent still inspects, and a normal exit could print buffered test
    // output twice.
    if (child == 0) {
        // The limit is the present 19 bytes. With a one-digit count the hashed value alone takes
        // 113 characters, so the new contents cannot fit.
        const rlimit limit{rlim_t(before.size()), rlim_t(before.size())};
        // By default SIGXFSZ ends the process; ignored, it lets the write fail with an error that
        // the code under test has to handle.
        std::signal(SIGXFSZ, SIG_IGN);
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(3);
        ProgramOptions options;
        options.StoredPassword = QStringLiteral("old pw");
        try {
            HashClearTextPassword(QStringLiteral("old pw"), path, options, 3);
        } catch (...) {
            _exit(2);
        }
        _exit(options.StoredPassword == QStringLiteral("old pw") ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Rules out a child ended by a signal, which has no exit code to read. Code 3 below means the
    // limit could not be set.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: an error came out, 1: the hash went into force";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
    // Hidden entries are listed too, so a temporary file left by the failed save would show even
    // with a leading dot.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("STAMP.INI")});
}

} // namespace
} // namespace sealora
