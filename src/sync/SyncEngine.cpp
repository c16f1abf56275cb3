/*
 * Runs one two-way sync between the local tasks, reached through a SyncLocal, and a CalDAV
 * collection. Each sync row pairs a local record with a server href, UID and ETag. It also keeps
 * `agreed`, the version both sides last shared, which is the base of a three-way merge. Run reads
 * that state and learns the server's changes from the stored sync-token or a full listing. It then
 * walks the rows, the server's new items and the new local tasks in that order, removes local
 * tasks last, and writes the token only after a pass that did not lose the server.
 */
#include "sync/SyncEngine.h"

#include <algorithm>
#include <map>
#include <optional>
#include <random>
#include <set>

#include "platform/Log.h"
#include "platform/Version.h"

namespace vornix {

namespace {

// The fields of a task in record order, for the merge.
struct FieldRef {
    // Exactly one of flag and text is set in each kFields entry; field counts from 1 into
    // TaskFieldDefs.
    int field;
    bool TimeTask::*flag;
    std::string TimeTask::*text;
};

constexpr FieldRef kFields[] = {
    {kFieldStarted, &TimeTask::started, nullptr}, {kFieldFixedPoint, &TimeTask::fixedPoint, nullptr},
    {kFieldLoop, &TimeTask::loop, nullptr},       {kFieldTime, nullptr, &TimeTask::time},
    {kFieldPopup, nullptr, &TimeTask::popup},     {kFieldAudio, nullptr, &TimeTask::audio},
    {kFieldOpen, nullptr, &TimeTask::open},       {kFieldVisit, nullptr, &TimeTask::visit},
    {kFieldClose, nullptr, &TimeTask::close},     {kFieldNotes, nullptr, &TimeTask::notes},
};

std::string FieldText(const TimeTask& t, const FieldRef& f)
{
    // Flags become two fixed texts, so every field compares, and shows in a clash message, as
    // text.
    return f.flag ? (t.*f.flag ? "真" : "假") : t.*f.text;
}

// These fields make a task run something; a server task holding any of them arrives stopped.
bool HasActions(const TimeTask& t)
{
    return !t.open.empty() || !t.visit.empty() || !t.close.empty();
}

bool SameActions(const TimeTask& a, const TimeTask& b)
{
    return a.open == b.open && a.visit == b.visit && a.close == b.close;
}

std::string NewUid()
{
    // Appends 32 hex digits, each the low four bits of one random_device draw.
    std::random_device device;
    std::string uid = "vornix-";
    static const char digits[] = "0123456789abcdef";
    for (int i = 0; i < 32; ++i)
        uid += digits[device() % 16];
    return uid;
}

// How the server's copy of a row's item stands against the ETag stored in the row.
enum class There { Same, Changed, Removed };

}  // namespace

TimeTask MergeTask(const TimeTask& base, const TimeTask& local, const TimeTask& server,
                   std::vector<std::string>* clashes)
{
    // Starting from base keeps any field outside kFields as the base had it.
    TimeTask out = base;
    const auto& defs = TaskFieldDefs();
    for (const FieldRef& f : kFields) {
        const std::string b = FieldText(base, f), l = FieldText(local, f), s = FieldText(server, f);
        // A field the server changed takes the server's value; otherwise the local one wins, which
        // equals base when untouched. Example: base "08:00", local "09:00", server "08:00" gives
        // "09:00"; had the server said "10:00", the server value would win and a clash would be
        // recorded.
        const bool fromServer = s != b || l == b;
        const TimeTask& pick = fromServer ? server : local;
        if (f.flag)
            out.*f.flag = pick.*f.flag;
        else
            out.*f.text = pick.*f.text;
        // A clash needs both sides changed, to different values; when both made the same change,
        // that value is taken without a message.
        if (clashes && s != b && l != b && l != s)
            clashes->push_back(defs[static_cast<std::size_t>(f.field - 1)].name + "：本机的“" + l +
                               "”换成了服务器的“" + s + "”");
    }
    return out;
}

// Makes its own DatabaseLocal over db; the other constructor uses the caller's SyncLocal, such as
// BookLocal for the running program.
SyncEngine::SyncEngine(TaskDatabase& db, DavClient& client, EventContext context)
    : ownLocal_(std::make_unique<DatabaseLocal>(db)), db_(*ownLocal_), client_(client), context_(std::move(context))
{
}

SyncEngine::SyncEngine(SyncLocal& local, DavClient& client, EventContext context)
    : db_(local), client_(client), context_(std::move(context))
{
}

SyncReport SyncEngine::Run()
{
    SyncReport report;
    // Returns a copy of the report, so counts gathered before the failure are kept with the
    // reason.
    const auto fail = [&report](std::string reason) {
        report.ok = false;
        report.reason = std::move(reason);
        return report;
    };
    std::vector<SyncRow> rows;
    std::string address, token;
    if (!db_.ReadSyncState(rows, address, token))
        return fail(db_.LastErrorText());
    const std::string& url = client_.Account().url;
    // With an empty token the full listing below follows. Local tasks are then paired with equal
    // server items further down instead of being doubled.
    if (address != url) {
        // Another collection: what was agreed with the old one says nothing here.
        if (!rows.empty() && !db_.ClearSyncState())
            return fail(db_.LastErrorText());
        rows.clear();
        token.clear();
    }

    // What changed on the server: since the token, or everything listed.
    bool full = token.empty();
    DavListing listing;
    std::string newToken;
    if (!full) {
        listing = client_.SyncCollection(token);
        // Besides an expired token, the 404 and 403 texts also fall back to a full listing; 410
        // shares 404's text. Any other failure ends the sync.
        if (listing.ok)
            newToken = listing.syncToken;
        else if (listing.tokenExpired || listing.reason == DavStatusReason(404) ||
                 listing.reason == DavStatusReason(403))
            full = true;
        else
            return fail(listing.reason);
    }
    if (full) {
        DavCollection collection = client_.Probe();
        if (!collection.ok)
            return fail(collection.reason);
        // Nothing at the address: a calendar named after the product is made and probed again.
        if (!collection.found) {
            const DavReply made = client_.MakeCalendar(kProductName);
            if (!made.ok)
                return fail(made.reason);
            collection = client_.Probe();
            if (!collection.ok || !collection.found)
                return fail(collection.ok ? DavStatusReason(404) : collection.reason);
        }
        listing = client_.ListEtags();
        if (!listing.ok)
            return fail(listing.reason);
        // The token comes from the Probe before the listing, so a change made between the two is
        // reported again by the next sync-collection.
        newToken = collection.syncToken;
        // An empty calendar where items were agreed is more likely a server
        // that lost them than a user who removed them all: nothing is removed here.
        const bool agreedItems = std::any_of(rows.begin(), rows.end(), [](const SyncRow& r) { return r.record > 0; });
        if (listing.entries.empty() && agreedItems)
            return fail("服务器上的日历是空的，为免删掉本机的任务，没有同步");
    }
    // Pointers into listing.entries, which is not changed again in this pass.
    std::map<std::string, const DavEntry*> listed;
    for (const DavEntry& e : listing.entries)
        listed[e.href] = &e;

    std::vector<TimeTask> tasks;
    std::vector<std::int64_t> ids;
    if (!db_.ReadTasks(tasks, ids))
        return fail(db_.LastErrorText());
    // Maps a record id to its index in `tasks`, the snapshot that every later step compares
    // against.
    std::map<std::int64_t, std::size_t> indexOf;
    for (std::size_t i = 0; i < ids.size(); ++i)
        indexOf[ids[i]] = i;

    // removeHere holds task indexes to remove at the end; linked and knownUids grow as server
    // items are paired, so none is paired twice.
    std::set<std::size_t> removeHere;
    std::set<std::int64_t> linked;
    std::set<std::string> knownHrefs, knownUids;
    for (const SyncRow& r : rows) {
        knownHrefs.insert(r.href);
        knownUids.insert(r.uid);
        if (r.record > 0)
            linked.insert(r.record);
    }

    // A local write of what came from the server; a task with something to
    // run arrives stopped until it is started here.
    const auto arrive = [&](const TimeTask* before, TimeTask server, bool& held) {
        // Held when the server task has actions that are new to this machine, or when it was held
        // already. Example: a new task with a non-empty open arrives stopped, and its popup, or
        // its time when the popup is empty, is named in report.held.
        const bool actionsNew = !before || !SameActions(*before, server);
        held = HasActions(server) && (actionsNew || held);
        TimeTask local = server;
        if (held) {
            local.started = false;
            report.held.push_back(server.popup.empty() ? server.time : server.popup);
        }
        return local;
    };
    const auto append = [&](const TimeTask& t, std::int64_t& id) { return db_.AddTask(t, id); };
    // The server gone, or refusing us, ends this sync; what is not done waits for the next.
    bool unreachable = false;
    std::string unreachableReason;
    const auto lost = [&](const DavReply& reply) {
        // No answer (0), 401, 403 and 5xx stop the sync; other failures, such as 412 or 404,
        // affect only the one item. Once set, the flag stays, so every later call returns true.
        if (reply.status == 0 || reply.status == 401 || reply.status == 403 || reply.status >= 500) {
            unreachable = true;
            unreachableReason = reply.reason;
        }
        return unreachable;
    };
    const auto fetch = [&](const std::string& href, std::string& etag, std::string& why) -> std::optional<EventTask> {
        const DavReply got = client_.Get(href);
        if (!got.ok) {
            // why is left empty when the server is lost, so callers add no per-item reason then.
            why = lost(got) ? std::string() : got.reason;
            return std::nullopt;
        }
        // The GET's own ETag, when sent, replaces the listed one, so a later If-Match matches the
        // version that was read.
        if (!got.etag.empty())
            etag = got.etag;
        auto read = ReadTaskEvent(got.body, &why);
        // An item that does not parse is logged, and why keeps ReadTaskEvent's reason for the
        // caller.
        if (!read)
            LogWarning(LogArea::Sync, "同步：" + href + " 不是任务：" + why);
        return read;
    };

    std::vector<std::string> dropRows;
    // Rows are changed in place and written back one by one as their items are settled.
    for (SyncRow& row : rows) {
        if (unreachable)
            break;
        There there = There::Same;
        std::string serverEtag = row.etag;
        const auto it = listed.find(row.href);
        if (it != listed.end()) {
            // A listed entry is removed if marked so, changed if its ETag differs. An unlisted
            // href counts as removed only in a full listing, because a token listing names only
            // changes.
            if (it->second->removed)
                there = There::Removed;
            else if (it->second->etag != row.etag) {
                there = There::Changed;
                serverEtag = it->second->etag;
            }
        } else if (full) {
            there = There::Removed;
        }

        // Record 0 marks an item with no local task, such as the rows written below for a
        // duplicate UID or an unreadable item.
        if (row.record == 0) {
            // An item left alone: looked at again only when it changes.
            if (there == There::Removed) {
                dropRows.push_back(row.uid);
            } else if (there == There::Changed) {
                row.etag = serverEtag;
                db_.WriteSyncRow(row);
            }
            continue;
        }

        const auto at = indexOf.find(row.record);
        const bool present = at != indexOf.end() && TaskSyncs(tasks[at->second]);
        TimeTask local = present ? tasks[at->second] : TimeTask{};
        const bool wasHeld = row.held;
        // A held task the user started here is confirmed. One still stopped takes started from
        // `agreed`, so the hold itself is not seen as a local change and sent. Example: agreed
        // started true, local stopped by the hold, so local.started becomes true and localChanged
        // stays false.
        if (present && row.held) {
            if (local.started)
                row.held = false;  // started here: confirmed
            else
                local.started = row.agreed.started;
        }
        const bool localChanged = present && local != row.agreed;

        if (!present) {
            if (there == There::Removed) {
                dropRows.push_back(row.uid);
                continue;
            }
            // Removed here and unchanged there, so it is deleted there with If-Match on the row's
            // ETag. A 404 means it is gone already; a 412 means it changed meanwhile, and the item
            // falls through to be read back.
            if (there == There::Same) {
                const DavReply gone = client_.Delete(row.href, row.etag);
                if (gone.ok || gone.status == 404) {
                    ++report.removedThere;
                    dropRows.push_back(row.uid);
                    continue;
                }
                if (lost(gone))
                    break;
                if (gone.status != 412) {
                    report.leftAlone.push_back(row.href + "：" + gone.reason);
                    continue;
                }
            }
            // Changed there, removed here: the change wins and the task comes back.
            std::string etag = serverEtag, why;
            const auto server = fetch(row.href, etag, why);
            if (!server) {
                if (!unreachable)
                    report.leftAlone.push_back(row.href + "：" + why);
                continue;
            }
            bool held = false;
            std::int64_t id = 0;
            if (!append(arrive(nullptr, server->task, held), id))
                return fail(db_.LastErrorText());
            // The row now points at the new record, with the fetched version as the agreed base.
            row.record = id;
            row.etag = etag;
            row.held = held;
            row.agreed = server->task;
            db_.WriteSyncRow(row);
            ++report.received;
            continue;
        }

        if (there == There::Removed) {
            // Unchanged here, so the local task is queued for removal at the end.
            if (!localChanged) {
                removeHere.insert(at->second);
                ++report.removedHere;
                continue;
            }
            // Removed there, changed here: the change wins.
            const auto ics = WriteTaskEvent(local, row.uid, context_);
            // An empty etag recreates the item only if the href is still free (If-None-Match).
            const DavReply put = ics ? client_.Put(row.href, *ics, "") : DavReply{};
            if (!put.ok) {
                if (lost(put))
                    break;
                report.leftAlone.push_back(row.href + "：" + put.reason);
                continue;
            }
            row.etag = put.etag;
            row.agreed = local;
            db_.WriteSyncRow(row);
            ++report.sent;
            continue;
        }

        if (there == There::Same) {
            if (!localChanged) {
                // Nothing to send; only a confirmed hold changes the row.
                if (row.held != wasHeld)
                    db_.WriteSyncRow(row);
                continue;
            }
            const auto ics = WriteTaskEvent(local, row.uid, context_);
            // Sent with If-Match on the agreed version; a 412 means the server changed it too, and
            // it is then handled as a change there.
            const DavReply put = ics ? client_.Put(row.href, *ics, row.etag) : DavReply{};
            if (put.ok) {
                row.etag = put.etag;
                row.agreed = local;
                db_.WriteSyncRow(row);
                ++report.sent;
                continue;
            }
            if (lost(put))
                break;
            if (put.status != 412) {
                report.leftAlone.push_back(row.href + "：" + put.reason);
                continue;
            }
            serverEtag.clear();  // changed meanwhile: read it below
        }

        // Changed there (and maybe here too).
        std::string etag = serverEtag, why;
        const auto server = fetch(row.href, etag, why);
        if (!server) {
            if (!why.empty())
                report.leftAlone.push_back(row.href + "：" + why);
            continue;
        }
        std::vector<std::string> clashes;
        // Only a local change needs the merge; otherwise the server's copy is taken as it is.
        const TimeTask merged = localChanged ? MergeTask(row.agreed, local, server->task, &clashes) : server->task;
        for (const std::string& c : clashes) {
            report.conflicts.push_back("同步冲突：" + c);
            LogWarning(LogArea::Sync, "同步冲突：" + c);
        }
        bool held = row.held;
        // arrive compares the merged actions against the local task, so unchanged actions leave a
        // started task running.
        const TimeTask stored = arrive(&tasks[at->second], merged, held);
        if (stored != tasks[at->second]) {
            // The snapshot read at the start is the expected value, so an edit made since then is
            // not overwritten and the row keeps its old base.
            const LocalWrite written = db_.ReplaceTask(row.record, tasks[at->second], stored);
            if (written == LocalWrite::Failed)
                return fail(db_.LastErrorText());
            if (written == LocalWrite::ChangedMeanwhile)
                continue;  // changed here while the sync ran: the next sync merges it
            ++report.received;
        }
        row.held = held;
        row.etag = etag;
        row.agreed = merged;
        // A merge that kept local fields is sent back with If-Match on the ETag just read.
        if (merged != server->task) {
            const auto ics = WriteTaskEvent(merged, row.uid, context_);
            const DavReply put = ics ? client_.Put(row.href, *ics, etag) : DavReply{};
            if (put.ok) {
                row.etag = put.etag;
                ++report.sent;
            } else {
                // Tried again at the next sync: the server's copy is the base meanwhile.
                row.agreed = server->task;
                if (lost(put)) {
                    db_.WriteSyncRow(row);
                    break;
                }
            }
        }
        db_.WriteSyncRow(row);
    }

    // New on the server.
    for (const DavEntry& e : listing.entries) {
        if (unreachable)
            break;
        if (e.removed || knownHrefs.count(e.href))
            continue;
        std::string etag = e.etag, why;
        const auto server = fetch(e.href, etag, why);
        SyncRow row;
        row.href = e.href;
        row.etag = etag;
        // Checked after fetch, because a lost server leaves no reason and must not be stored as an
        // unreadable item.
        if (unreachable)
            break;
        if (!server || knownUids.count(server->uid)) {
            if (server)
                why = "UID 重复";
            // A 404 here means the item went between the listing and the GET, so no row is
            // written.
            if (why == DavStatusReason(404))
                continue;
            report.leftAlone.push_back(e.href + "：" + why);
            // A row with record 0 and a made-up UID keeps the item known, so it is skipped until
            // its ETag changes.
            row.uid = "href:" + e.href;
            db_.WriteSyncRow(row);
            continue;
        }
        row.uid = server->uid;
        knownUids.insert(row.uid);
        // The same task already here (a sync cut off after it wrote the item): paired, not doubled.
        std::optional<std::size_t> same;
        // Pairs with the first equal local task that is not linked already or queued for removal.
        for (std::size_t i = 0; i < tasks.size() && !same; ++i)
            if (!linked.count(ids[i]) && !removeHere.count(i) && tasks[i] == server->task)
                same = i;
        if (same) {
            row.record = ids[*same];
        } else {
            bool held = false;
            if (!append(arrive(nullptr, server->task, held), row.record))
                return fail(db_.LastErrorText());
            row.held = held;
            ++report.received;
        }
        linked.insert(row.record);
        row.agreed = server->task;
        db_.WriteSyncRow(row);
    }

    // New here.
    for (std::size_t i = 0; i < tasks.size() && !unreachable; ++i) {
        // Local tasks with no row, not being removed and meant to sync are sent as new items.
        if (linked.count(ids[i]) || removeHere.count(i) || !TaskSyncs(tasks[i]))
            continue;
        SyncRow row;
        row.record = ids[i];
        row.agreed = tasks[i];
        DavReply put;
        // Up to three fresh UIDs are tried, because a 412 means that href is taken already.
        for (int attempt = 0; attempt < 3; ++attempt) {
            row.uid = NewUid();
            row.href = client_.HrefFor(row.uid + ".ics");
            const auto ics = WriteTaskEvent(tasks[i], row.uid, context_);
            if (!ics)
                break;
            put = client_.Put(row.href, *ics, "");
            if (put.status != 412)
                break;
        }
        if (!put.ok) {
            if (lost(put))
                break;
            report.leftAlone.push_back(tasks[i].time + "：" + put.reason);
            continue;
        }
        row.etag = put.etag;
        db_.WriteSyncRow(row);
        ++report.sent;
    }

    // Tasks removed on the server go last, so record numbers above stay valid.
    if (!removeHere.empty()) {
        std::vector<TaskRemoval> removals;
        // Each removal carries the snapshot task, so RemoveTasks skips any task edited meanwhile.
        for (std::size_t i : removeHere)
            removals.push_back({ids[i], tasks[i]});
        std::vector<std::int64_t> removed;
        if (!db_.RemoveTasks(removals, removed))
            return fail(db_.LastErrorText());
        // Skipped removals come off the count: with 3 queued and 2 removed, removedHere drops by
        // 1. Only rows of removed records are dropped.
        report.removedHere -= static_cast<int>(removals.size() - removed.size());
        const std::set<std::int64_t> gone(removed.begin(), removed.end());
        for (const SyncRow& row : rows)
            if (row.record > 0 && gone.count(row.record))
                dropRows.push_back(row.uid);
    }
    // Rows are dropped only now, after every lookup by them is done.
    for (const std::string& uid : dropRows)
        db_.RemoveSyncRow(uid);
    // The token is not written then, so the next sync starts from the old one.
    if (unreachable)
        return fail(unreachableReason);
    // The token moves on only once everything it covers is done.
    if (!db_.WriteSyncMark(url, newToken))
        return fail(db_.LastErrorText());
    report.ok = true;
    return report;
}

}  // namespace vornix
