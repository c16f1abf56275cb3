#pragma once
// The display-off switch a monitor layer offers.

namespace vornix {

// Switches the display off; does nothing where it cannot.
class MonitorSwitch {
public:
    virtual ~MonitorSwitch() = default;
    virtual void MonitorOff() = 0;
};

}  // namespace vornix
