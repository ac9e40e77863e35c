// SIGTERM, SIGINT and SIGHUP against a real event loop in a child process:
// a free loop hears each and ends by its own path; a loop kept busy longer
// than the watchdog's grace is ended by the signal itself all the same,
// within a bound; a loop busy for less than the grace still hears it.

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#ifndef TERMINATION_PROBE
#error "TERMINATION_PROBE must name the probe"
#endif

namespace {

struct Case {
    const char* name;
    int signal;
    QStringList mode;  // the probe's arguments
    bool endsBySignal; // killed by the signal, or ended by the loop's path
    qint64 atLeastMs;  // how long after the signal the end may come first
    qint64 atMostMs;   // and last
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

// The watchdog's grace is two seconds; the bounds leave room for a loaded
// machine and a sanitizer build.
const QStringList Idle{QStringLiteral("idle")};
const QStringList BusyForGood{QStringLiteral("busy"), QStringLiteral("60000")};
const QStringList BusyAMoment{QStringLiteral("busy"), QStringLiteral("700")};

class TerminationTest : public ::testing::TestWithParam<Case> {};

TEST_P(TerminationTest, EndsInTime) {
    const Case& c = GetParam();
    QProcess probe;
    probe.start(QStringLiteral(TERMINATION_PROBE), c.mode);
    ASSERT_TRUE(probe.waitForStarted(10000));
    QByteArray said;
    while (!said.contains("ready\n") && probe.waitForReadyRead(20000))
        said += probe.readAllStandardOutput();
    ASSERT_TRUE(said.contains("ready\n")) << said.toStdString();

    QElapsedTimer sinceSignal;
    sinceSignal.start();
    ASSERT_EQ(::kill(pid_t(probe.processId()), c.signal), 0);
    const bool ended = probe.waitForFinished(15000);
    const qint64 tookMs = sinceSignal.elapsed();
    if (!ended) {
        probe.kill();
        probe.waitForFinished();
        FAIL() << "the probe did not end within 15 s of the signal";
    }
    said += probe.readAllStandardOutput();
    EXPECT_GE(tookMs, c.atLeastMs);
    EXPECT_LE(tookMs, c.atMostMs);
    if (c.endsBySignal) {
        EXPECT_EQ(probe.exitStatus(), QProcess::CrashExit);
        EXPECT_EQ(probe.exitCode(), c.signal);
        EXPECT_EQ(said.toStdString(), "ready\n");
    } else {
        EXPECT_EQ(probe.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(probe.exitCode(), 0);
        EXPECT_EQ(said.toStdString(), "ready\nreceived " + std::to_string(c.signal) + "\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TerminationTest,
    ::testing::Values(Case{"TermFreeLoop", SIGTERM, Idle, false, 0, 1500},
                      Case{"IntFreeLoop", SIGINT, Idle, false, 0, 1500},
                      Case{"HupFreeLoop", SIGHUP, Idle, false, 0, 1500},
                      Case{"TermBusyLoop", SIGTERM, BusyForGood, true, 1500, 6000},
                      Case{"IntBusyLoop", SIGINT, BusyForGood, true, 1500, 6000},
                      Case{"HupBusyLoop", SIGHUP, BusyForGood, true, 1500, 6000},
                      Case{"TermLoopBusyAMoment", SIGTERM, BusyAMoment, false, 0, 1900}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

} // namespace
