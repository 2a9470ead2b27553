#pragma once

// The details of one raw recording: when it was made, its statistics, every
// saved frame as a small thumbnail and the timeline of clicks and keys. Loads
// off the interface thread; never writes to the folder.

#include "editor/FolderReveal.h"
#include "editor/LoadedRecording.h"
#include "model/SessionStore.h"

#include <QWidget>

#include <filesystem>
#include <memory>

class QStackedLayout;

namespace quorva {

class RecordingInspector : public QWidget {
    Q_OBJECT

public:
    // `sessionsRoot` holds one folder per recording, named by its id.
    RecordingInspector(SessionSummary session, std::filesystem::path sessionsRoot, FolderReveal reveal,
                       QWidget* parent = nullptr);

    bool isLoaded() const { return loaded_ != nullptr; }
    const QString& loadError() const { return loadError_; }

signals:
    void loadFinished();

private:
    void showLoaded();
    void showError();

    SessionSummary session_;
    std::filesystem::path sessionsRoot_;
    FolderReveal reveal_;
    std::shared_ptr<const LoadedRecording> loaded_;
    QString loadError_;
    QStackedLayout* pages_;
};

} // namespace quorva
