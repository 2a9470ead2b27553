#include "app/NetworkWork.h"

#include "app/AppRuntime.h"

#include <QThreadPool>

namespace quorva {

QThreadPool& networkThreadPool()
{
    // Never destroyed: a sign-in still waiting when the application ends is
    // not waited for (the global pool would be).
    static QThreadPool* const pool = [] {
        auto* made = new QThreadPool;
        made->setObjectName("network");
        made->setMaxThreadCount(4);
        return made;
    }();
    return *pool;
}

void runNetworkWork(AppRuntime& runtime, std::function<void()> work)
{
    if (dynamic_cast<QtAppRuntime*>(&runtime))
        networkThreadPool().start(std::move(work));
    else
        runtime.background(std::move(work));
}

} // namespace quorva
