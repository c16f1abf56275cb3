#pragma once
// Sends the core's quiet-failure warnings through Qt's logging categories
// (vornix.database, vornix.sound, ...), so QT_LOGGING_RULES can filter them
// and they reach stderr, and so the journal, like Qt's own messages.
namespace vornix {

void RouteLogIntoQt();

}  // namespace vornix
