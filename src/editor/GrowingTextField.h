#pragma once

// A borderless text field that wraps and grows from one line to a few as
// the text needs, as the stage's title and description do. Return ends the
// edit (no line breaks); `edited` reports what the person typed, not texts
// set from the program.

#include <QPlainTextEdit>

namespace quorva {

class GrowingTextField : public QPlainTextEdit {
    Q_OBJECT

public:
    GrowingTextField(int minLines, int maxLines, QWidget* parent = nullptr);

    QString text() const { return toPlainText(); }
    // Replaces the text without reporting it as typed.
    void setText(const QString& text);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

signals:
    void edited(const QString& text);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void fit();
    int heightFor(int lines) const;

    int minLines_;
    int maxLines_;
    bool setting_ = false;
};

} // namespace quorva
