#pragma once
// The one owner of the task list: keeps row i, database record i + 1 and
// TaskStateList entry i in step. Every add, change and removal goes through here.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "tasks/RowBlocks.h"
#include "tasks/TaskDatabase.h"
#include "tasks/TaskState.h"
#include "tasks/TimeTask.h"

namespace vornix {

inline constexpr int kTaskColumnCount = 9;

// Column titles of the task list.
const std::vector<std::string>& TaskColumnTitles();

// Text of one list cell of a task (columns 0..8).
std::string TaskCellText(const TimeTask& task, int column);

// A task as the book keeps it: every cell joined in column order (what the
// find scan reads) and where each text field ends in it, so its texts are
// held once and in one block.
struct PackedTask {
    PackedTask() = default;
    explicit PackedTask(const TimeTask& task);
    TimeTask Unpack() const;
    std::string CellText(int column) const;

    std::string joined;
    std::array<std::uint32_t, 7> ends{};  // time .. notes
    bool started = false;
    bool fixedPoint = false;
    bool loop = false;
};

class TaskBook {
public:
    // Told about every change, on the thread that makes it: the About… call
    // comes before the rows change (a view still sees the old rows), the
    // matching call after. A view that follows these never sees a row number
    // that means another task to it than to the book.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void AboutToReset() = 0;
        virtual void Reset() = 0;
        virtual void AboutToInsert(int first, int last) = 0;
        virtual void Inserted() = 0;
        virtual void AboutToRemove(int first, int last) = 0;
        virtual void Removed() = 0;
        // The row's task was rewritten (texts and state).
        virtual void RowChanged(int row) = 0;
        // Only the row's started flag changed.
        virtual void StartedChanged(int row) = 0;
    };

    explicit TaskBook(TaskDatabase& db);
    // A write not yet started never starts; one under way is waited for.
    ~TaskBook();
    TaskBook(const TaskBook&) = delete;
    TaskBook& operator=(const TaskBook&) = delete;

    void SetListener(Listener* listener) { listener_ = listener; }
    // The scheduler's clock: a started timer counts from the moment its task
    // is added, rewritten or switched on, on this clock's boot reading, not
    // from the next tick. None: from the next tick.
    void SetBootClock(const Clock* clock) { bootClock_ = clock; }

    // Purges records left marked deleted, then reads every record and builds
    // its state. False (the book keeps what it held) when the purge or the
    // read fails; LastErrorText() says why.
    bool Load();

    // Count and cell texts may be read from any thread (the find worker).
    int Count() const;
    std::string CellText(int row, int column) const;
    TimeTask Task(int row) const;
    // Appends every cell of a row in column order, nothing between them, with
    // no copy of the task; false when the row is gone. The find scan's hot path.
    bool AppendRowText(int row, std::string& out) const;
    // Offers the joined text of rows first, first + 1, ... to `matches` (read
    // under a lock per block of rows) and returns the first row it accepts, or -1.
    int FindRow(int first, const std::function<bool(std::string_view)>& matches) const;

    // States are the scheduler's: GUI thread only.
    TaskState& State(int row) { return states_[static_cast<std::size_t>(row)]; }
    const TaskState& State(int row) const { return states_[static_cast<std::size_t>(row)]; }
    TaskStateList& States() { return states_; }

    // Appends record, row and state in one step; returns the new row, or -1
    // when the database refused the record (LastErrorText() says why).
    int Add(const TimeTask& task);
    // Appends several tasks in one database transaction: all of them, or none
    // (-1, nothing changed). Returns the first new row.
    int AddAll(const std::vector<TimeTask>& tasks);

