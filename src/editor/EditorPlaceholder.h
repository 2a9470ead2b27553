#pragma once

// Where the guide editor will be: shows the guide's title and its step
// titles, says that editing is not there yet, and offers to close.

#include <QWidget>

#include <functional>
#include <string>
#include <vector>

namespace quorva {

class EditorPlaceholder : public QWidget {
    Q_OBJECT
public:
    EditorPlaceholder(const std::string& title, const std::vector<std::string>& stepTitles,
                      std::function<void()> close, QWidget* parent = nullptr);
};

} // namespace quorva
