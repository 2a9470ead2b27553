#include "editor/EditorToolbarButtons.h"

#include "editor/EditorHost.h"

#include <QToolButton>

namespace quorva {

QToolButton* makeBackToGuidesButton(const EditorHost& host, QWidget* parent)
{
    auto* back = new QToolButton(parent);
    back->setObjectName("backButton");
    back->setText(QString::fromUtf8("\u2039 All Guides"));
    back->setToolTip("Back to all guides");
    back->setAutoRaise(true);
    QObject::connect(back, &QToolButton::clicked, back, [&host] {
        if (host.closeEditor)
            host.closeEditor();
    });
    return back;
}

QToolButton* makeHelpButton(const EditorHost& host, QWidget* parent)
{
    auto* help = new QToolButton(parent);
    help->setObjectName("helpButton");
    help->setText("?");
    help->setToolTip("Help: report an issue");
    help->setAutoRaise(true);
    QObject::connect(help, &QToolButton::clicked, help, [&host] {
        if (host.showHelp)
            host.showHelp();
    });
    return help;
}

} // namespace quorva
