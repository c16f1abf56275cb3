/*
 * Checks that RouteLogIntoQt sends LogWarning calls into Qt's message system as warnings, under
 * one vornix.<area> category per log area. Each test installs Record as the Qt handler, collecting
 * into the shared seen list. Before checking it resets the sink with SetLogSink({}) and restores
 * the earlier handler, so later logging is not collected.
 */
#include <gtest/gtest.h>

#include <QString>
#include <QtGlobal>

#include <mutex>
#include <string>
#include <vector>

#include "app/QtLogRoute.h"
#include "platform/Log.h"

namespace vornix {
namespace {

struct Seen {
    QtMsgType type;
    std::string category;
    std::string text;
};
std::mutex seenMutex;
std::vector<Seen> seen;

void Record(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    std::lock_guard lock(seenMutex);
    // A message without a category is stored with an empty category name.
    seen.push_back({type, context.category ? context.category : "", text.toStdString()});
}

TEST(QtLogRoute, WarningsReachTheirCategory)
{
    seen.clear();
    const QtMessageHandler old = qInstallMessageHandler(Record);
    RouteLogIntoQt();
    LogWarning(LogArea::Sound, "cannot open /x/铃声.wav");
    LogWarning(LogArea::Power, "logind refused PowerOff");
    SetLogSink({});
    qInstallMessageHandler(old);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].type, QtWarningMsg);
    EXPECT_EQ(seen[0].category, "vornix.sound");
    EXPECT_EQ(seen[0].text, "cannot open /x/铃声.wav");
    EXPECT_EQ(seen[1].category, "vornix.power");
}

// A reminder the catch-up left out is logged under its own category.
TEST(QtLogRoute, MissedRemindersReachTheSchedulerCategory)
{
    seen.clear();
    const QtMessageHandler old = qInstallMessageHandler(Record);
    RouteLogIntoQt();
    LogWarning(LogArea::Scheduler, "missed task 3 due at 2024年1月1日 08:30:00");
    SetLogSink({});
    qInstallMessageHandler(old);

    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].type, QtWarningMsg);
    EXPECT_EQ(seen[0].category, "vornix.scheduler");
}

}  // namespace
}  // namespace vornix
