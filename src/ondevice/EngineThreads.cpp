#include "ondevice/EngineThreads.h"

#include <QThread>

#include <algorithm>

namespace quorva {

int engineThreadCount()
{
    // Qt counts the CPUs of the calling thread's affinity mask.
    return std::clamp(QThread::idealThreadCount(), 1, 8);
}

} // namespace quorva