    // Adding a long list (an import) without holding up the book's thread.
    // StartAdding sets the records aside and gives the job (null when
    // refused: LastErrorText()); job->Write() stores every record in one
    // transaction on another thread and prepares the rows; then each
    // ContinueAdding on the book's thread appends at most kAddingSlice rows,
    // announced as one run, until it says Done. A failed write leaves book
    // and database as they were (Failed, job->ErrorText() says why).
    // Meanwhile every other write is refused (kReservedText), except that a
    // fired task's stop is written once the adding is over; the scheduler
    // sees the new rows all at once, after the last slice (ScheduledCount).
    class AddJob;
    enum class Adding { More, Done, Failed };
    static constexpr int kAddingSlice = 2000;
    std::shared_ptr<AddJob> StartAdding(std::vector<TimeTask> tasks);
    Adding ContinueAdding(AddJob& job);
    // On quit, before the database closes: a write not committed yet is
    // rolled back (waiting for it); after a commit the rows still to come
    // are appended in one run, so book and file agree either way.
    void CancelAdding();
    bool IsAdding() const { return adding_ != nullptr; }
    // Rows the scheduler works on: all but those of an adding under way.
    int ScheduledCount() const;
    // Rewrites a record; its state is rebuilt from scratch (counters start at 0).
    // False (nothing changed) when the database refused the write.
    bool Replace(int row, const TimeTask& task);
    // Removes the given rows (any order, duplicates and rows out of range
    // ignored): marks their records deleted, then purges once.
    bool Remove(std::vector<int> rows);
    bool Clear();
    // Each row's task keeps its identity while other rows come and go (and
    // when it is rewritten): a command that asks first acts on the tasks it
    // asked about. RowOf gives -1 for a task that is gone.
    std::uint64_t Identity(int row) const;
    int RowOf(std::uint64_t identity) const;

    // Record field 启动 and state `started` together; elapsed counters stay.
    // A refused write changes nothing.
    bool SetStarted(int row, bool started);
    // Stops a task that fired once. The row and its state are stopped even
    // when the database refuses the write (then false, LastErrorText() says why).
    bool SwitchOffFired(int row);

    // Holds the row's task back without stopping it (local seconds; INT64_MIN:
    // none): stored beside its record for its schedule text, set in its state.
    // A refused write changes nothing.
    bool SetHold(int row, std::int64_t skippedThrough, std::int64_t pausedUntil);

    std::string LastErrorText() const { return db_.LastErrorText(); }

private:
    // Logs the database's refusal (the window may say nothing of it); false.
    bool Refused(const std::string& what) const;
    void MarkStarted(int row, bool started);
    void StartCount(TaskState& state) const;
    // Moves up to `most` of the job's prepared rows into the book.
    void AppendPrepared(AddJob& job, std::size_t most);
    void EndAdding();

    TaskDatabase& db_;
    Listener* listener_ = nullptr;
    const Clock* bootClock_ = nullptr;
    mutable std::shared_mutex mutex_;  // guards tasks_ for readers on other threads
    RowBlocks<PackedTask> tasks_;
    RowBlocks<std::uint64_t> identities_;  // rising with the row, so searchable
    std::uint64_t nextIdentity_ = 1;
    TaskStateList states_;
    std::shared_ptr<AddJob> adding_;
    std::vector<std::uint64_t> stopsPutOff_;  // fired tasks whose stop waits for the adding
};

class TaskBook::AddJob {
public:
    AddJob(TaskDatabase& db, std::uint64_t ticket, std::vector<TimeTask> tasks, int firstRow);

    // On any one thread, once: the records, then each row's search text and state.
    void Write();
    int FirstRow() const { return firstRow_; }
    int Count() const { return static_cast<int>(count_); }
    // Why the adding failed, once ContinueAdding said so.
    const std::string& ErrorText() const { return error_; }

private:
    friend class TaskBook;

    // The rows handed over (or never to be): their lists go.
    void ReleaseRows();

    TaskDatabase& db_;
    const std::uint64_t ticket_;
    std::vector<TimeTask> tasks_;  // until written
    const std::size_t count_;
    std::vector<PackedTask> packed_;
    TaskStateList states_;
    // Room for the book's states and the new ones, made (and its pages
    // touched) by the writer, so the book's thread need not grow its list.
    TaskStateList room_;
    const int firstRow_;

    std::mutex writing_;  // held by Write; taken by a cancel to wait for it
    bool cancelled_ = false;
    bool ok_ = false;
    std::atomic<bool> written_{false};

    // The book's thread only.
    std::size_t next_ = 0;  // the first task not yet a row
    bool ended_ = false;
    bool done_ = false;
    std::string error_;
};

}  // namespace vornix
