#pragma once
// The window speaks Chinese whatever the environment: Qt's widgets (calendar,
// file dialog) take the Chinese locale and Qt's own Chinese texts, while the C library keeps reading and writing numbers with a decimal
// point.
#include <optional>
#include <string>

class QCoreApplication;

namespace vornix {

// Qt reads the system locale (the file dialog's sizes and times) from the
// environment once: made before the application object, this names the
// Chinese locale for it; Restore(), right after, gives the environment back,
// so programs started from the window get the user's own.
class ProgramLocaleScope {
public:
    ProgramLocaleScope();
    ~ProgramLocaleScope();
    ProgramLocaleScope(const ProgramLocaleScope&) = delete;
    ProgramLocaleScope& operator=(const ProgramLocaleScope&) = delete;

    void Restore();

private:
    bool restored_ = false;
    std::optional<std::string> lcAll_;
    std::optional<std::string> language_;
};

// Once, right after the application object is made (it sets the C library's
// locale from the environment).
void UseProgramLanguage(QCoreApplication& app);

}  // namespace vornix
