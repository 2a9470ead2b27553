#include "generation/UserAction.h"

#include "model/Hasher.h"

namespace quorva {

namespace {

template <class T, class F>
void combineOptional(Hasher& hasher, const std::optional<T>& value, F&& combine)
{
    hasher.combine(value.has_value());
    if (value)
        combine(*value);
}

void combineText(Hasher& hasher, const std::optional<std::string>& text)
{
    combineOptional(hasher, text, [&](const std::string& t) { hasher.combine(std::string_view(t)); });
}

void combineRect(Hasher& hasher, const std::optional<NormalizedRect>& rect)
{
    combineOptional(hasher, rect, [&](const NormalizedRect& r) { hashInto(hasher, r); });
}

} // namespace

StepKind UserAction::stepKind() const
{
    switch (kind) {
    case Kind::click: return StepKind::click;
    case Kind::doubleClick: return StepKind::doubleClick;
    case Kind::rightClick: return StepKind::rightClick;
    case Kind::drag: return StepKind::drag;
    case Kind::scroll: return StepKind::scroll;
    case Kind::shortcut: return StepKind::shortcut;
    case Kind::typing: return StepKind::typing;
    case Kind::key: return StepKind::key;
    case Kind::select: return StepKind::select;
    case Kind::point: return StepKind::point;
    }
    return StepKind::click;
}

bool UserAction::isPointerAction() const
{
    return kind == Kind::click || kind == Kind::doubleClick || kind == Kind::rightClick || kind == Kind::drag;
}

void hashInto(Hasher& hasher, const UIElementInfo& e)
{
    for (const auto* text : {&e.role, &e.subrole, &e.title, &e.elementDescription, &e.placeholder, &e.help})
        combineText(hasher, *text);
    if (e.value) // (elements without one hash as they always did)
        combineText(hasher, e.value);
    combineRect(hasher, e.frame);
    combineText(hasher, e.windowTitle);
    combineRect(hasher, e.windowFrame);
    for (const auto* text : {&e.appName, &e.bundleID, &e.website, &e.area})
        combineText(hasher, *text);
    combineOptional(hasher, e.opensPopup, [&](bool b) { hasher.combine(b); });
    combineText(hasher, e.popupKind);
    combineRect(hasher, e.popupFrame);
    combineOptional(hasher, e.privateFields, [&](const std::vector<PrivateField>& fields) {
        hasher.combine(static_cast<std::int64_t>(fields.size()));
        for (const auto& field : fields) {
            hasher.combine(static_cast<std::int64_t>(field.kind));
            hashInto(hasher, field.frame);
            combineText(hasher, field.value);
        }
    });
}

void hashInto(Hasher& hasher, const UserAction& a)
{
    hasher.combine(static_cast<std::int64_t>(a.kind));
    hasher.combine(a.start);
    hasher.combine(a.end);
    hashInto(hasher, a.location);
    combineOptional(hasher, a.endLocation, [&](const NormalizedPoint& p) { hashInto(hasher, p); });
    combineOptional(hasher, a.element, [&](const UIElementInfo& e) { hashInto(hasher, e); });
    combineText(hasher, a.text);
    combineText(hasher, a.submitKey);
    combineOptional(hasher, a.submitTime, [&](double t) { hasher.combine(t); });
    hasher.combine(a.repeatCount);
    combineOptional(hasher, a.gesture, [&](HoverGesture g) { hasher.combine(static_cast<std::int64_t>(g)); });
    combineRect(hasher, a.area);
    combineText(hasher, a.note);
    combineText(hasher, a.chosenFrom);
    if (a.modifiers) // (actions without them hash as they always did)
        combineText(hasher, a.modifiers);
    if (a.chosenAt)
        hasher.combine(*a.chosenAt);
    if (a.turnedOn)
        hasher.combine(*a.turnedOn);
    hasher.combine(a.scrollDX);
    hasher.combine(a.scrollDY);
}

} // namespace quorva

std::size_t std::hash<quorva::UserAction>::operator()(const quorva::UserAction& action) const noexcept
{
    quorva::Hasher hasher;
    quorva::hashInto(hasher, action);
    return static_cast<std::size_t>(hasher.finalize());
}
