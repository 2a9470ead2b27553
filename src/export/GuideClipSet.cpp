#include "export/GuideClipSet.h"

#include "document/GuideDocument.h"
#include "document/PageWriters.h"
#include "model/MarkdownText.h"

#include <QBuffer>

#include <cstdio>

namespace quorva {
namespace {

constexpr int kMaxPictureWidth = 1400;
constexpr qsizetype kMaxPngBytes = 8'000'000;

std::optional<std::string> encode(const QImage& picture, const char* format, int quality)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, format, quality) || bytes.isEmpty())
        return std::nullopt;
    return bytes.toStdString();
}

} // namespace

std::optional<std::string> clipPictureData(const QImage& picture)
{
    if (picture.isNull())
        return std::nullopt;
    if (auto png = encode(picture, "PNG", -1); png && qsizetype(png->size()) <= kMaxPngBytes)
        return png;
    return encode(picture, "JPEG", 85);
}

ClipSet guideClipSet(GuideDocument& document, bool includeImages, const UserDefaults& defaults)
{
    const Guide& guide = document.guide();
    ClipSet set;
    set.guideTitle = guide.title;
    set.stepCount = std::int64_t(guide.steps.size());
    // The user's texts are escaped: the Markdown shows them as written.
    set.pieces.push_back(ClipPiece::text("# " + markdown::inlineText(guide.title, true) + "\n\n" +
                                         stepCountText(guide.steps.size()) + " · " + longDateText(guide.updatedAt) +
                                         "\n\n"));

    std::vector<RenderedStep> entries;
    if (includeImages) {
        entries = renderStepImages(document, kMaxPictureWidth, false, false, true, defaults);
    } else {
        for (const Step& step : guide.steps)
            entries.push_back(RenderedStep{step, std::nullopt});
    }

    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Step& step = entries[i].step;
        const std::size_t number = i + 1;
        std::string text = (i ? "\n\n" : "") + std::string("## Step ") + std::to_string(number) + " — " +
                           markdown::inlineText(step.title, true) + "\n\n";
        if (const std::string detail = markdown::blockText(step.detail); !detail.empty())
            text += detail + "\n\n";
        set.pieces.push_back(ClipPiece::text(std::move(text)));
        if (!entries[i].image)
            continue;
        if (auto bytes = clipPictureData(*entries[i].image)) {
            char name[32];
            std::snprintf(name, sizeof name, "step-%02zu.png", number);
            set.pieces.push_back(ClipPiece::image(std::move(*bytes), name));
        }
    }
    return set;
}

} // namespace quorva
