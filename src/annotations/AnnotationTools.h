#pragma once

#include "model/UserAnnotation.h"

#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace quorva {

// The active drawing tool.
struct AnnotationTool {
    enum class Case { shape, select, freehand, text };

    Case kind = Case::select;
    UserAnnotation::Kind shape = UserAnnotation::Kind::box; // meaningful for `shape` only

    static AnnotationTool shapeTool(UserAnnotation::Kind kind) { return {Case::shape, kind}; }
    static AnnotationTool select() { return {Case::select, UserAnnotation::Kind::box}; }
    static AnnotationTool freehand() { return {Case::freehand, UserAnnotation::Kind::box}; }
    static AnnotationTool text() { return {Case::text, UserAnnotation::Kind::box}; }

    // Same case, and for shapes the same kind.
    friend bool operator==(const AnnotationTool& a, const AnnotationTool& b)
    {
        return a.kind == b.kind && (a.kind != Case::shape || a.shape == b.shape);
    }
};

// The selected drawing: its step and its own id, always together.
struct AnnotationSelection {
    Uuid step;
    Uuid annotation;
    friend bool operator==(const AnnotationSelection&, const AnnotationSelection&) = default;
};

// The drawing tools of one editor screen: the active tool, the style new
// drawings take and the selected drawing. Never saved; every editor screen
// starts from the defaults. Main thread only. Each field notifies only when
// a write changes it (a number that is not a number always counts as a
// change), except the selection, which notifies on every write.
class AnnotationToolState : public QObject {
    Q_OBJECT

public:
    explicit AnnotationToolState(QObject* parent = nullptr);

    const AnnotationTool& tool() const { return tool_; }
    void setTool(AnnotationTool tool);
    UserAnnotation::Kind shape() const { return shape_; }
    void setShape(UserAnnotation::Kind shape);
    AnnotationColor color() const { return color_; }
    void setColor(AnnotationColor color);
    const std::optional<std::string>& hex() const { return hex_; }
    void setHex(std::optional<std::string> hex);
    const std::optional<AnnotationSelection>& selection() const { return selection_; }
    void setSelection(std::optional<AnnotationSelection> selection);
    double lineWidth() const { return lineWidth_; }
    void setLineWidth(double value);
    UserAnnotation::Fill shapeFill() const { return shapeFill_; }
    void setShapeFill(UserAnnotation::Fill fill);
    double textSize() const { return textSize_; }
    void setTextSize(double value);
    bool textPlain() const { return textPlain_; }
    void setTextPlain(bool value);
    double markerSize() const { return markerSize_; }
    void setMarkerSize(double value);

    // A new drawing in the current style; changes nothing here.
    UserAnnotation makeAnnotation(UserAnnotation::Kind kind, std::vector<NormalizedPoint> points) const;

signals:
    void toolChanged();
    void shapeChanged();
    void colorChanged();
    void hexChanged();
    void selectionChanged();
    void lineWidthChanged();
    void shapeFillChanged();
    void textSizeChanged();
    void textPlainChanged();
    void markerSizeChanged();

private:
    AnnotationTool tool_;
    UserAnnotation::Kind shape_ = UserAnnotation::Kind::box;
    AnnotationColor color_ = AnnotationColor::sky;
    std::optional<std::string> hex_;
    std::optional<AnnotationSelection> selection_;
    double lineWidth_ = 3.0;
    UserAnnotation::Fill shapeFill_ = UserAnnotation::Fill::outline;
    double textSize_ = 12.0;
    bool textPlain_ = false;
    double markerSize_ = 15.0;
};

} // namespace quorva
