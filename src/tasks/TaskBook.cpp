#include "tasks/TaskBook.h"

#include "platform/Log.h"

#include <algorithm>
#include <mutex>

#include "tasks/TaskRecord.h"

namespace vornix {

const std::vector<std::string>& TaskColumnTitles()
{
    static const std::vector<std::string> titles = {"任务类型", "循环启动", "目标时间",
                                                    "弹出提示", "播放音频", "打开文件",
                                                    "访问网址", "关闭系统", "备注信息"};
    return titles;
}

std::string TaskCellText(const TimeTask& task, int column)
{
    switch (column) {
    case 0: return task.fixedPoint ? "固定点" : "定时器";
    case 1: return task.loop ? "是" : "否";
    case 2: return task.time;
    case 3: return task.popup;
    case 4: return task.audio;
    case 5: return task.open;
    case 6: return task.visit;
    case 7: return task.close;
    case 8: return task.notes;
    default: return {};
    }
}

namespace {

// Every cell of a row joined in column order: what a search over all columns reads.
std::string JoinedRowText(const TimeTask& task)
{
    std::string out;
    out.reserve(task.time.size() + task.popup.size() + task.audio.size() + task.open.size() +
                task.visit.size() + task.close.size() + task.notes.size() + 15);
    out += task.fixedPoint ? "固定点" : "定时器";
    out += task.loop ? "是" : "否";
    for (const std::string* field :
         {&task.time, &task.popup, &task.audio, &task.open, &task.visit, &task.close, &task.notes})
        out += *field;
    return out;
}

}  // namespace

TaskBook::TaskBook(TaskDatabase& db) : db_(db) {}

bool TaskBook::Refused(const std::string& what) const
{
    LogWarning(LogArea::Database, "database refused " + what + ": " + db_.LastErrorText());
    return false;
}

bool TaskBook::Load()
{
    // A list read only in part would put later adds and edits on the wrong
    // records, so a failed purge or read leaves the book as it was.
    std::vector<TimeTask> tasks;
    if (!db_.Purge() || !db_.ReadAllTasks(tasks))
        return false;
    TaskStateList states;
    states.reserve(tasks.size());
    for (const TimeTask& t : tasks)
        states.push_back(ParseRecord(t));
    std::vector<std::string> texts;
    texts.reserve(tasks.size());
    for (const TimeTask& t : tasks)
        texts.push_back(JoinedRowText(t));
    if (listener_)
        listener_->AboutToReset();
    {
        std::unique_lock lock(mutex_);
        tasks_ = std::move(tasks);
        rowTexts_ = std::move(texts);
        identities_.clear();
        for (std::size_t i = 0; i < tasks_.size(); ++i)
            identities_.push_back(nextIdentity_++);
    }
    states_ = std::move(states);
    if (listener_)
        listener_->Reset();
    return true;
}

std::uint64_t TaskBook::Identity(int row) const
{
    std::shared_lock lock(mutex_);
    if (row < 0 || row >= static_cast<int>(identities_.size()))
        return 0;
    return identities_[static_cast<std::size_t>(row)];
}

int TaskBook::RowOf(std::uint64_t identity) const
{
    std::shared_lock lock(mutex_);
    const auto at = std::lower_bound(identities_.begin(), identities_.end(), identity);
    if (identity == 0 || at == identities_.end() || *at != identity)
        return -1;
    return static_cast<int>(at - identities_.begin());
}

int TaskBook::Count() const
{
    std::shared_lock lock(mutex_);
    return static_cast<int>(tasks_.size());
}

std::string TaskBook::CellText(int row, int column) const
{
    std::shared_lock lock(mutex_);
    if (row < 0 || row >= static_cast<int>(tasks_.size()))
        return {};
    return TaskCellText(tasks_[static_cast<std::size_t>(row)], column);
}

bool TaskBook::AppendRowText(int row, std::string& out) const
{
    std::shared_lock lock(mutex_);
    if (row < 0 || row >= static_cast<int>(tasks_.size()))
        return false;
    out += rowTexts_[static_cast<std::size_t>(row)];
    return true;
}

int TaskBook::FindRow(int first, const std::function<bool(std::string_view)>& matches) const
{
    // The lock is taken per block of rows, so a slow pattern never holds up a
    // change of the list for long.
    constexpr int kBlock = 64;
    for (int row = std::max(first, 0);;) {
        std::shared_lock lock(mutex_);
        const int count = static_cast<int>(rowTexts_.size());
        if (row >= count)
            return -1;
        for (const int end = std::min(count, row + kBlock); row < end; ++row) {
            if (matches(rowTexts_[static_cast<std::size_t>(row)]))
                return row;
        }
    }
}

TimeTask TaskBook::Task(int row) const
{
    std::shared_lock lock(mutex_);
    if (row < 0 || row >= static_cast<int>(tasks_.size()))
        return {};
    return tasks_[static_cast<std::size_t>(row)];
}

int TaskBook::Add(const TimeTask& task)
{
    if (!db_.AppendTask(task))
        return Refused("adding a task"), -1;
    const int row = Count();
    if (listener_)
        listener_->AboutToInsert(row, row);
    {
        std::unique_lock lock(mutex_);
        tasks_.push_back(task);
        rowTexts_.push_back(JoinedRowText(task));
        identities_.push_back(nextIdentity_++);
    }
    states_.push_back(ParseRecord(task));
    if (listener_)
        listener_->Inserted();
    return row;
}

int TaskBook::AddAll(const std::vector<TimeTask>& tasks)
{
    const int first = Count();
    if (tasks.empty())
        return first;
    if (!db_.AppendTasks(tasks))
        return -1;
    if (listener_)
        listener_->AboutToInsert(first, first + static_cast<int>(tasks.size()) - 1);
    {
        std::unique_lock lock(mutex_);
        for (const TimeTask& t : tasks) {
            tasks_.push_back(t);
            rowTexts_.push_back(JoinedRowText(t));
            identities_.push_back(nextIdentity_++);
        }
    }
    for (const TimeTask& t : tasks)
        states_.push_back(ParseRecord(t));
    if (listener_)
        listener_->Inserted();
    return first;
}

bool TaskBook::Replace(int row, const TimeTask& task)
{
    if (row < 0 || row >= Count())
        return false;
    if (!db_.GoTo(row + 1) || !db_.WriteTask(task))
        return Refused("changing task " + std::to_string(row + 1));
    {
        std::unique_lock lock(mutex_);
        tasks_[static_cast<std::size_t>(row)] = task;
        rowTexts_[static_cast<std::size_t>(row)] = JoinedRowText(task);
    }
    states_[static_cast<std::size_t>(row)] = ParseRecord(task);
    if (listener_)
        listener_->RowChanged(row);
    return true;
}

bool TaskBook::Remove(std::vector<int> rows)
{
    const int count = Count();
    std::erase_if(rows, [count](int r) { return r < 0 || r >= count; });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty())
        return true;
    std::vector<int> records;
    records.reserve(rows.size());
    for (int r : rows)
        records.push_back(r + 1);
    // Until the purge succeeds the marked records still hold their numbers,
    // so the rows stay as they are.
    if (!db_.DeleteRecords(records) || !db_.Purge())
        return Refused("removing tasks");
    // Contiguous runs, last first, so earlier row numbers stay valid; each
    // run is announced, taken out, and reported done before the next.
    auto it = rows.rbegin();
    while (it != rows.rend()) {
        const int last = *it;
        int first = last;
        for (++it; it != rows.rend() && *it == first - 1; ++it)
            first = *it;
        if (listener_)
            listener_->AboutToRemove(first, last);
        {
            std::unique_lock lock(mutex_);
            tasks_.erase(tasks_.begin() + first, tasks_.begin() + last + 1);
            rowTexts_.erase(rowTexts_.begin() + first, rowTexts_.begin() + last + 1);
            identities_.erase(identities_.begin() + first, identities_.begin() + last + 1);
        }
        states_.erase(states_.begin() + first, states_.begin() + last + 1);
        if (listener_)
            listener_->Removed();
    }
    return true;
}

