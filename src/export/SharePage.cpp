#include "export/SharePage.h"

#include "document/GuideDocument.h"
#include "document/PageWriters.h"
#include "model/UnicodeText.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageWriter>
#include <QPainter>

#include <cstdint>
#include <limits>
#include <stdexcept>

namespace quorva {

namespace {

const char* const kStyleRules[] = {
    ":root{--bg:#f6f6f4;--surface:#fff;--text:#1d1d1f;--muted:#6e6e73;--border:#e3e3e0;--accent:#ff5c29;--accent-"
    "text:#c2410c;color-scheme:light dark}",
    "@media (prefers-color-scheme:dark){:root{--bg:#161617;--surface:#1f1f21;--text:#f2f2f2;--muted:#a1a1a6;--"
    "border:#333336;--accent-text:#ff8a5c}}",
    "*{box-sizing:border-box}",
    "html{scroll-behavior:smooth;scroll-padding-top:16px}",
    "body{margin:0;background:var(--bg);color:var(--text);font:16px/1.55 -apple-system,BlinkMacSystemFont,\"Segoe "
    "UI\",Roboto,Helvetica,Arial,sans-serif;-webkit-font-smoothing:antialiased}",
    ".layout{max-width:1180px;margin:0 auto;padding:32px 16px 64px;display:grid;grid-template-columns:1fr;gap:32px}",
    "@media (min-width:1000px){.layout{grid-template-columns:240px 1fr;padding:48px 32px "
    "80px}.toc{position:sticky;top:24px;align-self:start;max-height:calc(100vh - 48px);overflow:auto}}",
    "@media (max-width:999px){.toc{display:none}}",
    ".toc-title{margin:0 0 8px;font-size:12px;font-weight:700;letter-spacing:.08em;text-transform:uppercase;color:"
    "var(--muted)}",
    ".toc ol{margin:0;padding:0 0 0 22px;font-size:14px}",
    ".toc li{margin:0 0 6px;color:var(--muted)}",
    ".toc a{color:var(--text);text-decoration:none}",
    ".toc a:hover{color:var(--accent-text)}",
    "main{min-width:0}",
    "header{margin-bottom:28px}",
    ".eyebrow{margin:0 0 6px;font-size:13px;font-weight:700;color:var(--accent-text)}",
    "h1{margin:0;font-size:clamp(26px,4vw,36px);line-height:1.2;letter-spacing:-.01em;text-wrap:balance}",
    ".meta{margin:8px 0 0;color:var(--muted);font-size:14px}",
    ".step{margin:0 0 48px}",
    ".step:last-of-type{margin-bottom:0}",
    ".step-head{display:flex;gap:12px;align-items:flex-start}",
    ".num{flex:none;width:28px;height:28px;border-radius:50%;background:var(--accent);color:#fff;font-weight:700;"
    "font-size:14px;display:grid;place-items:center;margin-top:1px}",
    "h2{margin:0;font-size:19px;line-height:1.4}",
    ".detail{margin:8px 0 0 40px;color:var(--muted)}",
    "figure{margin:16px 0 0}",
    "img{display:block;width:100%;height:auto;border-radius:20px}",
    "footer{margin-top:32px;color:var(--muted);font-size:13px;text-align:center}",
    ".sr{position:absolute;width:1px;height:1px;overflow:hidden;clip:rect(0 0 0 0);white-space:nowrap}",
};

std::string styleSheet()
{
    std::string text;
    bool first = true;
    for (const char* rule : kStyleRules) {
        if (!first)
            text += '\n';
        first = false;
        text += rule;
    }
    return text;
}

std::string base64(const std::string& bytes)
{
    return QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())).toBase64().toStdString();
}

std::string sharePageReplaceAll(std::string text, std::string_view from, std::string_view to)
{
    std::size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        at += to.size();
    }
    return text;
}

// A whole number stored in a page step, which must fit an int: 1e18 is damage, not a width.
int sharePageWholeNumber(const nlohmann::json& value, const char* key)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            if (value.get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<int>::max()))
                return int(value.get<std::uint64_t>());
        } else {
            const std::int64_t number = value.get<std::int64_t>();
            if (number >= std::numeric_limits<int>::min() && number <= std::numeric_limits<int>::max())
                return int(number);
        }
    }
    throw std::runtime_error(std::string("A page step's ") + key + " is out of range.");
}

} // namespace

