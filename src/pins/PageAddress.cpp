#include "pins/PageAddress.h"

#include "model/UnicodeText.h"
#include "model/Uuid.h"

#include <QUrl>

#include <regex>
#include <vector>

namespace quorva {

namespace {

std::optional<std::string> hostOf(const QUrl& url)
{
    if (!url.isValid())
        return std::nullopt;
    const QString host = url.host(QUrl::FullyDecoded);
    if (host.isNull() || (host.isEmpty() && url.authority().isEmpty()))
        return std::nullopt;
    std::string lower = text::lowercased(host.toStdString());
    if (lower.empty())
        return std::nullopt;
    if (lower.rfind("www.", 0) == 0)
        lower.erase(0, 4);
    return lower;
}

std::vector<std::string> split(const std::string& text, char separator)
{
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = text.find(separator, start);
        parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos)
            return parts;
        start = at + 1;
    }
}

bool addressIsHexDigit(char32_t c)
{
    return (c >= U'0' && c <= U'9') || (c >= U'a' && c <= U'f') || (c >= U'A' && c <= U'F')
           || (c >= U'\uFF10' && c <= U'\uFF19') || (c >= U'\uFF41' && c <= U'\uFF46')
           || (c >= U'\uFF21' && c <= U'\uFF26');
}

} // namespace

std::optional<std::string> normalizedHost(const std::string& url)
{
    return hostOf(QUrl(QString::fromStdString(url)));
}

std::optional<std::string> normalizedPageURL(const std::string& text)
{
    const QUrl url(QString::fromStdString(text));
    const std::string scheme = url.scheme().toLower().toStdString();
    if (scheme != "http" && scheme != "https")
        return std::nullopt;
    auto host = hostOf(url);
    if (!host)
        return std::nullopt;
    std::string result = *host;
    const int port = url.port();
    if (port >= 0 && !(scheme == "http" && port == 80) && !(scheme == "https" && port == 443))
        result += ":" + std::to_string(port);
    std::string path = url.path(QUrl::FullyDecoded).toStdString();
    while (path.size() >= 2 && path.back() == '/')
        path.pop_back();
    if (path.empty())
        path = "/";
    return result + path;
}

bool isVariablePathSegment(const std::string& segment)
{
    if (segment.empty())
        return false;
    static const std::regex uuidForm("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$");
    if (std::regex_match(segment, uuidForm))
        return true;
    const std::u32string codes = QString::fromStdString(segment).toStdU32String();
    std::size_t numeric = 0;
    bool hex = true;
    for (char32_t c : codes) {
        if (QChar::isNumber(c))
            ++numeric;
        hex = hex && addressIsHexDigit(c);
    }
    const std::size_t length = text::graphemeCount(segment);
    if (numeric == codes.size())
        return true;
    if (length >= 8 && hex && numeric >= 2)
        return true;
    return length >= 16 && numeric >= 3 && segment.find('.') == std::string::npos;
}

std::string similarPagesPattern(const std::string& normalizedURL)
{
    auto parts = split(normalizedURL, '/');
    std::string result;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        if (i)
            result += '/';
        result += (i > 0 && isVariablePathSegment(parts[i])) ? std::string("*") : parts[i];
    }
    return result;
}

std::string siteOfNormalizedURL(const std::string& normalizedURL)
{
    std::string first = normalizedURL;
    for (const auto& part : split(normalizedURL, '/'))
        if (!part.empty()) {
            first = part;
            break;
        }
    for (const auto& part : split(first, ':'))
        if (!part.empty())
            return part;
    return first;
}

} // namespace quorva
