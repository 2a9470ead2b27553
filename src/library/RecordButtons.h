#pragma once

// The library's two record buttons: the wide one of the sidebar and the
// toolbar one shown while the sidebar is hidden. Both toggle recording.

#include "library/RecordButtonModel.h"

#include <QAbstractButton>

namespace quorva {

class LibraryHost;

class RecordButtonBase : public QAbstractButton {
    Q_OBJECT
public:
    RecordButtonBase(LibraryHost& host, bool sidebar, QWidget* parent = nullptr);
    // Reads the state again from the host.
    void refresh();
    const RecordButtonState& state() const { return state_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LibraryHost& host_;
    bool sidebar_;
    RecordButtonState state_;
};

} // namespace quorva
