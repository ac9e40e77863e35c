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

// Parses argv, answers --help and --version, resolves the program folder and
// makes it the working directory. Returns the exit status when the program
// is to end at once (0 after --help or --version, 2 after a usage error, 1
// when no settings folder can be used), nothing when it is to start.
std::optional<int> EnterProgramFolder(int argc, char** argv);

} // namespace sealora
