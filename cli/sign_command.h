#pragma once

// sealora-render --sign and --verify: a PDF signed with the seal as the
// signature's appearance, and the report of a PDF's signatures. Their
// command lines are read here, apart from the drawing and --onto options of
// render_main.cpp; the work itself is done by the --onto module.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace sealora::cli {

// The help's part for --sign and --verify, in the user's language.
QString SignHelp();

// Where --output-folder puts the stamped or signed copy of `input`: the
// input's name as its bytes are, without a .pdf extension, then "_押印.pdf".
QString StampedName(const QString& folder, const QString& input);

// The exit status of a command line that holds --sign or --verify; nothing
// when it holds neither, for the other commands to handle. `help` is the
// whole program's, printed for --help.
std::optional<int> RunSignCommand(const QStringList& commandLine, const QByteArray& help);

} // namespace sealora::cli
