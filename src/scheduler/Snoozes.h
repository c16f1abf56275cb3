#pragma once
// Reminders put off for a while ("稍后提醒"): kept here until due, written to
// the task database from the GUI thread, handed back to be shown again.
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "tasks/SnoozeRow.h"

namespace vornix {

inline constexpr int kDefaultSnoozeMinutes = 5;

// The lengths offered: the one used last, then 5, 10 and 30 minutes.
std::vector<int> SnoozeChoices(int lastMinutes);
// A stored length, or the default when it is no whole number of minutes within a day.
int SnoozeMinutesOf(const std::string& text);

// The settings file's [提醒] section: 方式=通知 sends reminders to the
// desktop's notifications (anything else: the box); 稍后分钟 is the length used last.
bool ReminderByNotification(const std::filesystem::path& settings);
int ReadSnoozeMinutes(const std::filesystem::path& settings);
bool WriteSnoozeMinutes(const std::filesystem::path& settings, int minutes);

// Where snoozes are kept across a restart (the task database).
struct SnoozeStore {
    std::function<bool(SnoozeRow& row)> add;  // sets row.id
    std::function<bool(std::int64_t id)> remove;
    // True while the store refuses every write for a while (an import holds
    // the database): nothing is asked of it then, and what waits is written
    // once it is free again.
    std::function<bool()> busy;
};

class SnoozeList {
public:
    explicit SnoozeList(int lastMinutes = kDefaultSnoozeMinutes);

    // Any thread. `now` is the local date value at the answer.
    void Add(std::string text, std::string audio, std::string notes, int minutes, double now);
    std::vector<int> Choices() const;
    int LastMinutes() const;
    // The earliest time a snoozed reminder shows again, if there is one.
    std::optional<double> EarliestDue() const;
    // The snoozed reminder that shows again first, if there is one.
    std::optional<SnoozeRow> Earliest() const;
    std::size_t Count() const;

    // GUI thread (the store's). Snoozes read at start.
    void Load(std::vector<SnoozeRow> rows);
    // Stores what was added since, and takes out (from the store too) and
    // returns those due at `now`, earliest first.
    std::vector<SnoozeRow> TakeDue(double now, const SnoozeStore& store);
    // Stores what was added and not stored yet, and takes out of the store
    // what was handed back while it was busy.
    void StoreNew(const SnoozeStore& store);
    // The length read from the settings at start (not a change to save).
    void SetLastMinutes(int minutes);
    // True once after the length used last changed (to save it).
    bool TakeLastMinutesChanged();

private:
    mutable std::mutex mutex_;
    std::vector<SnoozeRow> rows_;  // id 0: not stored yet
    std::vector<std::int64_t> unremoved_;  // handed back, still in the store
    int lastMinutes_;
    bool lastChanged_ = false;
};

}  // namespace vornix
