/*
 * Keeps the task list in memory in step with the task database. Each change is written to the
 * database first, then applied to the packed rows, their identities and the parsed states, with
 * the listener told before and after. Rows are PackedTask values, the cell texts joined into one
 * string with end offsets. They sit in RowBlocks behind a shared mutex, which readers take shared
 * and changes take exclusive; states_ is used without it. An import is an AddJob: StartAdding
 * reserves the database, and Write packs the rows under its own mutex. ContinueAdding then appends
 * them in slices until EndAdding writes the stops put off meanwhile.
 */
#include "tasks/TaskBook.h"

#include "platform/Log.h"

#include <algorithm>
#include <malloc.h>
#include <mutex>

#include "tasks/TaskRecord.h"

namespace vornix {

// Titles in the column order that TaskCellText and PackedTask::CellText use, 0 to 8.
const std::vector<std::string>& TaskColumnTitles()
{
    static const std::vector<std::string> titles = {"任务类型", "循环启动", "目标时间",
                                                    "弹出提示", "播放音频", "打开文件",
                                                    "访问网址", "关闭系统", "备注信息"};
    return titles;
}

// Columns 0 and 1 show the two flags as words and 2 to 8 the text fields; any other column is
// empty.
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

// In UTF-8 the three-character type word is 9 bytes and the one-character loop word is 3.
constexpr std::size_t kFlagCellBytes = 12;  // "固定点" or "定时器", then "是" or "否"

// The text fields in column order, as they follow the two flag cells.
std::string TimeTask::* const kPackedFields[] = {&TimeTask::time,  &TimeTask::popup, &TimeTask::audio,
                                                 &TimeTask::open,  &TimeTask::visit, &TimeTask::close,
                                                 &TimeTask::notes};

// What the heap holds after a load or an import goes back to the system:
// the freed lists and texts of a long list would otherwise stay resident.
void GiveBackFreedMemory()
{
    // glibc's malloc_trim with no padding hands back as much free heap as it can.
    malloc_trim(0);
}

}  // namespace

PackedTask::PackedTask(const TimeTask& task)
    : started(task.started), fixedPoint(task.fixedPoint), loop(task.loop)
{
    // Sized exactly so the joined text is allocated once. ends[i] is the byte just past field i.
    // For example, time "8:00" and popup "hi" give ends[0] = 16 and ends[1] = 18.
    std::size_t size = kFlagCellBytes;
    for (const auto field : kPackedFields)
        size += (task.*field).size();
    joined.reserve(size);
    joined += task.fixedPoint ? "固定点" : "定时器";
    joined += task.loop ? "是" : "否";
    for (std::size_t i = 0; i < ends.size(); ++i) {
        joined += task.*kPackedFields[i];
        ends[i] = static_cast<std::uint32_t>(joined.size());
    }
}

TimeTask PackedTask::Unpack() const
{
    TimeTask task;
    task.started = started;
    task.fixedPoint = fixedPoint;
    task.loop = loop;
    // Field i runs from the end of field i - 1, or from byte 12 for the first field, up to
    // ends[i].
    std::size_t begin = kFlagCellBytes;
    for (std::size_t i = 0; i < ends.size(); ++i) {
        task.*kPackedFields[i] = joined.substr(begin, ends[i] - begin);
        begin = ends[i];
    }
    return task;
}

std::string PackedTask::CellText(int column) const
{
    if (column == 0)
        return fixedPoint ? "固定点" : "定时器";
    if (column == 1)
        return loop ? "是" : "否";
    // Catches negative columns and any from kTaskColumnCount on.
    if (column < 2 || column >= kTaskColumnCount)
        return {};
    const std::size_t i = static_cast<std::size_t>(column - 2);
    // Uses the same offsets as Unpack, but cuts out only the one field.
    const std::size_t begin = i == 0 ? kFlagCellBytes : ends[i - 1];
    return joined.substr(begin, ends[i] - begin);
}

TaskBook::TaskBook(TaskDatabase& db) : db_(db) {}

// An import still under way has its reservation cancelled. cancelled_ is set under writing_, so a
// Write that is running finishes first and one not yet begun does nothing.
TaskBook::~TaskBook()
{
    if (!adding_)
        return;
    db_.CancelReserved();
    {
        std::lock_guard lock(adding_->writing_);
        adding_->cancelled_ = true;
    }
    db_.Release();
}

bool TaskBook::Refused(const std::string& what) const
{
    // Always false, so a caller can write return Refused(...), or pair it with -1 or nullptr
    // through the comma operator.
    LogWarning(LogArea::Database, "database refused " + what + ": " + db_.LastErrorText());
    return false;
}

