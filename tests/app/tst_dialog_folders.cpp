// Where the three file dialogs (設定ﾌｧｲﾙ保存, 設定ﾌｧｲﾙ読み込み, 画像として保存...)
// open: the user's documents folder the first time (home when it is
// missing), then the folder of the last file taken or put, remembered in
// STAMP.INI only once a dialog was used; the examples are in the sidebar.

#include "app_test_support.h"
#include "tform13.h"

#include <QAction>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <grp.h>
#include <unistd.h>

using namespace sealora;
using namespace sealora::test;
using Kind = FakeDialogs::Kind;

// The commands with a file dialog, as the table's column.
enum class Command { SaveCopy, LoadCopy, SaveImage };
Q_DECLARE_METATYPE(Command)

class DialogFoldersTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { SetUpApplication(); }
    void init() { ResetProgramState(); }

    void firstTimeInDocumentsThenInTheFolderUsed_data();
    void firstTimeInDocumentsThenInTheFolderUsed();
    void missingDocumentsOpensHome_data();
    void missingDocumentsOpensHome();
    void theThreeDialogsShareTheFolder();
    void aFailedCommandRemembersNothing();
    void aRememberedFolderThatWentAwayFallsBack();
    void aSaveOpensOnlyWhereItCanWrite();
};

namespace {

// Runs `command` with the fake dialogs answering `answer` (nullopt:
// cancel) and returns the request its file dialog showed, or a request with
// the caption "<none>" when no file dialog was shown.
Dialogs::FileRequest Run(TForm1& form, ScopedFakeDialogs& fake, Command command,
                         const std::optional<QString>& answer) {
    fake.fake.clear();
    fake.fake.fileAnswers.push_back(answer);
    // An existing file is replaced without a question.
    fake.fake.confirmAnswers.push_back(true);
    switch (command) {
    case Command::SaveCopy:
        form.N7->trigger();
        break;
    case Command::LoadCopy:
        form.N8->trigger();
        break;
    case Command::SaveImage: {
        ModalDriver<TForm13> choices([](TForm13& dialog) { dialog.Button1->click(); });
        form.SaveImageAction->trigger();
        break;
    }
    }
    for (const FakeDialogs::Shown& shown : fake.fake.shown)
        if (shown.kind == Kind::SaveFile || shown.kind == Kind::OpenFile)
            return shown.request;
    Dialogs::FileRequest none;
    none.caption = QStringLiteral("<none>");
    return none;
}

// The name the command is answered with in `folder`: an existing settings
// file for the load, a new name for the saves.
QString AnswerIn(const QString& folder, Command command, const QString& stampIni) {
    if (command != Command::LoadCopy)
        return folder + QStringLiteral("/seal");
    const QString copy = folder + QStringLiteral("/seal.STP");
    QFile::remove(copy);
    QFile::copy(stampIni, copy);
    return copy;
}

void AddCommandRows() {
    QTest::addColumn<Command>("command");
    QTest::newRow("設定ﾌｧｲﾙ保存") << Command::SaveCopy;
    QTest::newRow("設定ﾌｧｲﾙ読み込み") << Command::LoadCopy;
    QTest::newRow("画像として保存...") << Command::SaveImage;
}

QString Remembered(const WorkFolder& folder) {
    return ReadKey(folder.stampIni(), keys::SectionPar, keys::KeyDialogFolder);
}

} // namespace

void DialogFoldersTest::firstTimeInDocumentsThenInTheFolderUsed_data() {
    AddCommandRows();
}

void DialogFoldersTest::firstTimeInDocumentsThenInTheFolderUsed() {
    QFETCH(Command, command);
    PrivateHome home;
    const QString documents = home.SetDocuments(QStringLiteral("書類"), true);
    const QString examples = home.MakeExamples();
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    const QByteArray untouched = FileBytes(folder.stampIni());

    // Cancelled: the documents folder, and nothing written.
    Dialogs::FileRequest request = Run(form, fake, command, std::nullopt);
    QCOMPARE(request.folder, documents);
    QCOMPARE(request.sidebar, (QStringList{documents, examples}));
    QCOMPARE(FileBytes(folder.stampIni()), untouched);
    QCOMPARE(Remembered(folder), QStringLiteral("<absent>"));

    // Used: the folder is remembered, and the next dialog opens there.
    const QString used = home.home() + QStringLiteral("/印影");
    QVERIFY(QDir().mkpath(used));
    request = Run(form, fake, command, AnswerIn(used, command, folder.stampIni()));
    QCOMPARE(request.folder, documents);
    QCOMPARE(Remembered(folder), used);
    QCOMPARE(fake.fake.texts(Kind::Error), QStringList());
    QCOMPARE(fake.fake.texts(Kind::Message), QStringList());
    request = Run(form, fake, command, std::nullopt);
    QCOMPARE(request.folder, used);
    QCOMPARE(request.sidebar, (QStringList{documents, examples}));
}

void DialogFoldersTest::missingDocumentsOpensHome_data() {
    AddCommandRows();
}

void DialogFoldersTest::missingDocumentsOpensHome() {
    QFETCH(Command, command);
    PrivateHome home;
    // Named in user-dirs.dirs but never made; no examples installed.
    home.SetDocuments(QStringLiteral("Documents"), false);
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    const QByteArray untouched = FileBytes(folder.stampIni());

    const Dialogs::FileRequest request = Run(form, fake, command, std::nullopt);
    QCOMPARE(request.folder, home.home());
    QCOMPARE(request.sidebar, QStringList());
    QCOMPARE(FileBytes(folder.stampIni()), untouched);
}

