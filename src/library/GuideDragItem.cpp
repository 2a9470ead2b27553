#include "library/GuideDragItem.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMimeData>

namespace quorva {

QByteArray encodeGuideDrag(const std::vector<Uuid>& ids)
{
    const auto item = [](const Uuid& id) { return QJsonObject{{"id", QString::fromStdString(id.toString())}}; };
    if (ids.size() == 1)
        return QJsonDocument(item(ids.front())).toJson(QJsonDocument::Compact);
    QJsonArray items;
    for (const auto& id : ids)
        items.append(item(id));
    return QJsonDocument(items).toJson(QJsonDocument::Compact);
}

std::vector<Uuid> decodeGuideDrag(const QMimeData& data, const std::set<Uuid>& library)
{
    if (!data.hasFormat(kGuideDragType))
        return {};
    const QByteArray bytes = data.data(kGuideDragType);
    if (bytes.size() > 1 << 20)
        return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError)
        return {};
    QJsonArray items;
    if (document.isObject())
        items.append(document.object());
    else if (document.isArray())
        items = document.array();
    std::vector<Uuid> ids;
    for (const auto& value : items) {
        const auto object = value.toObject();
        if (object.size() != 1 || !object.value("id").isString())
            continue;
        const auto id = Uuid::fromString(object.value("id").toString().toStdString());
        if (id && library.count(*id) && std::find(ids.begin(), ids.end(), *id) == ids.end())
            ids.push_back(*id);
    }
    return ids;
}

} // namespace quorva
