// sealora-render on files whose names are Shift_JIS bytes, as zips and old
// Windows shares leave them: the names are opened and written as given,
// under a UTF-8 locale that cannot decode them.

#include "pdf_fixtures.h"

#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Each case writes its settings and, for --onto, a generated PDF into a temporary folder, runs the
// renderer there as a child process, then checks the exit code, the output's first bytes and the
// folder's listing. The file names stay QByteArray from the case table down to the POSIX calls, so
// the test itself never re-encodes them.
extern char** environ;

namespace sealora::test {
namespace {

// 請求書 and 押印 in Shift_JIS (cp932).
const QByteArray Invoice("\x90\xbf\x8b\x81\x8f\x91");
const QByteArray Stamped("\x89\x9f\x88\xf3");

// Succeeds only if one write takes every byte; a short write counts as failure. An existing file
// is emptied first.
bool WriteNamed(const QByteArray& path, const QByteArray& bytes) {
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool written = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    // Closing comes first in the condition so that the descriptor is released even after a failed
    // write.
    return ::close(fd) == 0 && written;
}

// The program run in `folder` with `args` as bytes, which QProcess would
// encode as UTF-8.
int RunWithBytes(const QByteArray& folder, const std::vector<QByteArray>& args) {
    // LC_ALL overrides LANG and the other LC_ variables, so those may be inherited; an inherited
    // LC_ALL is dropped below, or the child would get two.
    std::vector<std::string> env{"LC_ALL=C.UTF-8"};
    for (char** entry = environ; *entry; ++entry)
        if (std::strncmp(*entry, "LC_ALL=", 7) != 0)
            env.emplace_back(*entry);
    // Holds pointers into the strings of `env`, which must not grow from here on: a reallocation
    // would leave them dangling.
    std::vector<char*> envp;
    for (std::string& entry : env)
        envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<QByteArray> argv{QByteArray(SEALORA_RENDER_EXE)};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> argp;
    // By reference, so that the pointers reach into `argv`, which outlives the spawn, and not into
    // a loop copy.
    for (QByteArray& arg : argv)
        argp.push_back(arg.data());
    argp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    // A child ended by a signal has no exit status, so it gives -1, which no real status (0 to
    // 255) can equal.
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

// Names come back as raw bytes, "." and ".." among them, in no set order; a folder that can't be
// opened gives an empty list.
std::vector<QByteArray> Names(const QByteArray& folder) {
    std::vector<QByteArray> names;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir))
        names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

// A file that can't be opened reads as empty, so a missing output fails the check of its first
// bytes.
QByteArray Read(const QByteArray& path) {
    QByteArray bytes;
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    char buffer[4096];
    for (ssize_t got; fd >= 0 && (got = ::read(fd, buffer, sizeof buffer)) > 0;)
        bytes.append(buffer, got);
    if (fd >= 0)
        ::close(fd);
    return bytes;
}

struct ByteNameCase {
    const char* name;
    QByteArray settings; // in the folder
    QByteArray pdf;      // --onto's input, none for an image
    QByteArray output;
    QByteArray magic;      // how the output begins
    bool relative = false; // names given from the folder itself
    bool folder = false;   // --output-folder names the output
};

void PrintTo(const ByteNameCase& c, std::ostream* out) {
    *out << c.name;
}

class ByteNames : public testing::TestWithParam<ByteNameCase> {};

TEST_P(ByteNames, AreOpenedAndWrittenAsGiven) {
    const ByteNameCase& c = GetParam();
    // The names must be what a UTF-8 locale cannot decode, or this tests
    // nothing.
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder's call is lazy: the conversion to QString does the decoding and sets the flag
    // that hasError() reads.
    const QString decoded = utf8(c.output);
    ASSERT_TRUE(utf8.hasError());

    QTemporaryDir temporary;
    const QByteArray folder = QFile::encodeName(temporary.path()) + '/';
    ASSERT_TRUE(WriteNamed(folder + c.settings,
                           Read(QByteArrayLiteral(RENDER_FIXTURES "/company_seal.ini"))));
    // An empty prefix leaves bare names, which resolve because the child starts in `folder`.
    const QByteArray given = c.relative ? QByteArray() : folder;
    std::vector<QByteArray> args;
    if (!c.pdf.isEmpty()) {
        ASSERT_TRUE(WriteNamed(folder + c.pdf, BuildPdf(FixtureDocument{})));
        args = {"--onto", given + c.pdf};
    }
    // With --output-folder the program picks the file name itself, so `c.output` is not passed and
    // serves only as the expected name.
    if (c.folder)
        args.insert(args.end(), {"--output-folder", c.relative ? QByteArray(".") : folder});
    args.push_back(given + c.settings);
    if (!c.folder)
        args.push_back(given + c.output);
    ASSERT_EQ(RunWithBytes(folder, args), 0);

    EXPECT_TRUE(Read(folder + c.output).startsWith(c.magic));
    const std::vector<QByteArray> names = Names(folder);
    EXPECT_NE(std::find(names.begin(), names.end(), c.output), names.end());
    // EF BF BD is U+FFFD in UTF-8, the mark a lossy decoding leaves; the name is printed in hex
    // because its bytes may not be printable.
    for (const QByteArray& name : names)
        EXPECT_FALSE(name.contains("\xEF\xBF\xBD")) << name.toHex().constData();
}

// OntoFolderRelative, for one, runs `--onto 請求書.PDF --output-folder . 請求書.ini` and expects the
// ending .pdf in lower case.
INSTANTIATE_TEST_SUITE_P(
    ShiftJis, ByteNames,
    testing::Values(ByteNameCase{"Png", Invoice + ".ini", {}, Invoice + ".png", "\x89PNG"},
                    ByteNameCase{"PngOutput", "seal.ini", {}, Invoice + ".png", "\x89PNG"},
                    ByteNameCase{
                        "PngRelative", Invoice + ".ini", {}, Invoice + ".png", "\x89PNG", true},
                    ByteNameCase{"Onto", "seal.ini", Invoice + ".pdf",
                                 Invoice + "_" + Stamped + ".pdf", "%PDF-"},
                    ByteNameCase{"OntoRelative", "seal.ini", Invoice + ".pdf",
                                 Invoice + "_" + Stamped + ".pdf", "%PDF-", true},
                    // The folder's copy keeps the input's bytes and adds 押印 in UTF-8.
                    ByteNameCase{"OntoFolder", "seal.ini", Invoice + ".pdf",
                                 Invoice + "_\xe6\x8a\xbc\xe5\x8d\xb0.pdf", "%PDF-", false, true},
                    ByteNameCase{"OntoFolderRelative", Invoice + ".ini", Invoice + ".PDF",
                                 Invoice + "_\xe6\x8a\xbc\xe5\x8d\xb0.pdf", "%PDF-", true, true}),
    [](const testing::TestParamInfo<ByteNameCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace sealora::test
