/*
 * Bridges reminders to desktop notifications across threads. A worker calling AskReminder queues a
 * Pending record, posts Send to the object's thread and blocks on that record until Resolve or
 * Shutdown marks it done. Send asks for the server's capabilities and then sends Notify; the
 * returned id maps to the record in shown_, from which the action, close and owner-change handlers
 * take it to answer it. Any failure resolves with fallback set, so the worker shows the ordinary
 * box itself. waiting_ is guarded by mutex_, while shown_ and the owner fields stay on the GUI
 * thread.
 */
#include "platform/qt/DesktopNotifications.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QThread>
#include <QVariantMap>

#include <algorithm>

#include "platform/Version.h"

namespace vornix {

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
const QString kSnoozeKey = QStringLiteral("snooze");
const QString kDoneKey = QStringLiteral("done");
const QString kDefaultKey = QStringLiteral("default");

// A server that never answers must not keep a reminder from being shown.
constexpr int kCallTimeoutMs = 5000;

}  // namespace

// One reminder's state, shared by the blocked worker and the GUI-thread callbacks; done, fallback
// and minutes are written under its mutex and read by the worker once answered fires.
struct DesktopNotifications::Pending {
    ReminderRequest request;
    std::mutex mutex;
    std::condition_variable answered;
    bool done = false;
    bool fallback = false;
    int minutes = 0;
    uint id = 0;
    QString server;  // the unique name of the server that showed it
};

// & is replaced first so the entities added for < and > are not escaped again; e.g. "a<b&c"
// becomes "a&lt;b&amp;c".
QString NotificationBodyText(const QString& plain, bool markup)
{
    if (!markup)
        return plain;
    QString text = plain;
    text.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    text.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    text.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    return text;
}

DesktopNotifications::DesktopNotifications(MessageBoxes& boxes, QDBusConnection bus, QObject* parent)
    : QObject(parent), boxes_(boxes), bus_(std::move(bus))
{
    // The handlers look ids up in shown_ and ignore any this object did not record.
    bus_.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(OnActionInvoked(uint, QString)));
    bus_.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(OnNotificationClosed(uint, uint)));
    auto* watcher = new QDBusServiceWatcher(kService, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher, &QDBusServiceWatcher::serviceOwnerChanged, this, &DesktopNotifications::OnServerOwnerChanged);
    // Answering at aboutToQuit releases blocked workers before the event loop that would answer
    // them stops.
    if (auto* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, &DesktopNotifications::Shutdown);
}

DesktopNotifications::~DesktopNotifications()
{
    Shutdown();
}

void DesktopNotifications::SetEnabled(bool on)
{
    enabled_ = on;
}

bool DesktopNotifications::Enabled() const
{
    return enabled_;
}

BoxAnswer DesktopNotifications::Ask(const BoxRequest& request)
{
    return boxes_.Ask(request);
}

int DesktopNotifications::AskReminder(const ReminderRequest& request)
{
    // On the GUI thread the wait below would block the very event loop that delivers the answer,
    // so the box is used directly.
    if (!enabled_ || QThread::currentThread() == thread())
        return boxes_.AskReminder(request);

    auto pending = std::make_shared<Pending>();
    pending->request = request;
    {
        std::lock_guard lock(mutex_);
        // After Shutdown nothing would ever resolve the record, so 0 is returned at once instead
        // of waiting forever.
        if (shutDown_)
            return 0;
        waiting_.push_back(pending);
    }
    // Send must run on the object's thread, where shown_ lives and the D-Bus replies arrive.
    QMetaObject::invokeMethod(this, [this, pending] { Send(pending); }, Qt::QueuedConnection);

    bool fallback = false;
    int minutes = 0;
    {
        std::unique_lock lock(pending->mutex);
        pending->answered.wait(lock, [&] { return pending->done; });
        fallback = pending->fallback;
        minutes = pending->minutes;
    }
    // The box is asked for here, on the worker, like any other box.
    if (fallback)
        return boxes_.AskReminder(request);
    return minutes;
}

