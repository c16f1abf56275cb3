#include "platform/LeftRunning.h"

#include <mutex>
#include <vector>

namespace vornix {

void KeepUntilExit(std::shared_ptr<void> owner)
{
    // Never destroyed: the threads in what is kept may still run while the process ends.
    static auto* mutex = new std::mutex;
    static auto* kept = new std::vector<std::shared_ptr<void>>;
    std::lock_guard lock(*mutex);
    kept->push_back(std::move(owner));
}

}  // namespace vornix
