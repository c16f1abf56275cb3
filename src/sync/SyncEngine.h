#pragma once
// One two-way sync of a data folder's clock-time tasks with one calendar
// collection. Each item's last agreed copy (the sync rows) tells "changed
// here", "changed there", "changed on both" and "removed on one side" apart
// without clocks: a change on one side goes to the other; a task changed on
// both is merged field by field (a field changed on one side takes that side,
// a field changed on both takes the server's, and the local value is
// reported); removed on one side and changed on the other, the change wins.
// Events of other clients become tasks when the schedule kinds express them
// exactly, and are otherwise left untouched (reported once). A task that
// arrives with something to run, open or close arrives stopped.
#include <string>
#include <vector>

#include <memory>

#include "sync/DavClient.h"
#include "sync/SyncLocal.h"
#include "sync/TaskEvent.h"
#include "tasks/TaskDatabase.h"

namespace vornix {

struct SyncReport {
    bool ok = false;
    std::string reason;             // why it failed, one line
    int sent = 0;                   // items created or changed on the server
    int removedThere = 0;           // items removed from the server
    int received = 0;               // tasks added or changed here
    int removedHere = 0;            // tasks removed here
    std::vector<std::string> conflicts;  // "同步冲突：…", one per field changed on both sides
    std::vector<std::string> leftAlone;  // server items that are no task, with the reason (once each)
    std::vector<std::string> held;       // tasks that arrived stopped, waiting to be started here
};

class SyncEngine {
public:
    // The database is open and nothing else uses it meanwhile; the client is
    // set to the collection.
    SyncEngine(TaskDatabase& db, DavClient& client, EventContext context);
    // The local side answers elsewhere (the running program's list).
    SyncEngine(SyncLocal& local, DavClient& client, EventContext context);
    SyncReport Run();

private:
    std::unique_ptr<SyncLocal> ownLocal_;
    SyncLocal& db_;
    DavClient& client_;
    EventContext context_;
};

// The task, field by field: a field that only one side changed against the
// base takes that side's value; one both changed takes the server's and its
// name goes into `clashes`.
TimeTask MergeTask(const TimeTask& base, const TimeTask& local, const TimeTask& server,
                   std::vector<std::string>* clashes);

}  // namespace vornix