void DesktopNotifications::Send(std::shared_ptr<Pending> pending)
{
    QDBusMessage caps = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                       QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(caps, kCallTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, pending](QDBusPendingCallWatcher* w) {
        w->deleteLater();
        QDBusPendingReply<QStringList> reply = *w;
        // Without actions the user could neither snooze nor confirm, so such a server is treated
        // like no server and the box is used.
        if (reply.isError() || !reply.value().contains(QStringLiteral("actions"))) {
            Resolve(pending, true, 0);
            return;
        }
        const QStringList capabilities = reply.value();
        const ReminderRequest& r = pending->request;
        // Only the first snooze length gets a button; e.g. snoozeMinutes {10, 30} offers "稍后提醒 10
        // 分钟", while an empty list or a non-positive first value offers no snooze.
        const int snooze = r.snoozeMinutes.empty() ? 0 : r.snoozeMinutes.front();
        QStringList actions;
        if (snooze > 0)
            actions << kSnoozeKey << QStringLiteral("稍后提醒 %1 分钟").arg(snooze);
        // As a button too: many servers show no default action.
        actions << kDoneKey << QStringLiteral("知道了") << kDefaultKey << QStringLiteral("知道了");
        QVariantMap hints;
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(2)));
        hints.insert(QStringLiteral("desktop-entry"), QString::fromUtf8(kAppId));
        // resident keeps the notification after an action is invoked, which is why OnActionInvoked
        // closes it itself.
        if (capabilities.contains(QStringLiteral("persistence")))
            hints.insert(QStringLiteral("resident"), true);
        QString summary = QString::fromStdString(r.box.text);
        summary.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QString body = QString::fromStdString(r.notes);
        body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QDBusMessage notify =
            QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
        // Arguments in order: app name, replaces id 0 (a new notification), icon, summary, body,
        // actions, hints, and timeout -1 for the server's default.
        notify << QStringLiteral("Vornix时间") << uint(0) << QString::fromUtf8(kAppId) << summary
               << NotificationBodyText(body, capabilities.contains(QStringLiteral("body-markup")))
               << actions << hints << int(-1);
        auto* sent = new QDBusPendingCallWatcher(bus_.asyncCall(notify, kCallTimeoutMs), this);
        connect(sent, &QDBusPendingCallWatcher::finished, this, [this, pending](QDBusPendingCallWatcher* s) {
            s->deleteLater();
            QDBusPendingReply<uint> id = *s;
            if (id.isError()) {
                Resolve(pending, true, 0);
                return;
            }
            const QString server = s->reply().service();
            {
                std::lock_guard lock(pending->mutex);
                // Shutdown may have answered the record while Notify was in flight; it must then
                // stay out of shown_.
                if (pending->done)
                    return;  // shut down meanwhile
                pending->id = id.value();
                pending->server = server;
            }
            // Shown by a server that has gone meanwhile: its number means nothing.
            if (ownerKnown_ && !server.isEmpty() && server != owner_) {
                Send(pending);
                return;
            }
            shown_[id.value()] = pending;
        });
    });
}

// Removing the entry before answering means a later signal for the same id, such as a close after
// an action, finds nothing.
std::shared_ptr<DesktopNotifications::Pending> DesktopNotifications::Take(uint id)
{
    auto it = shown_.find(id);
    if (it == shown_.end())
        return nullptr;
    auto pending = it->second;
    shown_.erase(it);
    return pending;
}

void DesktopNotifications::OnActionInvoked(uint id, const QString& key)
{
    auto pending = Take(id);
    if (!pending)
        return;
    const auto& minutes = pending->request.snoozeMinutes;
    // The snooze key yields the first snooze length; every other key, done and default among them,
    // yields 0.
    const int chosen = key == kSnoozeKey && !minutes.empty() ? minutes.front() : 0;
    // A resident notification stays after its action: it is answered now.
    bus_.asyncCall(QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                  QStringLiteral("CloseNotification"))
                   << id);
    Resolve(pending, false, chosen);
}

void DesktopNotifications::OnNotificationClosed(uint id, uint /*reason*/)
{
    // Expired, dismissed or closed: shown, so done, as a box closed by the user.
    if (auto pending = Take(id))
        Resolve(pending, false, 0);
}

void DesktopNotifications::OnServerOwnerChanged(const QString& /*service*/, const QString& /*oldOwner*/,
                                                const QString& newOwner)
{
    owner_ = newOwner;
    ownerKnown_ = true;
    // The old server's numbers mean nothing now (the new one hands them out
    // again, to other programs too): what it showed is shown again, by the
    // new server or, without one, as the box.
    std::vector<std::shared_ptr<Pending>> again;
    // Each record not shown by the new owner is moved out and sent again, reaching the new server
    // or, if its calls fail, the box.
    for (auto it = shown_.begin(); it != shown_.end();) {
        if (it->second->server != newOwner) {
            again.push_back(it->second);
            it = shown_.erase(it);
        } else {
            ++it;
        }
    }
    for (const auto& pending : again)
        Send(pending);
}

void DesktopNotifications::Resolve(const std::shared_ptr<Pending>& pending, bool fallback, int minutes)
{
    {
        std::lock_guard lock(mutex_);
        waiting_.erase(std::remove(waiting_.begin(), waiting_.end(), pending), waiting_.end());
    }
    std::lock_guard lock(pending->mutex);
    // Only the first answer counts; a later Resolve for the same record, e.g. after Shutdown, is
    // ignored.
    if (pending->done)
        return;
    pending->done = true;
    pending->fallback = fallback;
    pending->minutes = minutes;
    pending->answered.notify_all();
}

std::size_t DesktopNotifications::Waiting() const
{
    std::lock_guard lock(mutex_);
    return waiting_.size();
}

void DesktopNotifications::Shutdown()
{
    std::vector<std::shared_ptr<Pending>> all;
    {
        std::lock_guard lock(mutex_);
        shutDown_ = true;
        // Swapping under the lock empties waiting_, and shutDown_ keeps AskReminder from adding
        // more.
        all.swap(waiting_);
    }
    for (auto& [id, p] : shown_)
        all.push_back(p);
    shown_.clear();
    for (const auto& p : all) {
        std::lock_guard lock(p->mutex);
        // Done without fallback, so the worker returns 0, as for a dismissed reminder.
        if (!p->done) {
            p->done = true;
            p->answered.notify_all();
        }
    }
}

}  // namespace vornix
