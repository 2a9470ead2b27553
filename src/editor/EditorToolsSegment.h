#pragma once

// The toolbar's drawing tools: one button per tool and the colour of new
// drawings. Reads and writes the editor's AnnotationToolState only.

#include "annotations/AnnotationTools.h"

#include <QWidget>

#include <vector>

class QToolButton;

namespace quorva {

class EditorToolsSegment : public QWidget {
    Q_OBJECT

public:
    struct Item {
        AnnotationTool tool;
        const char* glyph;
        const char* label;
    };
    static const std::vector<Item>& items();
    // The item shown as chosen: the first whose tool is the active one, else "Select".
    static std::size_t chosenIndex(const AnnotationTool& tool);
    // Choosing item i: the tool, and for shapes the shape too.
    static void choose(AnnotationToolState& tools, std::size_t index);

    explicit EditorToolsSegment(AnnotationToolState* tools, QWidget* parent = nullptr);

private:
    void refresh();

    AnnotationToolState* tools_;
    std::vector<QToolButton*> buttons_;
    QToolButton* colorButton_;
};

} // namespace quorva
