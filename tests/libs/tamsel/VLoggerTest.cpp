#include <gtest/gtest.h>

#include "Tamsel.h"
#include "TestSupport.h"
#include "VLogLimiter.h"

#include <QDate>
#include <QDir>
#include <QtDebug>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <thread>
#include <vector>

namespace {

class VLoggerTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        setSaveLastLog(false);
        uninitNano();
        qInstallMessageHandler(nullptr);
    }
    QStringList todaysLines() const
    {
        QFile file(m_dir.filePath(QStringLiteral("log/shell/%1.log")
                                      .arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
    // Every day file in date order: a run that crosses midnight splits its lines over two.
    QStringList allLines() const
    {
        QStringList lines;
        const QDir dir(m_dir.filePath(QStringLiteral("log/shell")));
        for (const QString &name : dir.entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            QStringList part = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
            if (!part.isEmpty() && part.last().isEmpty())
                part.removeLast();
            lines += part;
        }
        return lines;
    }
    TempWorkDir m_dir;
};

const QRegularExpression kLine(QStringLiteral(
    "^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3} \\[([DIWC])\\] \\[\\d+\\] (.*)$"));

// Writes a line keyed apart from every other, so the limit on lines that repeat leaves none out.
void logApart(const QString &text)
{
    const VLogLimiter::Scope apart(text);
    qInfo().noquote() << text;
}

} // namespace

TEST_F(VLoggerTest, LinesLandInTodaysFileWithTimeLevelAndThread)
{
    initVLog(true, false);
    qInfo() << "hello" << 42;
    qWarning().noquote() << "[MEM_MON]" << "x";
    qInfo().noquote() << "a\n2026-01-01 00:00:00.000 [I] [1] forged\r";
    const QStringList lines = todaysLines();
    ASSERT_EQ(lines.size(), 3);
    const auto first = kLine.match(lines.at(0));
    ASSERT_TRUE(first.hasMatch()) << lines.at(0).toStdString();
    EXPECT_EQ(first.captured(1), QStringLiteral("I"));
    EXPECT_EQ(first.captured(2), QStringLiteral("hello 42"));
    const auto second = kLine.match(lines.at(1));
    ASSERT_TRUE(second.hasMatch());
    EXPECT_EQ(second.captured(1), QStringLiteral("W"));
    EXPECT_EQ(second.captured(2), QStringLiteral("[MEM_MON] x"));
    // A line break inside a message cannot start a line of its own.
    EXPECT_EQ(kLine.match(lines.at(2)).captured(2),
              QStringLiteral("a\\n2026-01-01 00:00:00.000 [I] [1] forged\\r"));
}

TEST_F(VLoggerTest, ManyThreadsWriteEveryLineWhole)
{
    initVLog(true, false);
    const int threads = 8;
    const int perThread = 500;
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([t] {
            for (int i = 0; i < perThread; ++i)
                logApart(QStringLiteral("worker %1 line %2 end").arg(t).arg(i));
        });
    }
    for (auto &w : workers)
        w.join();

    const QStringList lines = allLines();
    ASSERT_EQ(lines.size(), threads * perThread);
    QSet<QString> seen;
    const QRegularExpression body(QStringLiteral("^worker \\d+ line \\d+ end$"));
    for (const QString &line : lines) {
        const auto m = kLine.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        ASSERT_TRUE(body.match(m.captured(2)).hasMatch()) << line.toStdString();
        seen.insert(m.captured(2));
    }
    EXPECT_EQ(seen.size(), threads * perThread);
}

TEST_F(VLoggerTest, LinesAfterUninitOpenTheFileAgain)
{
    initVLog(true, false);
    qInfo() << "before";
    uninitNano();
    qInfo() << "main exit";
    const QStringList lines = todaysLines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.at(1).endsWith(QStringLiteral("main exit")));
}

TEST_F(VLoggerTest, RecentLinesAreKeptOnlyWhileSwitchedOn)
{
    initVLog(true, false);
    qInfo() << "not kept";
    EXPECT_TRUE(getLastLog().isEmpty());

    setSaveLastLog(true);
    qInfo().noquote() << "kept one";
    qInfo().noquote() << "kept two";
    QVector<QString> recent = getLastLog();
    ASSERT_EQ(recent.size(), 2);
    EXPECT_TRUE(recent.at(0).endsWith(QStringLiteral("kept one")));
    EXPECT_TRUE(recent.at(1).endsWith(QStringLiteral("kept two")));

    setSaveLastLog(false);
    EXPECT_TRUE(getLastLog().isEmpty());
}

