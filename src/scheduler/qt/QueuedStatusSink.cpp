#include "scheduler/qt/QueuedStatusSink.h"

#include <QMetaObject>

namespace vornix {

QueuedStatusSink::QueuedStatusSink(QObject* context, std::function<void(int, const QString&)> show)
    : context_(context), show_(std::move(show))
{
}

void QueuedStatusSink::SetStatusPart(int part, const std::string& text)
{
    QObject* context = context_.data();
    if (!context)
        return;
    const QString converted = QString::fromStdString(text);
    // Queued even on the GUI thread, so texts keep the order they were sent in.
    QMetaObject::invokeMethod(
        context, [show = show_, part, converted] { show(part, converted); }, Qt::QueuedConnection);
}

}  // namespace vornix
