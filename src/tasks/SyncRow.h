#pragma once
// What the calendar sync remembers of one item: the task it stands for, where
// it lives on the server, the version last seen there, and the copy of the
// task both sides last agreed on (the base of a field-by-field merge).
#include <cstdint>
#include <string>

#include "tasks/TimeTask.h"

namespace vornix {

struct SyncRow {
    std::string uid;
    std::int64_t record = 0;  // the task's record id; 0: an item left alone on the server
    std::string href;
    std::string etag;
    bool held = false;        // arrived with an action: stays stopped until started here
    TimeTask agreed;

    bool operator==(const SyncRow&) const = default;
};

}  // namespace vornix
