#pragma once
// Hands status bar texts from worker threads to the GUI thread. The texts are
// dropped once the receiving object is gone.
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include "scheduler/ActionRunner.h"

namespace vornix {

class QueuedStatusSink final : public StatusSink {
public:
    // `show` runs on the thread of `context` (the main window), part and text as given.
    QueuedStatusSink(QObject* context, std::function<void(int part, const QString& text)> show);
    void SetStatusPart(int part, const std::string& text) override;

private:
    QPointer<QObject> context_;
    std::function<void(int, const QString&)> show_;
};

}  // namespace vornix
