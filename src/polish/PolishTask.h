#pragma once

// Runs one polishing run off the interface thread. The run itself executes
// on a QThreadPool worker; each event comes back to the thread this object
// lives on (the interface thread) through a queued call, where eventReady is
// emitted. The run waits until every slot connected to eventReady has
// returned before it goes on, so receivers see one event at a time, in
// order, and may apply it directly. finished is emitted last.

#include "polish/LanguageModelEngine.h"
#include "polish/StepPolisher.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <memory>

namespace quorva {

class PolishTask : public QObject {
    Q_OBJECT
public:
    enum class Result { completed, failed, cancelled };
    Q_ENUM(Result)

    explicit PolishTask(std::shared_ptr<LanguageModelEngine> engine, QThreadPool* pool = nullptr,
                        QObject* parent = nullptr);
    // Cancels a running run without waiting for it: the worker ends on its
    // own and its remaining events are dropped.
    ~PolishTask() override;

    // Starts the run. Returns false (and does nothing) while a run is going.
    // A request without jobs finishes at once as completed, with no event.
    bool start(StepPolisher::Request request, std::filesystem::path modelFolder);

    // Asks the run to stop before its next chunk; events not yet applied are
    // dropped and finished(cancelled) follows once the worker has ended.
    void cancel();

    bool isRunning() const { return running_; }

signals:
    void eventReady(const quorva::StepPolisher::Event& event);
    // `error` is the failure's description for failed runs, else empty; the
    // caller logs it ("Polishing failed: ...") and keeps the drafted texts of
    // steps that got no event.
    void finished(quorva::PolishTask::Result result, const QString& error);

private:
    struct Shared;

    std::shared_ptr<LanguageModelEngine> engine_;
    QThreadPool* pool_;
    std::shared_ptr<Shared> shared_;
    bool running_ = false;
};

} // namespace quorva

Q_DECLARE_METATYPE(quorva::StepPolisher::Event)
