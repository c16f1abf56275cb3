/*
 * Asks the logind mock on the given bus for its inhibitor list and returns one string per entry,
 * so a test can compare the whole list with an expected QStringList at once.
 */
#pragma once
// What the logind mock on a test's private bus holds: its inhibitors, each as
// "what|who|why|mode".
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>

namespace vornix::test {

inline QStringList LogindInhibitors(const QDBusConnection& bus)
{
    const QDBusMessage reply = bus.call(QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
        QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("ListInhibitors")));
    // A failed or empty reply becomes a one-item list beginning with "error: ", so a failing
    // comparison shows the bus's message.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return {QStringLiteral("error: ") + reply.errorMessage()};
    QStringList list;
    const QDBusArgument arg = reply.arguments().at(0).value<QDBusArgument>();
    arg.beginArray();
    while (!arg.atEnd()) {
        QString what, who, why, mode;
        uint uid = 0, pid = 0;
        arg.beginStructure();
        // Each structure holds six fields in this order; uid and pid are read only to move past
        // them and stay out of the joined string.
        arg >> what >> who >> why >> mode >> uid >> pid;
        arg.endStructure();
        list << QStringList{what, who, why, mode}.join('|');
    }
    arg.endArray();
    return list;
}

}  // namespace vornix::test