std::string htmlEscaped(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

std::optional<std::string> jpegData(const QImage& image, double quality)
{
    if (image.isNull())
        return std::nullopt;
    QImage flat(image.size(), QImage::Format_RGB32);
    if (flat.isNull())
        return std::nullopt;
    flat.fill(Qt::white);
    {
        QPainter painter(&flat);
        painter.drawImage(QPoint(0, 0), image);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(std::clamp(int(quality * 100 + 0.5), 0, 100));
    if (!writer.write(flat))
        return std::nullopt;
    return bytes.toStdString();
}

nlohmann::json SharePage::Step::toJson() const
{
    nlohmann::json json = {{"number", number}, {"title", title}, {"detail", detail}};
    if (pixelWidth)
        json["pixelWidth"] = *pixelWidth;
    if (pixelHeight)
        json["pixelHeight"] = *pixelHeight;
    return json;
}

SharePage::Step SharePage::Step::fromJson(const nlohmann::json& json)
{
    if (!json.is_object() || !json.contains("number") || !json["number"].is_number_integer() ||
        !json.contains("title") || !json["title"].is_string() || !json.contains("detail") ||
        !json["detail"].is_string())
        throw std::runtime_error("A page step needs a number, a title and a detail.");
    Step step;
    step.number = sharePageWholeNumber(json["number"], "number");
    step.title = json["title"].get<std::string>();
    step.detail = json["detail"].get<std::string>();
    for (const char* key : {"pixelWidth", "pixelHeight"}) {
        if (!json.contains(key))
            continue;
        if (!json[key].is_number_integer())
            throw std::runtime_error(std::string("A page step's ") + key + " must be a whole number.");
        (std::string(key) == "pixelWidth" ? step.pixelWidth : step.pixelHeight) = sharePageWholeNumber(json[key], key);
    }
    return step;
}

SharePage SharePage::make(GuideDocument& document, const UserDefaults& defaults)
{
    SharePage page;
    const auto rendered = renderStepImages(document, 1600, false, true, true, defaults);
    int number = 0;
    for (const RenderedStep& entry : rendered) {
        Step step;
        step.number = ++number;
        step.title = entry.step.title;
        step.detail = entry.step.detail;
        if (entry.image) {
            step.jpeg = jpegData(*entry.image, 0.8);
            step.pixelWidth = entry.image->width();
            step.pixelHeight = entry.image->height();
        }
        page.steps.push_back(std::move(step));
    }
    page.title = document.guide().title;
    page.updatedAt = now();
    return page;
}

std::string SharePage::html() const
{
    return html(longDateText(updatedAt));
}

std::string SharePage::html(const std::string& dateText) const
{
    const std::string T = htmlEscaped(title.empty() ? std::string("Untitled guide") : title);
    const std::string W = steps.size() == 1 ? "step" : "steps";
    const std::string N = std::to_string(steps.size());
    std::string contents;
    std::string sections;
    for (const Step& step : steps) {
        const std::string n = std::to_string(step.number);
        const std::string S = htmlEscaped(step.title.empty() ? "Step " + n : step.title);
        contents += "<li><a href=\"#step-" + n + "\">" + S + "</a></li>\n";
        sections += "<section class=\"step\" id=\"step-" + n + "\">\n";
        sections += "<div class=\"step-head\"><span class=\"num\" aria-hidden=\"true\">" + n + "</span>";
        sections += "<h2><span class=\"sr\">Step " + n + ": </span>" + S + "</h2></div>\n";
        const std::string detail = text::trimmed(step.detail);
        if (!detail.empty())
            sections += "<p class=\"detail\">" + sharePageReplaceAll(htmlEscaped(detail), "\n", "<br>") + "</p>\n";
        if (step.jpeg) {
            std::string Z;
            if (step.pixelWidth && step.pixelHeight)
                Z = " width=\"" + std::to_string(*step.pixelWidth) + "\" height=\"" +
                    std::to_string(*step.pixelHeight) + "\"";
            sections += "<figure><img src=\"data:image/jpeg;base64," + base64(*step.jpeg) + "\"" + Z +
                        " alt=\"Screenshot for step " + n + ": " + S + "\" loading=\"lazy\" decoding=\"async\"></figure>\n";
        }
        sections += "</section>\n";
    }
    std::string page;
    page += "<!doctype html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n<meta name=\"viewport\" "
            "content=\"width=device-width, initial-scale=1\">\n<meta name=\"generator\" content=\"Quorva\">\n<title>";
    page += T;
    page += "</title>\n<style>";
    page += styleSheet();
    page += "</style>\n</head>\n<body>\n<div class=\"layout\">\n<nav class=\"toc\" aria-label=\"Steps\">\n<p "
            "class=\"toc-title\">";
    page += N + " " + W;
    page += "</p>\n<ol>\n";
    page += contents;
    page += "</ol>\n</nav>\n<main>\n<header>\n<p class=\"eyebrow\">How-to guide</p>\n<h1>";
    page += T;
    page += "</h1>\n<p class=\"meta\">";
    page += N + " " + W + " \u00B7 Updated " + htmlEscaped(dateText);
    page += "</p>\n</header>\n";
    page += sections;
    page += "<footer>Made with Quorva</footer>\n</main>\n</div>\n</body>\n</html>\n";
    return page;
}

} // namespace quorva
