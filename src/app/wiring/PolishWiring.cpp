#include "app/wiring/LinuxServices.h"

#include "ondevice/OnDeviceLanguageModelEngine.h"
#include "polish/PolishTask.h"

namespace quorva {

namespace {

class TaskPolishService final : public PolishService {
public:
    void start(StepPolisher::Request request, std::filesystem::path modelFolder,
               std::function<void(const StepPolisher::Event&)> onEvent,
               std::function<void(std::optional<std::string>)> onFinished) override
    {
        auto* task = new PolishTask(engine_);
        QObject::connect(task, &PolishTask::eventReady, task,
                         [onEvent](const StepPolisher::Event& event) { onEvent(event); });
        QObject::connect(task, &PolishTask::finished, task,
                         [task, onFinished](PolishTask::Result result, const QString& error) {
                             task->deleteLater();
                             if (result == PolishTask::Result::completed)
                                 onFinished(std::nullopt);
                             else
                                 onFinished(error.isEmpty() ? std::string("Polishing was cancelled.")
                                                            : error.toStdString());
                         });
        if (!task->start(std::move(request), std::move(modelFolder))) {
            task->deleteLater();
            onFinished(std::string("A polishing run is already going."));
        }
    }

private:
    // The polisher's engine over the shared on-device language engine.
    std::shared_ptr<LanguageModelEngine> engine_ = std::make_shared<OnDeviceLanguageModelEngine>();
};

} // namespace

std::unique_ptr<PolishService> makePolishService()
{
    return std::make_unique<TaskPolishService>();
}

} // namespace quorva
