// ledger_append_probe LEDGER COUNT: appends COUNT clipboard presses to
// LEDGER, each with the reason "<pid> <n>". Exit 0 when all went in, 1
// after the first refused append (its message on stderr).
#include "ledger.h"

#include <QString>

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

int main(int argc, char* argv[]) {
    if (argc != 3)
        return 2;
    const QString path = QString::fromLocal8Bit(argv[1]);
    const int count = std::atoi(argv[2]);
    for (int i = 0; i < count; ++i) {
        sealora::ledger::Entry entry;
        entry.kind = QStringLiteral("角印");
        entry.seal = QString(64, u'a');
        entry.reason = QStringLiteral("%1 %2").arg(::getpid()).arg(i);
        try {
            sealora::ledger::Append(path, entry);
        } catch (const sealora::ledger::LedgerError& error) {
            std::fprintf(stderr, "%s\n", error.message().toUtf8().constData());
            return 1;
        }
    }
    return 0;
}