bool TaskBook::Load()
{
    // A list read only in part would put later adds and edits on the wrong
    // records, so a failed purge or read leaves the book as it was.
    std::vector<TimeTask> tasks;
    // Purge runs before the read, so the rows read line up with record numbers.
    if (!db_.Purge() || !db_.ReadAllTasks(tasks))
        return false;
    std::vector<HoldRow> holds;
    if (!db_.ReadHolds(holds))
        return false;
    TaskStateList states;
    states.reserve(tasks.size());
    for (const TimeTask& t : tasks)
        states.push_back(ParseRecord(t));
    // A hold set for another schedule text (an edit by an older copy) is void.
    for (const HoldRow& h : holds) {
        // Records are 1-based. A record of 0 or less wraps to a huge index and fails the bound
        // test.
        const auto i = static_cast<std::size_t>(h.record - 1);
        if (i < tasks.size() && tasks[i].time == h.time) {
            states[i].skippedThroughLocalSecond = h.skippedThrough;
            states[i].pausedUntilLocalSecond = h.pausedUntil;
        }
    }
    // Once packed, the records read are freed by swapping with an empty vector, since clear would
    // keep their capacity.
    RowBlocks<PackedTask> packed;
    for (const TimeTask& t : tasks)
        packed.push_back(PackedTask(t));
    std::vector<TimeTask>().swap(tasks);
    // AboutToReset comes before anything is replaced, and Reset comes only after states_ is in
    // place too.
    if (listener_)
        listener_->AboutToReset();
    {
        std::unique_lock lock(mutex_);
        tasks_ = std::move(packed);
        identities_.clear();
        // Every load hands out fresh identities from the ever-growing counter, so an identity held
        // from before a load matches no row afterwards.
        for (std::size_t i = 0; i < tasks_.size(); ++i)
            identities_.push_back(nextIdentity_++);
    }
    states_ = std::move(states);
    if (listener_)
        listener_->Reset();
    GiveBackFreedMemory();
    return true;
}

std::uint64_t TaskBook::Identity(int row) const
{
    std::shared_lock lock(mutex_);
    // A row out of range gives 0, which RowOf never matches.
    if (row < 0 || row >= static_cast<int>(identities_.size()))
        return 0;
    return identities_[static_cast<std::size_t>(row)];
}

int TaskBook::RowOf(std::uint64_t identity) const
{
    std::shared_lock lock(mutex_);
    // Identities grow along the list, because appends take the next one and erasing keeps order,
    // so a binary search works. Among 3, 7, 9, looking for 7 gives row 1; looking for 8 lands on 9
    // and gives -1.
    const std::size_t at = identities_.PartitionPoint([identity](std::uint64_t i) { return i < identity; });
    if (identity == 0 || at == identities_.size() || identities_[at] != identity)
        return -1;
    return static_cast<int>(at);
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
    return tasks_[static_cast<std::size_t>(row)].CellText(column);
}

bool TaskBook::AppendRowText(int row, std::string& out) const
{
    std::shared_lock lock(mutex_);
    if (row < 0 || row >= static_cast<int>(tasks_.size()))
        return false;
    // Appends the flag words and every text field as one string; out is not cleared first.
    out += tasks_[static_cast<std::size_t>(row)].joined;
    return true;
}

int TaskBook::FindRow(int first, const std::function<bool(std::string_view)>& matches) const
{
    // The lock is taken per block of rows, so a slow pattern never holds up a
    // change of the list for long.
    constexpr int kBlock = 64;
    // The count is read again for each block, so rows removed between blocks end the search rather
    // than being read past the end. Rows removed meanwhile can shift what a later block starts at.
    for (int row = std::max(first, 0);;) {
        std::shared_lock lock(mutex_);
        const int count = static_cast<int>(tasks_.size());
        if (row >= count)
            return -1;
        const int end = std::min(count, row + kBlock);
        // The pattern sees the whole joined text of a row, flag words included.
        const std::size_t hit = tasks_.FindFrom(static_cast<std::size_t>(row), static_cast<std::size_t>(end),
                                                [&](const PackedTask& task) { return matches(task.joined); });
        if (hit < static_cast<std::size_t>(end))
            return static_cast<int>(hit);
        row = end;
    }
}

TimeTask TaskBook::Task(int row) const
{
    std::shared_lock lock(mutex_);
    if (row < 0 || row >= static_cast<int>(tasks_.size()))
        return {};
    return tasks_[static_cast<std::size_t>(row)].Unpack();
}