void DialogFoldersTest::theThreeDialogsShareTheFolder() {
    PrivateHome home;
    const QString documents = home.SetDocuments(QStringLiteral("Documents"), true);
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    const QString a = home.home() + QStringLiteral("/a");
    const QString b = home.home() + QStringLiteral("/b");
    const QString c = home.home() + QStringLiteral("/c");
    for (const QString& f : {a, b, c})
        QVERIFY(QDir().mkpath(f));

    QCOMPARE(Run(form, fake, Command::SaveCopy, a + QStringLiteral("/x")).folder, documents);
    QVERIFY(QFileInfo::exists(a + QStringLiteral("/x.STP")));
    QCOMPARE(Run(form, fake, Command::SaveImage, b + QStringLiteral("/x.png")).folder, a);
    QVERIFY(QFileInfo::exists(b + QStringLiteral("/x.png")));
    const QString loaded = AnswerIn(c, Command::LoadCopy, folder.stampIni());
    QCOMPARE(Run(form, fake, Command::LoadCopy, loaded).folder, b);
    QCOMPARE(Run(form, fake, Command::SaveCopy, std::nullopt).folder, c);
    QCOMPARE(Remembered(folder), c);
}

void DialogFoldersTest::aFailedCommandRemembersNothing() {
    PrivateHome home;
    const QString documents = home.SetDocuments(QStringLiteral("Documents"), true);
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    const QByteArray untouched = FileBytes(folder.stampIni());
    const QString elsewhere = home.home() + QStringLiteral("/elsewhere");
    QVERIFY(QDir().mkpath(elsewhere));

    // A named copy that does not exist: the load fails, nothing is kept.
    Run(form, fake, Command::LoadCopy, elsewhere + QStringLiteral("/vanished.STP"));
    QCOMPARE(fake.fake.texts(Kind::Message), QStringList{QStringLiteral("API FileCopy Error")});
    // An image into a folder that does not exist.
    Run(form, fake, Command::SaveImage, elsewhere + QStringLiteral("/no/such.png"));
    QCOMPARE(fake.fake.texts(Kind::Error).size(), 1);
    QCOMPARE(FileBytes(folder.stampIni()), untouched);
    QCOMPARE(Run(form, fake, Command::SaveCopy, std::nullopt).folder, documents);
}

void DialogFoldersTest::aRememberedFolderThatWentAwayFallsBack() {
    PrivateHome home;
    const QString documents = home.SetDocuments(QStringLiteral("Documents"), true);
    WorkFolder folder;
    QVERIFY(CopyFixture(QStringLiteral("seal.ini"), folder.stampIni()));
    const QString gone = home.home() + QStringLiteral("/usb");
    WriteKey(folder.stampIni(), keys::SectionPar, keys::KeyDialogFolder, gone);
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));

    QCOMPARE(Run(form, fake, Command::SaveCopy, std::nullopt).folder, documents);
    QVERIFY(QDir().mkpath(gone));
    QCOMPARE(Run(form, fake, Command::SaveCopy, std::nullopt).folder, gone);
}

// After an example was loaded from a folder the user cannot write, the open
// dialogs go on there and the save dialogs open in the documents folder; a
// named copy saved there anyway says why it failed on a second line. Root
// writes everywhere: as root this runs in app.tst_dialog_folders.as_a_user,
// which becomes nobody first.
void DialogFoldersTest::aSaveOpensOnlyWhereItCanWrite() {
    if (geteuid() == 0) {
        if (!qEnvironmentVariableIsSet("SEALORA_TEST_AS_A_USER"))
            QSKIP("as root this runs in app.tst_dialog_folders.as_a_user");
        constexpr uid_t Nobody = 65534;
        QVERIFY(setgroups(0, nullptr) == 0 && setresgid(Nobody, Nobody, Nobody) == 0 &&
                setresuid(Nobody, Nobody, Nobody) == 0);
    }
    PrivateHome home;
    const QString documents = home.SetDocuments(QStringLiteral("Documents"), true);
    const QString examples = home.MakeExamples();
    WorkFolder folder;
    ScopedFakeDialogs fake;
    TForm1 form;
    QVERIFY(StartForm(form));
    const QString example = examples + QStringLiteral("/kakuin.STP");
    QVERIFY(QFile::copy(folder.stampIni(), example));
    QVERIFY(QFile::setPermissions(examples, QFileDevice::ReadOwner | QFileDevice::ExeOwner |
                                                QFileDevice::ReadOther | QFileDevice::ExeOther));
    const auto unlock = qScopeGuard([&] {
        QFile::setPermissions(examples, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                            QFileDevice::ExeOwner);
    });

    Run(form, fake, Command::LoadCopy, example);
    QCOMPARE(Remembered(folder), examples);
    QCOMPARE(Run(form, fake, Command::LoadCopy, std::nullopt).folder, examples);
    QCOMPARE(Run(form, fake, Command::SaveCopy, std::nullopt).folder, documents);
    QCOMPARE(Run(form, fake, Command::SaveImage, std::nullopt).folder, documents);

    Run(form, fake, Command::SaveCopy, examples + QStringLiteral("/mine"));
    const QStringList messages = fake.fake.texts(Kind::Message);
    QCOMPARE(messages.size(), 1);
    const QStringList lines = messages.front().split(QLatin1Char('\r'));
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lines[0], QStringLiteral("API FileCopy Error"));
    QVERIFY2(lines[1].startsWith(examples + QStringLiteral("/mine.STP に書き込めません（")),
             qPrintable(lines[1]));
    QVERIFY(!QFileInfo::exists(examples + QStringLiteral("/mine.STP")));
    // Nothing was saved, so nothing new is remembered.
    QCOMPARE(Remembered(folder), examples);
}

QTEST_MAIN(DialogFoldersTest)
#include "tst_dialog_folders.moc"
