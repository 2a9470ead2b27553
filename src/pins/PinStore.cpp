#include "pins/PinStore.h"

#include "pins/ElementFingerprintRules.h"

#include <QString>

#include <algorithm>

namespace quorva {

PinStore::PinStore(std::shared_ptr<GuidePinRepository> repository, std::function<Date()> clock, QObject* parent)
    : QObject(parent), repository_(std::move(repository)),
      clock_(clock ? std::move(clock) : std::function<Date()>(&quorva::now))
{
}

void PinStore::load()
{
    auto pins = repository_->allPins();
    std::stable_sort(pins.begin(), pins.end(),
                     [](const GuidePin& a, const GuidePin& b) { return a.createdAt < b.createdAt; });
    const bool notify = pins != localPins_ || !isLoaded_;
    localPins_ = std::move(pins);
    isLoaded_ = true;
    if (notify)
        emit changed();
}

void PinStore::ensureLoaded()
{
    if (!isLoaded_)
        load();
}

std::vector<GuidePin> PinStore::pins(const std::set<Uuid>& sessionIDs) const
{
    std::vector<GuidePin> result;
    for (const auto& pin : localPins_)
        if (sessionIDs.count(pin.guide.sessionID))
            result.push_back(pin);
    return result;
}

std::vector<std::string> PinStore::pinnedPlaces(const std::set<Uuid>& sessionIDs) const
{
    std::vector<std::string> places;
    std::set<std::string> seen;
    for (const auto& pin : localPins_) {
        if (!sessionIDs.count(pin.guide.sessionID))
            continue;
        std::string place = pin.app ? pin.app->appName : pin.page.domain;
        if (seen.insert(place).second)
            places.push_back(std::move(place));
    }
    return places;
}

std::map<Uuid, int> PinStore::pinCounts(const std::set<Uuid>& sessionIDs) const
{
    std::map<Uuid, int> counts;
    for (const auto& pin : localPins_)
        if (sessionIDs.count(pin.guide.sessionID))
            ++counts[pin.guide.sessionID];
    return counts;
}

std::string PinStore::duplicateKey(const GuidePin& pin)
{
    const std::string key = pin.guide.sessionID.toString() + "|" + std::string(toString(pin.page.match.scope)) + ":"
                            + pin.page.match.pattern + "|" + elementIdentityKey(pin.element);
    // Canonically equivalent texts count as the same key.
    return QString::fromStdString(key).normalized(QString::NormalizationForm_C).toStdString();
}

PinStore::AddResult PinStore::add(const GuidePin& pin)
{
    ensureLoaded();
    const std::string key = duplicateKey(pin);
    const auto stored =
        std::find_if(localPins_.begin(), localPins_.end(), [&](const GuidePin& p) { return duplicateKey(p) == key; });
    if (stored != localPins_.end()) {
        GuidePin updated = *stored;
        updated.guide.titleAtPinTime = pin.guide.titleAtPinTime;
        if (pin.page.pageTitle)
            updated.page.pageTitle = pin.page.pageTitle;
        if (pin.app)
            updated.app = pin.app;
        if (pin.placement)
            updated.placement = pin.placement;
        updated.updatedAt = wholeSeconds(clock_());
        updated.revision = stored->revision + 1;
        repository_->save(updated);
        load();
        if (onChange_)
            onChange_();
        return {AddResult::Kind::alreadyPinned, updated};
    }
    repository_->save(pin);
    load();
    if (onChange_)
        onChange_();
    return {AddResult::Kind::added, pin};
}

void PinStore::remove(const Uuid& id)
{
    // Before the first load the list is empty: load it rather than answer
    // "nothing to remove" for a pin that is stored.
    ensureLoaded();
    if (std::none_of(localPins_.begin(), localPins_.end(), [&](const GuidePin& p) { return p.id == id; }))
        return;
    repository_->remove(id);
    load();
    if (onChange_)
        onChange_();
}

void PinStore::removePins(const std::set<Uuid>& sessionIDs)
{
    ensureLoaded();
    const auto doomed = pins(sessionIDs);
    if (doomed.empty())
        return;
    for (const auto& pin : doomed)
        repository_->remove(pin.id);
    load();
    if (onChange_)
        onChange_();
}

} // namespace quorva
