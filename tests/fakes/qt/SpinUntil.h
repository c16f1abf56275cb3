#pragma once
// Runs the event loop until done() holds or ms milliseconds have passed.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <functional>

namespace vornix::test {

inline bool SpinUntil(const std::function<bool()>& done, int ms = 10000)
{
    QElapsedTimer waited;
    waited.start();
    while (!done()) {
        if (waited.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

}  // namespace vornix::test
