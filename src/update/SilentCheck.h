#pragma once
// The quiet check a few seconds after start-up: says nothing unless a newer
// version exists, then asks whether to download it.
#include <string>

namespace vornix {

class MessageBoxes;

// Runs on a worker thread (blocks on the network and on the question).
// True when the user wants the newer version. Switched off in the settings
// file, it reads nothing and asks nothing.
bool SilentUpdateCheck(MessageBoxes& boxes, const std::string& pageAddress);

}  // namespace vornix
