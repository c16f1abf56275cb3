#pragma once
// The name of the local zone as calendars write it ("Europe/Berlin").
#include <string>

namespace vornix {

// From TZ (":Europe/Berlin", "Europe/Berlin", a path under zoneinfo), else
// /etc/localtime's link, else /etc/timezone. Empty when none names a zone
// (a POSIX rule in TZ, a copied file): events are then written in floating time.
std::string LocalZoneName();

}  // namespace vornix
