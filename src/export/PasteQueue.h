#pragma once

// The step-by-step paste is not part of this version yet. The queue keeps
// the state the application reads (phase, the shortcut text, the arm hook)
// and refuses to prepare.

#include "model/ClipSet.h"

#include <QObject>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace quorva {

class GuideDocument;

class PasteUnavailableError : public std::runtime_error {
public:
    PasteUnavailableError()
        : std::runtime_error("Pasting a guide step by step isn't available in this version of Quorva yet.")
    {
    }
};

class PasteQueue : public QObject {
    Q_OBJECT
public:
    enum class Phase { pasting, stopped, idle, preparing, ready, finished };

    explicit PasteQueue(QObject* parent = nullptr) : QObject(parent) {}

    Phase phase() const { return phase_; }
    const std::string& shortcutText() const { return shortcutText_; }
    void setShortcutText(const std::string& text);
    std::function<void(bool)> onArmChange = [](bool) {};

    // Throws PasteUnavailableError; the queue never arms.
    void prepare(GuideDocument& document);
    // Nothing is ever prepared, so there is nothing to paste.
    void startPasting() {}

signals:
    void shortcutTextChanged();

private:
    Phase phase_ = Phase::idle;
    std::string shortcutText_;
};

// The guide as text pieces (no pictures): the title as a heading, then one
// numbered paragraph per step.
ClipSet textClipSet(const GuideDocument& document);

} // namespace quorva
