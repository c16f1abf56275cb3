#pragma once
// What the window system in use allows a program to do.

namespace vornix {

// The application runs as a Wayland client.
bool IsWaylandPlatform();
// Top-level windows appear where the program puts them (Wayland compositors
// place windows themselves).
bool PlacementHonoured();

}  // namespace vornix
