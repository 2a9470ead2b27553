#pragma once

// The editor route's content for one recording: a progress view while its
// guide is generated, the editor once its guide is open, otherwise an
// invitation to generate one.

#include "editor/EditorHost.h"
#include "model/SessionStore.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace quorva {

class GuideDocument;
class GuideEditorBody;

class GuideEditorView : public QWidget {
    Q_OBJECT

public:
    enum class State { generating, open, noGuide };

    // `document` is the open document when it belongs to this recording.
    GuideEditorView(EditorHost host, SessionSummary session, GuideDocument* document, QWidget* parent = nullptr);

    static State stateFor(const std::optional<Uuid>& generating, const Uuid& session, bool documentOpen);
    State state() const { return state_; }
    GuideEditorBody* body() const { return body_; }
    // Follows the application's generation progress and capture status.
    void refresh();

private:
    void build();

    EditorHost host_;
    SessionSummary session_;
    QPointer<GuideDocument> document_;
    State state_ = State::noGuide;
    QWidget* content_ = nullptr;
    GuideEditorBody* body_ = nullptr;
    QProgressBar* progress_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* generate_ = nullptr;
};

} // namespace quorva
