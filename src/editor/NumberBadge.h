#pragma once

// The round step-number badge: the number in bold white on the sky colour,
// with a thin white ring inside the edge.

#include <QWidget>

namespace quorva {

class NumberBadge : public QWidget {
    Q_OBJECT

public:
    NumberBadge(int number, int size, QWidget* parent = nullptr);
    int number() const { return number_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int number_;
};

} // namespace quorva
