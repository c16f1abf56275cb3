/*
 * Asks Qt which platform plugin runs the application and derives window placement from it.
 */
#include "platform/qt/DisplayPlatform.h"

#include <QGuiApplication>

namespace vornix {

bool IsWaylandPlatform()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool PlacementHonoured()
{
    return !IsWaylandPlatform();
}

}  // namespace vornix
