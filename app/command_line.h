#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The program's command line: one public option, --folder, besides --help
// and --version. It runs before any window exists, so that a usage error or
// an unusable settings folder ends the program before it shows anything.
namespace sealora {

struct CommandLine {
    enum class Action { Run, Help, Version, UsageError };
    Action action = Action::Run;
    QString folder; // --folder DIR; empty when not given
    QString error;  // the usage error, for Action::UsageError
};

// `arguments` without the program's name.
CommandLine ParseCommandLine(const QStringList& arguments);

// The short usage --help prints.
QString UsageText();

// Parses argv, answers --help and --version, and chooses the program folder
// into `folder` without making it. Returns the exit status when the program
// is to end at once (0 after --help or --version, 2 after a usage error, 1
// when no settings folder can be used), nothing when it is to start.
std::optional<int> ReadCommandLine(int argc, char** argv, QString& folder);

// Makes the chosen folder when it is missing and makes it the working
// directory, once a window can open. Returns 1 (after one line on standard
// error) when it cannot, nothing when the program is to go on.
std::optional<int> EnterProgramFolder(const QString& folder);

} // namespace sealora
