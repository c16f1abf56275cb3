/*
 * Maps each core log area to its own Qt logging category and installs a sink that writes every
 * core message as a warning in that category.
 */
#include "app/QtLogRoute.h"

#include <QLoggingCategory>
#include <QString>

#include "platform/Log.h"

namespace vornix {

namespace {

Q_LOGGING_CATEGORY(lcDatabase, "vornix.database")
Q_LOGGING_CATEGORY(lcSound, "vornix.sound")
Q_LOGGING_CATEGORY(lcOpen, "vornix.open")
Q_LOGGING_CATEGORY(lcUpdate, "vornix.update")
Q_LOGGING_CATEGORY(lcPower, "vornix.power")
Q_LOGGING_CATEGORY(lcInstance, "vornix.instance")
Q_LOGGING_CATEGORY(lcScheduler, "vornix.scheduler")
Q_LOGGING_CATEGORY(lcSync, "vornix.sync")

const QLoggingCategory& CategoryOf(LogArea area)
{
    switch (area) {
    case LogArea::Database: return lcDatabase();
    case LogArea::Sound: return lcSound();
    case LogArea::Open: return lcOpen();
    case LogArea::Update: return lcUpdate();
    case LogArea::Power: return lcPower();
    case LogArea::Instance: return lcInstance();
    case LogArea::Scheduler: return lcScheduler();
    case LogArea::Sync: return lcSync();
    }
    // Reached only for a value outside the switch's cases; such a value falls back to the instance
    // category.
    return lcInstance();
}

}  // namespace

void RouteLogIntoQt()
{
    SetLogSink([](LogArea area, std::string_view message) {
        // noquote keeps the text bare, and the explicit length lets a string_view that is not
        // null-terminated convert correctly.
        qCWarning(CategoryOf(area)).noquote()
            << QString::fromUtf8(message.data(), static_cast<qsizetype>(message.size()));
    });
}

}  // namespace vornix