TEST_F(VLoggerTest, RecentRingKeepsTheNewestOldestFirst)
{
    initVLog(true, false);
    setSaveLastLog(true);
    for (int i = 0; i < 250; ++i)
        logApart(QStringLiteral("n%1").arg(i));
    const QVector<QString> recent = getLastLog();
    ASSERT_EQ(recent.size(), 200);
    EXPECT_TRUE(recent.first().endsWith(QStringLiteral(" n50")));
    EXPECT_TRUE(recent.last().endsWith(QStringLiteral(" n249")));
}

// Lines that repeat are limited wherever they are written, with no code of their own: past
// kLinesPerSecond of one call site (or, for a line Qt writes without one, of one category and
// opening) in a second they are left out, and counted in a line of their wording when it ends.
TEST_F(VLoggerTest, LinesOfOneCallSiteAreLimitedAndCountedWithoutCodeOfTheirOwn)
{
    initVLog(true, false);
    VLogLimiter::getInstance()->reset();
    const int flood = 5 * VLogLimiter::kLinesPerSecond;
    for (int i = 0; i < flood; ++i) {
        qWarning().noquote() << "[NEWSITE] a line nobody limited" << i << "\"text\"";
        QMessageLogger().warning("Qt without a place: %d", i);
    }
    for (const QString kind : {"[NEWSITE] a line nobody limited", "Qt without a place:"}) {
        SCOPED_TRACE(kind.toStdString());
        const QRegularExpression count("^" + QRegularExpression::escape(kind) + R"( \.\.\. \((\d+) similar lines left out\)$)");
        int written = 0;
        int counted = 0;
        // The count comes when the second ends.
        EXPECT_TRUE(waitUntil([&] {
            written = counted = 0;
            for (const QString &line : allLines()) {
                const QString text = kLine.match(line).captured(2);
                counted += count.match(text).captured(1).toInt();
                written += text.startsWith(kind + " ") && !count.match(text).hasMatch();
            }
            return written + counted == flood;
        })) << written << " + " << counted;
        EXPECT_GT(counted, 0);
        // A busy machine may spread them over a few seconds, never over one a line.
        EXPECT_LE(written, flood / 2);
    }
}

// Many names flooded at once share one allowance a second past their first few openings, so they
// cost little more than one; a name asked a few times amid them writes every line.
TEST_F(VLoggerTest, NamesFloodedTogetherShareOneAllowanceAndAFewRequestsWriteAll)
{
    initVLog(true, false);
    VLogLimiter::getInstance()->reset();
    const int names = 40;
    const int flood = names * VLogLimiter::kLinesPerSecond;
    for (int i = 0; i < flood; ++i) {
        const VLogLimiter::Scope name(QStringLiteral("flood %1").arg(i % names));
        qInfo().noquote() << "[FLOOD] a line of" << i;
        if (i % 200 == 0) {
            const VLogLimiter::Scope few(QStringLiteral("a few"));
            qInfo().noquote() << "[FEW] asked now and then" << i;
        }
    }
    int written = 0;
    int counted = 0;
    int few = 0;
    const QRegularExpression count(R"(^\[FLOOD\] a line of \.\.\. \((\d+) similar lines left out\)$)");
    EXPECT_TRUE(waitUntil([&] {
        written = counted = few = 0;
        for (const QString &line : allLines()) {
            const QString text = kLine.match(line).captured(2);
            counted += count.match(text).captured(1).toInt();
            written += text.startsWith(QStringLiteral("[FLOOD] a line of ")) && !count.match(text).hasMatch();
            few += text.startsWith(QStringLiteral("[FEW] "));
        }
        return written + counted == flood;
    })) << written << " + " << counted;
    EXPECT_EQ(few, flood / 200);
    // Each name alone could write all of its lines; a busy machine may spread them over a few seconds.
    EXPECT_LE(written, flood / 2);
}
