#pragma once
// What a task does to the session or the machine when it fires. The five that
// end the session or change the power state are numbered 1..5, the kinds the
// power layer and the quick close menu speak of.
#include <cstdint>

namespace vornix {

enum class CloseAction : std::int8_t {
    None = 0,
    PowerOff = 1,
    Reboot = 2,
    LogOff = 3,
    Suspend = 4,
    Hibernate = 5,
    MonitorOff = 6,
};

// Asks the power layer (and a confirmation first); monitor-off does not.
constexpr bool ClosesSystem(CloseAction action)
{
    return action >= CloseAction::PowerOff && action <= CloseAction::Hibernate;
}

// The number of a system kind (1..5); 0 for the others.
constexpr int CloseKindNumber(CloseAction action)
{
    return ClosesSystem(action) ? static_cast<int>(action) : 0;
}

// A kind number from a menu or a caller; None outside 1..5.
constexpr CloseAction CloseActionOfKind(int kind)
{
    return kind >= 1 && kind <= 5 ? static_cast<CloseAction>(kind) : CloseAction::None;
}

}  // namespace vornix
