#include "editor/EditorPlaceholder.h"

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorva {

EditorPlaceholder::EditorPlaceholder(const std::string& title, const std::vector<std::string>& stepTitles,
                                     std::function<void()> close, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    auto* heading = new QLabel(QString::fromStdString(title.empty() ? std::string("Untitled guide") : title), this);
    QFont font = heading->font();
    font.setPointSize(font.pointSize() + 4);
    font.setBold(true);
    heading->setFont(font);
    layout->addWidget(heading);
    auto* note = new QLabel("Editing steps isn't available in this version of Quorva yet.", this);
    layout->addWidget(note);
    auto* list = new QListWidget(this);
    int number = 0;
    for (const auto& step : stepTitles)
        list->addItem(QString("%1. %2").arg(++number).arg(QString::fromStdString(step)));
    if (stepTitles.empty())
        list->addItem("This guide has no steps.");
    layout->addWidget(list, 1);
    auto* back = new QPushButton("Back to the library", this);
    connect(back, &QPushButton::clicked, this, [close] {
        if (close)
            close();
    });
    layout->addWidget(back);
}

} // namespace quorva
