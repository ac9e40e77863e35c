/*
 * Reads the message locale from the environment on the first call and keeps that answer; an empty
 * variable falls through to the next.
 */
#include "message_language.h"

#include <QByteArray>
#include <QtGlobal>

namespace sealora {

bool JapaneseMessages() {
    static const bool japanese = [] {
        for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
            const QByteArray value = qgetenv(name);
            if (!value.isEmpty())
                return value.startsWith("ja");
        }
        return false;
    }();
    return japanese;
}

} // namespace sealora