bool TaskBook::Clear()
{
    if (!db_.Clear())
        return Refused("clearing the task list");
    if (listener_)
        listener_->AboutToReset();
    {
        std::unique_lock lock(mutex_);
        tasks_.clear();
        rowTexts_.clear();
        identities_.clear();
    }
    states_.clear();
    if (listener_)
        listener_->Reset();
    return true;
}

bool TaskBook::SetStarted(int row, bool started)
{
    if (row < 0 || row >= Count())
        return false;
    if (!db_.GoTo(row + 1) || !db_.WriteField(kFieldStarted, FieldValue::Logical(started)))
        return Refused((started ? "starting task " : "stopping task ") + std::to_string(row + 1));
    MarkStarted(row, started);
    return true;
}

bool TaskBook::SwitchOffFired(int row)
{
    if (row < 0 || row >= Count())
        return false;
    const bool written = db_.GoTo(row + 1) && db_.WriteField(kFieldStarted, FieldValue::Logical(false));
    if (!written)
        Refused("stopping fired task " + std::to_string(row + 1));
    // Stopped in memory even when the record keeps its mark: a task that
    // fires once must not fire again in this run.
    MarkStarted(row, false);
    return written;
}

void TaskBook::MarkStarted(int row, bool started)
{
    {
        std::unique_lock lock(mutex_);
        tasks_[static_cast<std::size_t>(row)].started = started;
    }
    states_[static_cast<std::size_t>(row)].started = started;
    if (listener_)
        listener_->StartedChanged(row);
}

}  // namespace vornix
