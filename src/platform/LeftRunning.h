#pragma once
// Owners of threads that did not end in the time quitting allows. They are
// kept, never destroyed, until the process ends, so no thread is left with
// its owner gone under it and no running thread object is destroyed.
#include <memory>

namespace vornix {

void KeepUntilExit(std::shared_ptr<void> owner);

}  // namespace vornix
