#pragma once

#include <QString>

// sealora-render and the PDF tools speak the user's language: Japanese when the locale for
// messages is Japanese, English otherwise. Every message is written whole in
// both languages and one of them is chosen, never mixed in one line.
namespace sealora {

// True when the locale that the C library would use for messages
// (LC_ALL, else LC_MESSAGES, else LANG) is a Japanese one.
bool JapaneseMessages();

// `english` or `japanese`, whichever the user reads.
inline QString Localized(const QString& english, const QString& japanese) {
    return JapaneseMessages() ? japanese : english;
}

} // namespace sealora