int TaskBook::Add(const TimeTask& task)
{
    // Nothing in memory changes unless the database accepted the record.
    if (!db_.AppendTask(task))
        return Refused("adding a task"), -1;
    const int row = Count();
    if (listener_)
        listener_->AboutToInsert(row, row);
    {
        std::unique_lock lock(mutex_);
        tasks_.push_back(PackedTask(task));
        identities_.push_back(nextIdentity_++);
    }
    // The parsed state is kept beside the packed row at the same index, and a started timer starts
    // counting now.
    states_.push_back(ParseRecord(task));
    StartCount(states_.back());
    if (listener_)
        listener_->Inserted();
    return row;
}

int TaskBook::AddAll(const std::vector<TimeTask>& tasks)
{
    const int first = Count();
    if (tasks.empty())
        return first;
    // All records go in one database call; if it fails, nothing is added.
    if (!db_.AppendTasks(tasks))
        return -1;
    // The range is inclusive, so n rows end at first + n - 1.
    if (listener_)
        listener_->AboutToInsert(first, first + static_cast<int>(tasks.size()) - 1);
    {
        std::unique_lock lock(mutex_);
        for (const TimeTask& t : tasks) {
            tasks_.push_back(PackedTask(t));
            identities_.push_back(nextIdentity_++);
        }
    }
    for (const TimeTask& t : tasks) {
        states_.push_back(ParseRecord(t));
        StartCount(states_.back());
    }
    if (listener_)
        listener_->Inserted();
    return first;
}

bool TaskBook::Replace(int row, const TimeTask& task)
{
    if (row < 0 || row >= Count())
        return false;
    // The old schedule text is taken before the write, to decide whether a hold survives the edit.
    const std::string previousTime = Task(row).time;
    // Database records are numbered from 1.
    if (!db_.GoTo(row + 1) || !db_.WriteTask(task))
        return Refused("changing task " + std::to_string(row + 1));
    {
        std::unique_lock lock(mutex_);
        tasks_[static_cast<std::size_t>(row)] = PackedTask(task);
    }
    TaskState& state = states_[static_cast<std::size_t>(row)];
    // The state is rebuilt from the new record, so the old hold is copied back only when the
    // schedule text is unchanged.
    const TaskState before = state;
    state = ParseRecord(task);
    StartCount(state);
    // The hold stays with an unchanged schedule; another schedule starts free.
    if (before.skippedThroughLocalSecond != INT64_MIN || before.pausedUntilLocalSecond != INT64_MIN) {
        const bool keep = task.time == previousTime;
        HoldRow hold;
        hold.record = row + 1;
        hold.time = task.time;
        if (keep) {
            hold.skippedThrough = before.skippedThroughLocalSecond;
            hold.pausedUntil = before.pausedUntilLocalSecond;
            state.skippedThroughLocalSecond = hold.skippedThrough;
            state.pausedUntilLocalSecond = hold.pausedUntil;
        } else if (!db_.WriteHold(hold)) {
            LogWarning(LogArea::Database, db_.LastErrorText());
        }
    }
    if (listener_)
        listener_->RowChanged(row);
    return true;
}

bool TaskBook::SetHold(int row, std::int64_t skippedThrough, std::int64_t pausedUntil)
{
    if (row < 0 || row >= Count())
        return false;
    HoldRow hold;
    hold.record = row + 1;
    // The hold stores the current schedule text, so a later load voids it once that text changes.
    hold.time = Task(row).time;
    hold.skippedThrough = skippedThrough;
    hold.pausedUntil = pausedUntil;
    if (!db_.WriteHold(hold))
        return Refused("holding task " + std::to_string(row + 1));
    TaskState& state = states_[static_cast<std::size_t>(row)];
    state.skippedThroughLocalSecond = skippedThrough;
    state.pausedUntilLocalSecond = pausedUntil;
    if (listener_)
        listener_->RowChanged(row);
    return true;
}

bool TaskBook::Remove(std::vector<int> rows)
{
    const int count = Count();
    // Drops rows out of range and duplicates: [5, 2, 5, 9] with 6 rows becomes [2, 5].
    std::erase_if(rows, [count](int r) { return r < 0 || r >= count; });
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    if (rows.empty())
        return true;
    // Record numbers are the 1-based form of the rows.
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
    // Rows [2, 3, 4, 7] are taken out as 7 to 7 first, then 2 to 4.
    while (it != rows.rend()) {
        const int last = *it;
        int first = last;
        for (++it; it != rows.rend() && *it == first - 1; ++it)
            first = *it;
        if (listener_)
            listener_->AboutToRemove(first, last);
        {
            std::unique_lock lock(mutex_);
            const auto from = static_cast<std::size_t>(first);
            const auto to = static_cast<std::size_t>(last) + 1;
            tasks_.erase(from, to);
            identities_.erase(from, to);
        }
        // states_ is erased outside the lock, keeping the same range as the packed rows.
        states_.erase(states_.begin() + first, states_.begin() + last + 1);
        if (listener_)
            listener_->Removed();
    }
    return true;
}

