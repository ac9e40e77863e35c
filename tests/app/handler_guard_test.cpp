// The handler guard: every error that ends a step reaches the user as one
// readable box (or one text for a caller that shows it later), and nothing is
// thrown on into Qt's event loop.

#include "fake_dialogs.h"
#include "handler_guard.h"
#include "settings_host.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

namespace sealora {
namespace {

// An allocation no machine can satisfy, asked of Qt as reading a huge file
// asks it: Qt's containers throw std::bad_alloc when memory runs out.
void AllocateTheImpossible() {
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer ends the program on such a request instead of
    // failing it; the sanitizer build sees the exception Qt would throw.
    throw std::bad_alloc();
#endif
    QByteArray block;
    block.resize(qsizetype(1) << 61);
    block[0] = 1;
}

struct GuardCase {
    const char* name;
    std::function<void()> step;
    QString shown;
};

void PrintTo(const GuardCase& c, std::ostream* os) {
    *os << c.name;
}

const QString kOutOfMemory =
    QStringLiteral("メモリが足りないため、この操作を完了できませんでした。");

class HandlerGuardTest : public ::testing::TestWithParam<GuardCase> {};

TEST_P(HandlerGuardTest, RunGuardedShowsOneErrorBox) {
    ScopedFakeDialogs fake;
    EXPECT_FALSE(RunGuarded(nullptr, GetParam().step));
    ASSERT_EQ(fake.fake.shown.size(), 1u);
    EXPECT_EQ(fake.fake.shown[0].kind, FakeDialogs::Kind::Error);
    EXPECT_EQ(fake.fake.shown[0].text, GetParam().shown);
}

TEST_P(HandlerGuardTest, CaptureErrorHandsBackTheSameText) {
    ScopedFakeDialogs fake;
    EXPECT_EQ(CaptureError(GetParam().step), std::optional<QString>(GetParam().shown));
    EXPECT_TRUE(fake.fake.shown.empty());
}

INSTANTIATE_TEST_SUITE_P(
    All, HandlerGuardTest,
    ::testing::Values(
        GuardCase{"ThrownBadAlloc", [] { throw std::bad_alloc(); }, kOutOfMemory},
        GuardCase{"ArrayNewLength", [] { throw std::bad_array_new_length(); }, kOutOfMemory},
        GuardCase{"FailedAllocation", AllocateTheImpossible, kOutOfMemory},
        GuardCase{"SettingsError",
                  [] { throw SettingsError(QStringLiteral("'x' は整数ではありません")); },
                  QStringLiteral("'x' は整数ではありません")},
        GuardCase{"OtherError", [] { throw std::runtime_error("PBKDF2 failed"); },
                  QStringLiteral("PBKDF2 failed")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HandlerGuard, CompletedStepShowsNothing) {
    ScopedFakeDialogs fake;
    bool ran = false;
    EXPECT_TRUE(RunGuarded(nullptr, [&] { ran = true; }));
    EXPECT_TRUE(ran);
    EXPECT_TRUE(fake.fake.shown.empty());
    EXPECT_EQ(CaptureError([] {}), std::nullopt);
}

} // namespace
} // namespace sealora
