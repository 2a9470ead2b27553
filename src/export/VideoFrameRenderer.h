#pragma once

// Draws one output picture of a motion export for a moment of the
// recording: the recorded picture fitted into the output (aspect kept,
// letterboxed on black), the hidden areas covered, the step marks faded in
// and out around each step, the user's drawings and the pointer.
// Not for concurrent use: one renderer per pass and thread.

#include "document/RenderGeometry.h"
#include "export/VideoPlan.h"
#include "generation/ShownAlike.h"

#include <QColor>
#include <QImage>

#include <optional>
#include <vector>

class QPainter;

namespace quorva {

class VideoFrameRenderer {
public:
    explicit VideoFrameRenderer(VideoPlan plan);

    const VideoPlan& plan() const { return plan_; }
    double unit() const { return unit_; }

    // Draws the moment `t` (recording time) over the whole plan-sized
    // painter area (top-left origin).
    void draw(QPainter& painter, double t);
    // The same into a new picture of the plan's size.
    QImage render(double t);

    // Position in the plan's frame list of the picture shown at `t`.
    std::size_t frameIndex(double t) const;
    std::optional<NormalizedPoint> pointerPosition(double t) const;
    // Where a picture of this size lands in the output: fitted, centred.
    QRectF fittedRect(QSizeF picture) const;
    // Whether any recorded picture could be read so far.
    bool hasPicture() const { return cachedImage_.has_value(); }
    // The number of recorded pictures read so far.
    int pictureLoads() const { return loads_; }

    static void drawPointer(QPainter& painter, QPointF tip, double unit);

private:
    // Maps normalized positions onto the picture now on screen.
    ScreenshotRenderer::Mapper mapper() const;
    // A recorded picture decoded at the size it is fitted to, with where it lands.
    std::optional<std::pair<QImage, QRectF>> loadFitted(const std::filesystem::path& url);
    // What each hidden area of a step with a recorded picture hides there.
    void readHiddenContent();
    // The hidden areas of other steps whose content the picture now on screen still shows.
    void findCarriedHides();

    VideoPlan plan_;
    // Per numbered step, worked out once: positions in the frame list of
    // its picture, of its span's first frame and of the frame after it.
    std::vector<std::size_t> stepPosition_;
    std::vector<std::size_t> stepFirst_;
    std::vector<std::optional<std::size_t>> stepEnd_;
    std::vector<std::size_t> stepDrawingsFrom_;
    double unit_;
    QColor accent_;
    std::int64_t cachedIndex_ = -1;
    std::optional<QImage> cachedImage_; // fitted size, no letterbox
    QRectF cachedRect_;
    int loads_ = 0;
    // A hidden area is kept over every frame that still shows, under it,
    // what it hides on its step's picture, not only around its own step.
    struct HiddenContent {
        std::size_t step = 0;
        UserAnnotation drawing;
        ShownContent content; // on the step's picture, at the fitted size
    };
    bool hiddenContentRead_ = false;
    std::vector<HiddenContent> hiddenContent_;
    std::vector<std::vector<UserAnnotation>> carried_; // by numbered step, for the picture on screen
};

} // namespace quorva