bool TaskBook::Clear()
{
    // The database is cleared first; on refusal, the list stays.
    if (!db_.Clear())
        return Refused("clearing the task list");
    if (listener_)
        listener_->AboutToReset();
    {
        std::unique_lock lock(mutex_);
        tasks_.clear();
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
    // Only the started field of the record is rewritten.
    if (!db_.GoTo(row + 1) || !db_.WriteField(kFieldStarted, FieldValue::Logical(started)))
        return Refused((started ? "starting task " : "stopping task ") + std::to_string(row + 1));
    // Memory follows only after the write succeeds.
    MarkStarted(row, started);
    return true;
}

bool TaskBook::SwitchOffFired(int row)
{
    if (row < 0 || row >= Count())
        return false;
    // While an import holds the database, the stop is remembered by identity, not row, so it still
    // finds its row after rows are removed.
    if (adding_) {
        // The database is the import's until it is over; the stop is
        // written then, and the row stops now all the same.
        stopsPutOff_.push_back(Identity(row));
        MarkStarted(row, false);
        return true;
    }
    // The write is attempted right away when no import is running.
    const bool written = db_.GoTo(row + 1) && db_.WriteField(kFieldStarted, FieldValue::Logical(false));
    if (!written)
        Refused("stopping fired task " + std::to_string(row + 1));
    // Stopped in memory even when the record keeps its mark: a task that
    // fires once must not fire again in this run.
    MarkStarted(row, false);
    // The result reports the write, while the row is stopped either way.
    return written;
}

int TaskBook::ScheduledCount() const
{
    // During an import, this counts only the rows that were there when it began, not those it
    // appends.
    return adding_ ? adding_->firstRow_ : Count();
}

TaskBook::AddJob::AddJob(TaskDatabase& db, std::uint64_t ticket, std::vector<TimeTask> tasks, int firstRow)
    : db_(db), ticket_(ticket), tasks_(std::move(tasks)), count_(tasks_.size()), firstRow_(firstRow)
{
}

void TaskBook::AddJob::Write()
{
    // writing_ is held for the whole write, so CancelAdding and the destructor wait for it to end.
    std::lock_guard lock(writing_);
    // A cancelled or already finished job does nothing.
    if (cancelled_ || written_)
        return;
    ok_ = db_.WriteReserved(ticket_, tasks_);
    if (ok_) {
        packed_.reserve(tasks_.size());
        states_.reserve(tasks_.size());
        for (const TimeTask& t : tasks_) {
            packed_.push_back(PackedTask(t));
            states_.push_back(ParseRecord(t));
        }
        // Default states are built here, on the writer's side, so ContinueAdding can move the
        // existing states into this memory without a large allocation of its own.
        room_.resize(static_cast<std::size_t>(firstRow_) + tasks_.size());
    }
    // Written and packed: the records as read are not needed any more.
    std::vector<TimeTask>().swap(tasks_);
    // The release store pairs with the acquire load in ContinueAdding, making ok_, packed_,
    // states_ and room_ visible there.
    written_.store(true, std::memory_order_release);
}

std::shared_ptr<TaskBook::AddJob> TaskBook::StartAdding(std::vector<TimeTask> tasks)
{
    // A ticket of 0 means the database refused the reservation.
    const std::uint64_t ticket = db_.Reserve();
    if (ticket == 0)
        return Refused("adding tasks"), nullptr;
    // firstRow_ is the row count at the start, which ScheduledCount reports while the job runs.
    adding_ = std::make_shared<AddJob>(db_, ticket, std::move(tasks), Count());
    return adding_;
}

void TaskBook::AppendPrepared(AddJob& job, std::size_t most)
{
    // Takes at most `most` rows, and none once every row is appended.
    const std::size_t n = std::min(most, job.count_ - job.next_);
    if (n == 0)
        return;
    const int first = Count();
    if (listener_)
        listener_->AboutToInsert(first, first + static_cast<int>(n) - 1);
    const std::size_t end = job.next_ + n;
    {
        std::unique_lock lock(mutex_);
        for (std::size_t i = job.next_; i < end; ++i) {
            // Rows are moved out of the job; the moved-from entries stay until ReleaseRows.
            tasks_.push_back(std::move(job.packed_[i]));
            identities_.push_back(nextIdentity_++);
        }
    }
    for (std::size_t i = job.next_; i < end; ++i) {
        states_.push_back(std::move(job.states_[i]));
        StartCount(states_.back());
    }
    job.next_ = end;
    if (listener_)
        listener_->Inserted();
}

TaskBook::Adding TaskBook::ContinueAdding(AddJob& job)
{
    // Once a job has ended, each further call gives the same result.
    if (job.ended_)
        return job.done_ ? Adding::Done : Adding::Failed;
    // A job that is no longer the book's current import can only fail.
    if (adding_.get() != &job)
        return Adding::Failed;
    // Until Write has finished, the caller is asked to come back.
    if (!job.written_.load(std::memory_order_acquire))
        return Adding::More;
    if (!job.ok_) {
        db_.Release();
        job.error_ = db_.LastErrorText();
        Refused("adding " + std::to_string(job.count_) + " tasks");
        job.ended_ = true;
        EndAdding();
        return Adding::Failed;
    }
    // Room for every new state at once, in memory the writer has already
    // touched: growing a list of 100,000 states here could take 300 ms.
    if (job.next_ == 0 && states_.capacity() < states_.size() + job.count_) {
        if (job.room_.size() >= states_.size() + job.count_) {
            const std::size_t n = states_.size();
            std::move(states_.begin(), states_.end(), job.room_.begin());
            job.room_.resize(n);
            states_.swap(job.room_);
        } else {
            states_.reserve(states_.size() + job.count_);
        }
    }
    // Frees room_ either way: the old storage after a swap, or the unused room.
    TaskStateList().swap(job.room_);
    // Appends at most kAddingSlice rows per call, with one insertion announced to the listener per
    // slice.
    AppendPrepared(job, kAddingSlice);
    if (job.next_ < job.count_)
        return Adding::More;
    // The database is given back only after the last slice.
    db_.Release();
    job.ended_ = job.done_ = true;
    job.ReleaseRows();
    EndAdding();
    return Adding::Done;
}

void TaskBook::CancelAdding()
{
    if (!adding_)
        return;
    // The copy keeps the job alive after EndAdding resets adding_.
    const std::shared_ptr<AddJob> job = adding_;
    db_.CancelReserved();
    {
        std::lock_guard lock(job->writing_);  // a write under way ends first
        job->cancelled_ = true;
    }
    db_.Release();
    job->ended_ = true;
    // A write that finished well still lands: all rows not yet appended go in at once.
    if (job->written_ && job->ok_) {
        AppendPrepared(*job, job->count_);
        job->done_ = true;
        job->ReleaseRows();
    } else {
        // A write that failed on its own says why; else it was stopped here.
        const std::string written = job->written_ ? db_.LastErrorText() : std::string();
        // An empty database error, or no write at all, reads as cancelled.
        job->error_ = written.empty() ? "导入已取消" : written;
    }
    EndAdding();
}

void TaskBook::AddJob::ReleaseRows()
{
    std::vector<PackedTask>().swap(packed_);
    TaskStateList().swap(states_);
    TaskStateList().swap(room_);
}

void TaskBook::EndAdding()
{
    // With adding_ cleared, the stops below are written at once, and later ones no longer wait.
    adding_.reset();
    std::vector<std::uint64_t> stops;
    stops.swap(stopsPutOff_);
    for (std::uint64_t identity : stops) {
        // A row removed meanwhile gives -1 and its stop is skipped.
        const int row = RowOf(identity);
        if (row >= 0 && !(db_.GoTo(row + 1) && db_.WriteField(kFieldStarted, FieldValue::Logical(false))))
            Refused("stopping fired task " + std::to_string(row + 1));
    }
    GiveBackFreedMemory();
}

void TaskBook::MarkStarted(int row, bool started)
{
    {
        std::unique_lock lock(mutex_);
        tasks_[static_cast<std::size_t>(row)].started = started;
    }
    TaskState& state = states_[static_cast<std::size_t>(row)];
    // Counting restarts only on a switch from stopped to started; stopping keeps the elapsed
    // seconds.
    const bool switchedOn = started && !state.started;
    state.started = started;
    if (switchedOn)
        StartCount(state);
    if (listener_)
        listener_->StartedChanged(row);
}

void TaskBook::StartCount(TaskState& s) const
{
    // Counted on as from the switching on: a stopped timer keeps what it had.
    if (bootClock_ && s.started && !IsClockTime(s.kind))
        s.countBaseBootMs = bootClock_->BootMilliseconds() - s.elapsedSeconds * 1000;
}

}  // namespace vornix
