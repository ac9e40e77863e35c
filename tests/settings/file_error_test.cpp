/*
 * Pins the Japanese wording chosen for errno values, and how a value is escaped and cut before it
 * goes into a message.
 */
#include "file_error.h"

#include <gtest/gtest.h>

#include <cerrno>

using sealora::FileErrorReason;
using sealora::QuotedForMessage;

TEST(FileErrorReason, NamesCausesTheUserCanActOn) {
    EXPECT_EQ(FileErrorReason(ENOSPC), QStringLiteral("ディスクの空き容量が足りません"));
    EXPECT_EQ(FileErrorReason(EACCES), QStringLiteral("書き込む権限がありません"));
    EXPECT_EQ(FileErrorReason(ENOENT), QStringLiteral("フォルダまたはファイルがありません"));
    EXPECT_EQ(FileErrorReason(ENAMETOOLONG), QStringLiteral("名前が長すぎます"));
    // Anything else still says something rather than nothing.
    EXPECT_FALSE(FileErrorReason(EXDEV).isEmpty());
}

TEST(QuotedForMessage, EscapesControlCharactersAndCutsLongValues) {
    EXPECT_EQ(QuotedForMessage(QStringLiteral("clRed")), QStringLiteral("clRed"));
    EXPECT_EQ(QuotedForMessage(QStringLiteral("a\x1b[2Jb\r\n")), QStringLiteral("a\\x1b[2Jb\\x0d\\x0a"));
    // The limit counts the characters kept; the ellipsis comes on top, so this gives 11.
    EXPECT_EQ(QuotedForMessage(QString(2047, u'x'), 10), QString(10, u'x') + u'…');
    // Exactly at the limit nothing is cut. It counts characters, not the six bytes of UTF-8.
    EXPECT_EQ(QuotedForMessage(QStringLiteral("朱色"), 2), QStringLiteral("朱色"));
}
