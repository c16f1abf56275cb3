// An iCalendar item as a CalDAV server hands it over. Whatever it holds, the
// reader ends; an item it takes as a task writes back as an event that reads
// as the same task.
#include <string>

#include "FuzzCheck.h"
#include "sync/TaskEvent.h"

using namespace vornix;

extern "C" int LLVMFuzzerTestOneInput(const unsigned char* data, std::size_t size)
{
    const auto read = ReadTaskEvent(fuzz::AsText(data, size));
    if (!read)
        return 0;
    std::string why;
    const auto written = WriteTaskEvent(read->task, read->uid, CurrentEventContext(), &why);
    if (!written)
        return 0;  // a task the sync keeps on this machine (a timer, no day left)
    const auto again = ReadTaskEvent(*written, &why);
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->task == read->task);
    return 0;
}
