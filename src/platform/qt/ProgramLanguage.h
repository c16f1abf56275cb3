#pragma once
// The window speaks Chinese whatever the environment: Qt's widgets (calendar,
// file dialog) take the Chinese locale and Qt's own Chinese texts, while the C library keeps reading and writing numbers with a decimal
// point.
class QCoreApplication;

namespace vornix {

// Once, right after the application object is made (it sets the C library's
// locale from the environment).
void UseProgramLanguage(QCoreApplication& app);

}  // namespace vornix
