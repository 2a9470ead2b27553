#pragma once

// The drag payload of guide rows: the recordings' identifiers as JSON
// ({"id": "…"} for one guide, a list of such objects for several), under the
// application's own private drag type only.

#include "model/Uuid.h"

#include <QByteArray>

#include <set>
#include <vector>

class QMimeData;

namespace quorva {

inline constexpr const char* kGuideDragType = "application/x-quorva-guide+json";

QByteArray encodeGuideDrag(const std::vector<Uuid>& ids);
// The dragged identifiers that name guides in `library`, in the dragged
// order; empty when the data is not ours, not readable, or names no guide.
std::vector<Uuid> decodeGuideDrag(const QMimeData& data, const std::set<Uuid>& library);

} // namespace quorva
