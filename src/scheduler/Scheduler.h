#pragma once
// The scheduler's own loop, without widgets: each tick handles every local
// second since the last one it handled, so a late tick (a busy machine, a
// stopped process, a sleep, the wall clock set forward) loses no reminder.
// A Qt adapter drives Tick() once a second and CatchUpNow() on a wake-up.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Clock.h"
#include "scheduler/ClockShifts.h"
#include "scheduler/SchedulerTick.h"
#include "tasks/TaskState.h"

namespace vornix {

// Minutes a task whose time fell into a gap may be late and still fire.
inline constexpr int kDefaultCatchUpMinutes = 10;
// A close-system action (power off, restart, log off, suspend, hibernate)
// runs late by at most this many seconds: a machine that wakes in the
// morning must not power off for last night's task.
inline constexpr int kCloseSystemCatchUpSeconds = 60;
// Gaps are looked through for at most this many days back.
inline constexpr int kCatchUpMaxDays = 62;

// A task the catch-up left out: its time was too long ago.
struct MissedTask {
    int position = 0;  // 1-based list position
    std::string text;  // the task's first text
    LocalTime due;     // the local moment it was due at
    bool switchedOff = false;  // a task that fires once: stopped, as a fired one is
};

// The tasks one gap left out: the first few by name, and how many in all.
struct MissedReport {
    std::vector<MissedTask> first;
    std::size_t total = 0;
    std::size_t switchedOff = 0;  // of the total
};
inline constexpr std::size_t kMissedNamed = 20;

// A started clock-time task and when it next fires.
struct NextReminder {
    int position = 0;
    std::string text;
    LocalTime due;
};

// The text that names a task in short: the first line of the first of its
// reminder text, notes, audio, files and web addresses that is not empty.
std::string TaskFirstText(const TaskState& s);

// "错过提醒：<text>（应于 <date> <time>）", and how many more were missed;
// "，已停止" inside the brackets and "（其中 <n> 个已停止）" for tasks switched off.
std::string MissedText(const MissedReport& missed);

// The catch-up window from the settings file: whole minutes, at least 0; a
// text that is no such number gives the default.
int ParseCatchUpMinutes(std::string_view text);

// "下一个：<date> <time> <text>" for the tray tip, or "" when none.
std::string NextReminderLine(const std::optional<NextReminder>& next);

class Scheduler {
public:
    Scheduler(TaskListPort& list, const Clock& clock);

    void SetActionLauncher(ActionLauncher launch) { launch_ = std::move(launch); }
    // Set: the firings of each tick go out together at its end, instead of
    // one by one through the action launcher.
    void SetBatchLauncher(BatchLauncher launch) { batchLaunch_ = std::move(launch); }
    // 0: only the exact second fires (late tasks are reported as missed).
    void SetCatchUpMinutes(int minutes);
    int CatchUpMinutes() const { return catchUpSeconds_ / 60; }
    // Told once per tick about the tasks the catch-up left out.
    void SetMissedSink(std::function<void(const MissedReport&)> sink) { missedSink_ = std::move(sink); }

    // One tick: the seconds since the last handled one, then this one.
    // Returns the local time of this tick, for the caption.
    LocalTime Tick();
    // The same at once, out of turn (after a wake-up or a change of the
    // clock); nothing when this second was handled already.
    LocalTime CatchUpNow();
    // True when the last tick fired a task.
    bool Fired() const { return fired_; }
    // True when the last tick fired a task or left one out.
    bool Changed() const { return fired_ || missed_; }

    // The started clock-time task that fires next from now on (ties: the
    // first in list order).
    std::optional<NextReminder> Next() const;

private:
    void HandleGap(std::int64_t from, std::int64_t to, std::int64_t now, std::int64_t bootMs, int selected);
    void Fire(int row, std::int64_t bootMs);

    TaskListPort& list_;
    const Clock& clock_;
    ActionLauncher launch_;
    BatchLauncher batchLaunch_;
    std::vector<Firing> batch_;  // this tick's firings, for batchLaunch_
    std::function<void(const MissedReport&)> missedSink_;
    int catchUpSeconds_ = kDefaultCatchUpMinutes * 60;
    std::optional<std::int64_t> lastHandled_;  // wall seconds
    mutable ClockShifts shifts_;
    bool fired_ = false;
    bool missed_ = false;
    // Rows fired by the catch-up in this tick: their exact evaluation is skipped.
    std::vector<char> caughtUp_;
};

}  // namespace vornix
