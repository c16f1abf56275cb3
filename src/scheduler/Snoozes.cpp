/*
 * Turns the snooze length used last into the lengths offered and reads and writes the [提醒]
 * settings. SnoozeList keeps every snoozed reminder behind one mutex, so Add may come from any
 * thread while TakeDue and StoreNew run on the store's thread. A row keeps id 0 until StoreNew
 * writes it to the store. TakeDue moves due rows out, queues their stored ids in unremoved_, and
 * then calls StoreNew, which does the removals and additions outside the lock. Due times are date
 * values counted in days, which is why minutes are divided by 1440.
 */
#include "scheduler/Snoozes.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "platform/ProfileFile.h"

namespace vornix {

std::vector<int> SnoozeChoices(int lastMinutes)
{
    // The last length comes first and is never repeated: last 10 gives {10, 5, 30}, and last 7
    // gives {7, 5, 10, 30}.
    std::vector<int> choices{lastMinutes};
    for (int m : {5, 10, 30})
        if (m != lastMinutes)
            choices.push_back(m);
    return choices;
}

int SnoozeMinutesOf(const std::string& text)
{
    int value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // from_chars must use up the whole text. So "15" gives 15, while "15m", "", "0", a sign or
    // anything above kSnoozeMaxMinutes all give the default.
    if (ec != std::errc() || ptr != end || value < 1 || value > kSnoozeMaxMinutes)
        return kDefaultSnoozeMinutes;
    return value;
}

bool ReminderByNotification(const std::filesystem::path& settings)
{
    return ReadProfileString(settings, "提醒", "方式", "窗口") == "通知";
}

int ReadSnoozeMinutes(const std::filesystem::path& settings)
{
    return SnoozeMinutesOf(ReadProfileString(settings, "提醒", "稍后分钟", ""));
}

bool WriteSnoozeMinutes(const std::filesystem::path& settings, int minutes)
{
    return WriteProfileString(settings, "提醒", "稍后分钟", std::to_string(minutes));
}

// A length outside 1 .. kSnoozeMaxMinutes is replaced by the default and is not marked as changed.
SnoozeList::SnoozeList(int lastMinutes)
    : lastMinutes_(lastMinutes >= 1 && lastMinutes <= kSnoozeMaxMinutes ? lastMinutes
                                                                          : kDefaultSnoozeMinutes)
{
}

void SnoozeList::Add(std::string text, std::string audio, std::string notes, int minutes, double now)
{
    SnoozeRow row;
    row.minutes = std::clamp(minutes, 1, kSnoozeMaxMinutes);
    // Days, not minutes: 30 minutes adds 30 / 1440 ≈ 0.0208 to the date value.
    row.due = now + row.minutes / 1440.0;
    row.text = std::move(text);
    row.audio = std::move(audio);
    row.notes = std::move(notes);
    std::lock_guard lock(mutex_);
    rows_.push_back(std::move(row));
    // The flag is set only on a real change, so TakeLastMinutesChanged asks for a save only when
    // the stored length would differ.
    if (lastMinutes_ != rows_.back().minutes) {
        lastMinutes_ = rows_.back().minutes;
        lastChanged_ = true;
    }
}

std::vector<int> SnoozeList::Choices() const
{
    return SnoozeChoices(LastMinutes());
}

int SnoozeList::LastMinutes() const
{
    std::lock_guard lock(mutex_);
    return lastMinutes_;
}

std::optional<double> SnoozeList::EarliestDue() const
{
    const std::optional<SnoozeRow> row = Earliest();
    return row ? std::optional<double>(row->due) : std::nullopt;
}

std::optional<SnoozeRow> SnoozeList::Earliest() const
{
    std::lock_guard lock(mutex_);
    const SnoozeRow* earliest = nullptr;
    // The strict < keeps the first row in list order among equal due times.
    for (const SnoozeRow& row : rows_)
        if (!earliest || row.due < earliest->due)
            earliest = &row;
    return earliest ? std::optional<SnoozeRow>(*earliest) : std::nullopt;
}

std::size_t SnoozeList::Count() const
{
    std::lock_guard lock(mutex_);
    return rows_.size();
}

void SnoozeList::Load(std::vector<SnoozeRow> rows)
{
    std::lock_guard lock(mutex_);
    rows_ = std::move(rows);
}

std::vector<SnoozeRow> SnoozeList::TakeDue(double now, const SnoozeStore& store)
{
    std::vector<SnoozeRow> due;
    {
        std::lock_guard lock(mutex_);
        for (auto it = rows_.begin(); it != rows_.end();) {
            // Half a second early counts: the clock is read once a second.
            if (it->due <= now + 0.5 / 86400.0) {
                due.push_back(std::move(*it));
                it = rows_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // Stable, so rows due at the same moment keep the order they were added in.
    std::stable_sort(due.begin(), due.end(),
                     [](const SnoozeRow& a, const SnoozeRow& b) { return a.due < b.due; });
    {
        // Taken out of the store with the next write (a busy one keeps them till then).
        std::lock_guard lock(mutex_);
        // Only rows with an id above 0 are in the store: 0 was never written and -1 was refused.
        for (const SnoozeRow& row : due)
            if (row.id > 0)
                unremoved_.push_back(row.id);
    }
    // While the store is busy this returns at once, and the queued ids wait in unremoved_ for the
    // next call.
    StoreNew(store);
    return due;
}

void SnoozeList::SetLastMinutes(int minutes)
{
    std::lock_guard lock(mutex_);
    if (minutes >= 1 && minutes <= kSnoozeMaxMinutes)
        lastMinutes_ = minutes;
}

void SnoozeList::StoreNew(const SnoozeStore& store)
{
    // The busy check comes before the swap, so nothing queued is lost while the store is held.
    if (store.busy && store.busy())
        return;  // asked again once it is free, without a refusal logged every second
    // Store outside the lock: workers may add answers meanwhile.
    std::vector<std::int64_t> shown;
    std::vector<SnoozeRow> fresh;
    {
        std::lock_guard lock(mutex_);
        // The swap leaves unremoved_ empty, so each id is handed to remove only once.
        shown.swap(unremoved_);
        for (const SnoozeRow& row : rows_)
            if (row.id == 0)
                fresh.push_back(row);
    }
    for (const std::int64_t id : shown)
        if (store.remove)
            store.remove(id);
    for (SnoozeRow& row : fresh) {
        // The row is found again by value, because other threads may have added rows while the
        // lock was released. The first equal row that is still unstored gets the id.
        const SnoozeRow before = row;
        // A refused one stays for this run only (-1), not tried every second.
        const std::int64_t id = store.add && store.add(row) ? row.id : -1;
        std::lock_guard lock(mutex_);
        for (SnoozeRow& r : rows_)
            if (r.id == 0 && r == before) {
                r.id = id;
                break;
            }
    }
}

bool SnoozeList::TakeLastMinutesChanged()
{
    std::lock_guard lock(mutex_);
    // Returns the flag and clears it in one step under the lock, so one change reports true once.
    return std::exchange(lastChanged_, false);
}

}  // namespace vornix
