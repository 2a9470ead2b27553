#include "generation/StepBuilding.h"

#include "generation/ChangedAreas.h"
#include "generation/FrameContent.h"
#include "generation/FramePicture.h"
#include "generation/Narration.h"
#include "generation/PrivateTyping.h"
#include "generation/ReadableKeys.h"
#include "generation/SensitiveMasking.h"
#include "generation/StepWording.h"
#include "generation/TextRecognition.h"
#include "generation/UsefulLabel.h"
#include "model/UnicodeText.h"
#include "polish/WordHelpers.h"

#include <QThreadPool>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <future>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace quorva {

namespace {

constexpr double kStepUtteranceGap = 0.7;
constexpr double kClickPathSpan = 1.5;
constexpr double kScrollLabelWindow = 10.0;
constexpr double kChangedAreaLimit = 0.6;
constexpr double kPathSpacing = 0.004;
// A window smaller than this (a tooltip, a grip) is no place to crop to.
constexpr double kSmallestCroppedWindow = 0.004;
constexpr const char* kReadFromScreen = "The name was read from the screen, not from the app.";

constexpr std::array<std::string_view, 1> kNoCropRoles{"AXDockItem"};
constexpr std::array<std::string_view, 2> kMenuRoles{"AXMenuItem", "AXMenuBarItem"};

template <std::size_t N>
bool isStepRoleIn(const std::array<std::string_view, N>& list, std::string_view value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// The window a menu item was chosen in together with the menu it lies in
// (a menu reaches past its window's edge); none when its window is unknown.
std::optional<NormalizedRect> windowWithPopup(const UIElementInfo& element)
{
    if (!element.windowFrame)
        return std::nullopt;
    NormalizedRect region = *element.windowFrame;
    if (element.popupFrame)
        region = region.united(*element.popupFrame);
    if (element.frame)
        region = region.united(*element.frame);
    return region;
}
constexpr std::array<std::string_view, 14> kBrowserNames{
    "Google Chrome", "Chrome",   "Safari", "Arc",      "Firefox", "Mozilla Firefox", "Microsoft Edge",
    "Brave",         "Brave Browser", "Opera", "Chromium", "Vivaldi", "Orion",       "Zen Browser"};
constexpr std::array<std::string_view, 4> kTitleSeparators{" - ", " – ", " — ", " | "};

bool isPointerReadKind(StepKind k)
{
    return k == StepKind::click || k == StepKind::doubleClick || k == StepKind::rightClick || k == StepKind::drag
           || k == StepKind::point;
}

bool isChangedAreaKind(StepKind k)
{
    return k == StepKind::typing || k == StepKind::shortcut || k == StepKind::key || k == StepKind::screenChange;
}

bool isNarrationTitleKind(StepKind k)
{
    return k == StepKind::key || k == StepKind::shortcut || k == StepKind::select || k == StepKind::point
           || k == StepKind::screenChange;
}

bool isLabelledKind(StepKind k) { return k == StepKind::select || k == StepKind::point; }

bool isKeyFactKind(StepKind k) { return k == StepKind::shortcut || k == StepKind::key || k == StepKind::select; }

bool isChosenFromKind(StepKind k) { return k == StepKind::click || k == StepKind::point; }

double stepAreaOf(const NormalizedRect& r)
{
    return std::max(0.0, r.width) * std::max(0.0, r.height);
}

NormalizedRect grownStepRect(const NormalizedRect& r, double by)
{
    return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

// A circled area clipped to the picture, when anything of it is left.
std::optional<NormalizedRect> usableArea(const std::optional<NormalizedRect>& area)
{
    if (!area)
        return std::nullopt;
    const NormalizedRect clamped = area->clampedToUnit();
    if (clamped.width <= 0 || clamped.height <= 0)
        return std::nullopt;
    return clamped;
}

std::optional<std::string> recognizedAt(FramePictureCache& pictures, std::int64_t frame, const NormalizedPoint& point)
{
    const QImage* picture = pictures.picture(frame);
    if (!picture)
        return std::nullopt;
    if (auto found = recognizeLabels(*picture, point.x, point.y))
        return found->text;
    return std::nullopt;
}

Annotation::Kind clickAnnotationKind(StepKind kind)
{
    switch (kind) {
    case StepKind::doubleClick: return Annotation::Kind::doubleClick;
    case StepKind::rightClick: return Annotation::Kind::rightClick;
    default: return Annotation::Kind::click;
    }
}

std::optional<Annotation> highlightFor(const DetectedStep& step, const std::optional<NormalizedRect>& target,
                                       const std::vector<TimelineEvent>& events)
{
    const UserAction* action = step.action ? &*step.action : nullptr;
    const std::optional<NormalizedPoint> location =
        action ? std::optional<NormalizedPoint>(action->location) : std::nullopt;
    Annotation annotation;
    switch (step.kind) {
    case StepKind::click:
    case StepKind::doubleClick:
    case StepKind::rightClick:
        annotation.kind = clickAnnotationKind(step.kind);
        annotation.point = location;
        annotation.targetRect = target;
        if (action)
            annotation.path = pointerPath(events, action->location, action->start - kClickPathSpan, action->start);
        return annotation;
    case StepKind::drag:
        annotation.kind = Annotation::Kind::drag;
        annotation.point = location;
        annotation.endPoint = action ? action->endLocation : std::nullopt;
        annotation.targetRect = target;
        if (action)
            annotation.path = pointerPath(events, action->endLocation, action->start, action->end);
        return annotation;
    case StepKind::scroll:
        annotation.kind = Annotation::Kind::scroll;
        annotation.point = location;
        annotation.scrollsDown = action && action->scrollDY < 0;
        return annotation;
    case StepKind::point: {
        const std::string gesture = action ? action->text.value_or("") : "";
        annotation.kind = gesture == "hover"    ? Annotation::Kind::hover
                          : gesture == "circle" ? Annotation::Kind::circle
                                                : Annotation::Kind::click;
        annotation.point = target ? std::optional<NormalizedPoint>(target->center()) : location;
        annotation.targetRect = target;
        return annotation;
    }
    case StepKind::shortcut:
    case StepKind::typing:
    case StepKind::key:
    case StepKind::select:
    case StepKind::screenChange:
    case StepKind::result:
        if (!target)
            return std::nullopt;
        annotation.kind = Annotation::Kind::highlight;
        annotation.targetRect = target;
        return annotation;
    }
    return std::nullopt;
}

const UIElementInfo* elementOf(const DetectedStep& step)
{
    return step.action && step.action->element ? &*step.action->element : nullptr;
}

// Whether a step reads its name or place at the pointer off the picture
// before it (the element gave no usable label or no target).
bool readsAtPointer(const DetectedStep& d)
{
    const UserAction* action = d.action ? &*d.action : nullptr;
    if (!isPointerReadKind(d.kind) || !action || action->text.value_or("") == "circle")
        return false;
    const UIElementInfo* element = elementOf(d);
    return !usefulLabel(element) || !elementTarget(shownFrame(element));
}

using LabelRead = std::shared_future<std::optional<RecognizedLabel>>;

// The frame of the control a click landed on, when text inside it may name
// it: a control a person presses, of a control's size, under the point.
// Containers are left out: the text inside a form is its fields' values.
std::optional<NormalizedRect> clickedControl(const DetectedStep& d)
{
    const UIElementInfo* element = elementOf(d);
    if (!element || !element->role || !isActionableRole(*element->role))
        return std::nullopt;
    const auto frame = elementTarget(shownFrame(element));
    if (!frame || !grownStepRect(*frame, 0.01).contains(d.action->location))
        return std::nullopt;
    return frame;
}

// A button whose click may have renamed it before it was read (its name was
// told only after the press): what it showed inside it before the click
// names it when it reads otherwise (see buildSteps).
bool checksNameOnScreen(const DetectedStep& d)
{
    return d.action && d.action->nameToldAfterPress && usefulLabel(elementOf(d)) && clickedControl(d);
}

// Whether text read off the screen says the name an element gave, as far as
// recognition tells: the same letters and digits, one inside the other, or
// no more than a quarter of them read otherwise.
bool readsAs(const std::string& shown, const std::string& name)
{
    const auto key = [](const std::string& text) {
        std::string out;
        for (const char c : text::lowercased(text))
            if (static_cast<unsigned char>(c) >= 0x80 || std::isalnum(static_cast<unsigned char>(c)))
                out += c;
        return out;
    };
    const std::string a = key(shown);
    const std::string b = key(name);
    if (a.empty() || b.empty() || a.find(b) != std::string::npos || b.find(a) != std::string::npos)
        return true;
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j)
        row[j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()] * 4 <= std::max(a.size(), b.size());
}

// The reads at the pointer of all steps, started at once on the recognition
// pool (ahead of masking's whole-frame reads waiting there), one per step
// that needs it; the steps are then built in order, each taking its read.
void startPointerReads(const std::vector<DetectedStep>& detected, FrameContent& frames,
                       std::map<std::size_t, LabelRead>& reads)
{
    for (std::size_t i = 0; i < detected.size(); ++i) {
        const DetectedStep& d = detected[i];
        if (!readsAtPointer(d) && !checksNameOnScreen(d))
            continue;
        auto promise = std::make_shared<std::promise<std::optional<RecognizedLabel>>>();
        reads.emplace(i, promise->get_future().share());
        const std::int64_t frame = d.beforeFrame;
        const NormalizedPoint at = d.action->location;
        const std::optional<NormalizedRect> control = clickedControl(d);
        recognitionPool().start(
            [&frames, promise, frame, at, control] {
                std::optional<RecognizedLabel> found;
                try {
                    if (auto picture = frames.picture(frame))
                        found = labelAtClick(*picture, at.x, at.y, control);
                } catch (...) {
                    // Nothing read: the step keeps what the element gave.
                }
                promise->set_value(std::move(found));
            },
            1);
    }
}

// Text read off the screen that must never name a step: a sign-in value (an
// e-mail address, a known user name, password dots) or the phrase masking
// puts in the place of one.
bool isSignInText(const std::string& text, const std::vector<std::string>& keys, const KnownValues& known)
{
    const std::string lowered = text::lowercased(text);
    if (lowered.find("your email address") != std::string::npos || lowered.find("your username") != std::string::npos)
        return true;
    return !findSensitiveRanges(text, keys, known).empty();
}

} // namespace

const QImage* FramePictureCache::picture(std::int64_t frameIndex)
{
    if (frameIndex < 0 || frameIndex >= static_cast<std::int64_t>(recording_.manifest.frames.size()))
        return nullptr;
    if (auto found = pictures_.find(frameIndex); found != pictures_.end())
        return &found->second;
    std::optional<QImage> loaded;
    if (shared_) {
        if (auto picture = shared_->picture(frameIndex))
            loaded = *picture; // shares the pixels
    } else {
        loaded = loadFramePicture(recording_, frameIndex);
    }
    ++loads_;
    if (!loaded)
        return nullptr;
    auto [it, inserted] = pictures_.emplace(frameIndex, std::move(*loaded));
    if (pictures_.size() > kCapacity) {
        // Any other picture will do; the lowest index keeps runs repeatable.
        for (auto other = pictures_.begin(); other != pictures_.end(); ++other)
            if (other->first != frameIndex) {
                pictures_.erase(other);
                break;
            }
    }
    return &it->second;
}

void sortActions(std::vector<UserAction>& actions)
{
    std::stable_sort(actions.begin(), actions.end(),
                     [](const UserAction& a, const UserAction& b) { return a.start < b.start; });
}

std::optional<NormalizedRect> shownFrame(const UIElementInfo* element)
{
    if (!element || !element->frame)
        return std::nullopt;
    const NormalizedRect& frame = *element->frame;
    if (!element->popupFrame)
        return frame;
    const NormalizedRect& popup = *element->popupFrame;
    const double left = std::max(frame.x, popup.x);
    const double top = std::max(frame.y, popup.y);
    const double right = std::min(frame.x + frame.width, popup.x + popup.width);
    const double bottom = std::min(frame.y + frame.height, popup.y + popup.height);
    // A pop-up told elsewhere than its item says nothing of the item's size.
    if (right <= left || bottom <= top)
        return frame;
    return NormalizedRect{left, top, right - left, bottom - top};
}

std::optional<NormalizedRect> elementTarget(const std::optional<NormalizedRect>& frame)
{
    if (!frame)
        return std::nullopt;
    const NormalizedRect clamped = frame->clampedToUnit();
    if (clamped.width > 0.002 && clamped.height > 0.002 && clamped.width * clamped.height < 0.35)
        return clamped;
    return std::nullopt;
}

std::vector<NormalizedPoint> pointerPath(const std::vector<TimelineEvent>& events,
                                         const std::optional<NormalizedPoint>& endPoint, double from, double to)
{
    std::vector<NormalizedPoint> path;
    for (const auto& event : events) {
        if (event.kind != TimelineEvent::Kind::move && event.kind != TimelineEvent::Kind::drag)
            continue;
        if (event.time < from || event.time > to)
            continue;
        const NormalizedPoint& p = event.location;
        if (p.x < 0 || p.x > 1 || p.y < 0 || p.y > 1)
            continue;
        if (!path.empty() && std::hypot(p.x - path.back().x, p.y - path.back().y) < kPathSpacing)
            continue;
        path.push_back(p);
    }
    if (endPoint) {
        if (path.empty())
            return {};
        path.push_back(*endPoint);
        return path;
    }
    return path.size() >= 2 ? path : std::vector<NormalizedPoint>{};
}

std::optional<std::string> labelIfCentredIn(const std::optional<std::string>& label,
                                             const std::optional<UIElementInfo>& element, const NormalizedRect& rect)
{
    if (!element || !element->frame)
        return std::nullopt;
    if (!grownStepRect(rect, 0.02).contains(element->frame->center()))
        return std::nullopt;
    return label;
}

// The window the keys of typing that came with no element went to: the
// window of the last click before them, while the pointer still lies in it
// and no shortcut (Alt+Tab, say) may have moved the keyboard elsewhere. A
// field whose focus went unread (a page of GNOME Web, a GTK 2 dialog off the
// accessibility bus) is shown in its window rather than in a fixed box.
namespace {
std::optional<NormalizedRect> windowOfTheClickBefore(const std::vector<TimelineEvent>& events, double start,
                                                     const NormalizedPoint& pointer)
{
    for (auto it = events.rbegin(); it != events.rend(); ++it) {
        if (it->time >= start)
            continue;
        if (it->kind == TimelineEvent::Kind::key && it->key && it->key->kind == KeyInfo::Kind::shortcut)
            return std::nullopt;
        if (it->kind != TimelineEvent::Kind::down)
            continue;
        if (!it->element || !it->element->windowFrame || !it->element->windowFrame->contains(pointer))
            return std::nullopt;
        return it->element->windowFrame;
    }
    return std::nullopt;
}
} // namespace

std::optional<NormalizedRect> focusCrop(const std::optional<NormalizedRect>& window,
                                        const std::optional<NormalizedRect>& target,
                                        const std::optional<NormalizedPoint>& pointer)
{
    // The window or dialog acted in, whole (with room for its frame), when
    // it holds the place acted on; a window filling the screen is the whole
    // picture.
    if (window) {
        NormalizedRect candidate = window->clampedToUnit();
        const double area = stepAreaOf(candidate);
        if (area > kSmallestCroppedWindow) {
            if (area <= 0.85)
                candidate = NormalizedRect{candidate.x - 0.012, candidate.y - 0.018, candidate.width + 0.024,
                                           candidate.height + 0.036}
                                .clampedToUnit();
            const bool holds = target    ? candidate.contains(target->center())
                               : pointer ? candidate.contains(*pointer)
                                         : true;
            if (holds)
                return area < 0.97 ? std::optional<NormalizedRect>(candidate) : std::nullopt;
        }
    }

    // No window known to hold it: a closer view round a small target or the pointer.
    std::optional<NormalizedRect> focus = target;
    if (!focus && pointer)
        focus = NormalizedRect{pointer->x - 0.02, pointer->y - 0.02, 0.04, 0.04};
    if (focus && focus->width < 0.2 && focus->height < 0.2) {
        const double side = 1 / 1.5;
        const NormalizedPoint centre = focus->center();
        return NormalizedRect{std::clamp(centre.x - side / 2, 0.0, 1 - side), std::clamp(centre.y - side / 2, 0.0, 1 - side),
                              side, side};
    }
    return std::nullopt;
}

std::optional<std::string> pageName(const std::optional<std::string>& windowTitle,
                                    const std::optional<std::string>& appName)
{
    if (!windowTitle)
        return std::nullopt;
    std::string title = text::trimmed(*windowTitle);
    if (title.empty())
        return std::nullopt;
    std::vector<std::string> stops;
    if (appName)
        stops.push_back(text::lowercased(*appName));
    for (std::string_view browser : kBrowserNames)
        stops.push_back(text::lowercased(browser));
    const auto isStop = [&stops](std::string_view part) {
        const std::string key = text::lowercased(text::trimmed(part));
        return std::find(stops.begin(), stops.end(), key) != stops.end();
    };

    for (bool cut = true; cut;) {
        cut = false;
        for (std::string_view separator : kTitleSeparators) {
            const std::size_t at = title.rfind(separator);
            if (at == std::string::npos)
                continue;
            const std::string after = title.substr(at + separator.size());
            if (isStop(after)) {
                title.resize(at);
                cut = true;
                break;
            }
            if (text::graphemeCount(after) >= 41)
                continue;
            for (std::string_view inner : kTitleSeparators) {
                const std::size_t innerAt = after.rfind(inner);
                if (innerAt == std::string::npos)
                    continue;
                if (isStop(std::string_view(after).substr(innerAt + inner.size()))) {
                    title.resize(at + separator.size() + innerAt);
                    cut = true;
                    break;
                }
            }
            if (cut)
                break;
        }
    }
    std::string result = text::trimmed(title);
    if (result.empty() || isStop(result))
        return std::nullopt;
    return result;
}

std::string factsActionName(StepKind kind, const UserAction* action)
{
    switch (kind) {
    case StepKind::typing: return "type";
    case StepKind::point: {
        const std::string gesture = action ? action->text.value_or("") : "";
        if (gesture == "hover")
            return "hover";
        if (gesture == "circle")
            return "point out";
        return "click";
    }
    default: return std::string(toString(kind));
    }
}

std::vector<Step> buildSteps(const std::vector<DetectedStep>& detected, const RecordingData& recording,
                             const std::vector<TranscriptWord>& words, PipelineDebugLog* log, bool hideSignInDetails,
                             FrameContent* frames, const StepBuildingProgress& progress)
{
    // Narration, handed to the steps it was said during.
    const auto spoken = Narration::utterances(words, kStepUtteranceGap);
    std::vector<Narration::Anchor> anchors;
    anchors.reserve(detected.size());
    for (const auto& step : detected)
        anchors.push_back({step.start, step.end, step.kind == StepKind::point});
    const auto alignment = Narration::alignNarration(spoken, anchors);
    if (log) {
        for (std::size_t u = 0; u < spoken.size(); ++u) {
            const auto& match = u < alignment.matches.size() ? alignment.matches[u] : Narration::Match{};
            std::optional<std::int64_t> number;
            if (match.step)
                number = static_cast<std::int64_t>(*match.step) + 1;
            log->appendUtterance({spoken[u].text, spoken[u].start, spoken[u].end, number, match.reason});
        }
    }

    std::optional<FrameContent> ownFrames;
    if (!frames)
        frames = &ownFrames.emplace(recording);
    FramePictureCache pictures(recording, frames);
    std::map<std::size_t, LabelRead> pointerReads;
    // Whatever happens below, no read still running refers to this call's frames.
    struct WaitForReads {
        const std::map<std::size_t, LabelRead>& reads;
        ~WaitForReads()
        {
            for (const auto& [step, read] : reads)
                read.wait();
        }
    } waitForReads{pointerReads};
    startPointerReads(detected, *frames, pointerReads);
    const KnownValues known = collectKnownValues(recording.events, detected, hideSignInDetails);
    const std::vector<std::string> knownKeys = knownValueKeys(known);
    std::vector<Step> steps;
    steps.reserve(detected.size());
    for (std::size_t i = 0; i < detected.size(); ++i) {
        const DetectedStep& d = detected[i];
        const UserAction* action = d.action ? &*d.action : nullptr;
        const UIElementInfo* element = elementOf(d);
        const std::optional<UIElementInfo> elementCopy =
            element ? std::optional<UIElementInfo>(*element) : std::nullopt;
        const std::string gesture = action ? action->text.value_or("") : "";
        const DetectedStep* next = i + 1 < detected.size() ? &detected[i + 1] : nullptr;

        std::string narration;
        if (i < alignment.utterancesOfStep.size())
            for (std::size_t u : alignment.utterancesOfStep[i]) {
                const std::string cleaned = Narration::clean(spoken[u].text);
                if (cleaned.empty())
                    continue;
                if (!narration.empty())
                    narration += ' ';
                narration += cleaned;
            }

        std::optional<std::string> label = usefulLabel(element);
        std::optional<NormalizedRect> target = elementTarget(shownFrame(element));
        std::optional<std::string> hintText;
        std::optional<std::string> reviewReason = action ? action->note : std::nullopt;

        // Names and places the accessibility layer did not give are read off
        // the picture; a sign-in value read there names nothing.
        if (const auto read = pointerReads.find(i); read != pointerReads.end()) {
            if (const auto& found = read->second.get(); found && !isSignInText(found->text, knownKeys, known)) {
                // A button renamed by its click before it was read: the
                // name it showed as it was pressed, when the picture tells
                // another. A button showing no text (an icon) keeps its name.
                const bool renamed = label && checksNameOnScreen(d) && !readsAs(found->text, *label);
                if (!label || renamed) {
                    label = found->text;
                    if (!action->note)
                        reviewReason = kReadFromScreen;
                    // A name read off the screen marks where it stands,
                    // unless a control pressed there holds it: a list's or
                    // a view's frame says nothing of where its item lies.
                    if (!clickedControl(d))
                        target = found->rect;
                }
                if (!target)
                    target = found->rect;
            }
        }

        if (d.kind == StepKind::select) {
            label.reset();
            target.reset();
            if (d.previousFrame && d.changedBounds) {
                const QImage* previous = pictures.picture(*d.previousFrame);
                const QImage previousCopy = previous ? *previous : QImage();
                const QImage* shot = pictures.picture(d.shotFrame);
                if (previous && shot) {
                    const auto bands = changedBands(previousCopy, *shot, *d.changedBounds);
                    if (!bands.empty()) {
                        const NormalizedRect band = gesture == "↑" ? bands.front() : bands.back();
                        target = band;
                        label = textInRect(*shot, band);
                    }
                }
            }
        }

        if (d.kind == StepKind::scroll) {
            label.reset();
            target.reset();
            const UserAction* following = next && next->action ? &*next->action : nullptr;
            if (following && following->start - d.end <= kScrollLabelWindow) {
                const auto area = following->text == "circle" ? usableArea(following->area) : std::nullopt;
                if (area) {
                    label = labelIfCentredIn(usefulLabel(following->element), following->element, *area);
                    if (!label)
                        label = recognizedAt(pictures, next->shotFrame, area->center());
                } else if (following->kind != UserAction::Kind::typing) {
                    label = usefulLabel(following->element);
                }
                if (label)
                    label = cutWithEllipsis(*label, 61);
            }
        }

        if (d.kind == StepKind::point && gesture == "circle") {
            if (const auto area = usableArea(action->area)) {
                target = area;
                std::optional<std::string> circled;
                if (element && element->frame) {
                    const NormalizedRect frame = element->frame->clampedToUnit();
                    const double share = stepAreaOf(frame) / stepAreaOf(*area);
                    if (share >= 0.35 && share <= 1.8 && grownStepRect(*area, 0.02).contains(element->frame->center()))
                        circled = usefulLabel(element);
                }
                label = circled;
                if (!label)
                    if (auto read = recognizedAt(pictures, d.shotFrame, area->center()))
                        hintText = cutWithEllipsis(*read, 61);
            }
        }

        if (isChangedAreaKind(d.kind) && !target && d.changedBounds
            && stepAreaOf(*d.changedBounds) < kChangedAreaLimit) {
            const std::int64_t afterIndex =
                d.kind == StepKind::shortcut || d.kind == StepKind::screenChange ? d.afterFrame : d.shotFrame;
            const QImage* before = pictures.picture(d.beforeFrame);
            const QImage beforeCopy = before ? *before : QImage();
            const QImage* after = pictures.picture(afterIndex);
            if (before && after)
                target = changedArea(beforeCopy, *after, *d.changedBounds).value_or(*d.changedBounds);
        }

        Step step;
        step.kind = d.kind;
        if (auto annotation = highlightFor(d, target, recording.events))
            step.annotations.push_back(std::move(*annotation));

        StepWording wording = writeStepTitle(d.kind, action, label, element, hideSignInDetails);
        const bool namedShortcut = d.kind == StepKind::shortcut && action && action->text
                                   && shortcutMeaning(*action->text);
        if (isNarrationTitleKind(d.kind) && !namedShortcut && !(isLabelledKind(d.kind) && label)) {
            if (auto phrase = Narration::summaryPhrase(narration); phrase && startsWithActionVerb(*phrase)) {
                wording.title = *phrase;
                wording.callout = cutWithEllipsis(*phrase, 41);
            }
        }

        std::optional<NormalizedRect> crop;
        const std::optional<NormalizedPoint> pointer =
            action && d.kind != StepKind::scroll ? std::optional<NormalizedPoint>(action->location) : std::nullopt;
        if (element && element->role && isStepRoleIn(kMenuRoles, *element->role)) {
            // A menu is shown with the window it opened from, when that is
            // known; never cut short of either.
            if (auto window = windowWithPopup(*element)) {
                if (d.openedMenu)
                    window = window->united(*d.openedMenu);
                crop = focusCrop(window, target, pointer);
            }
        } else if (!(element && element->role && isStepRoleIn(kNoCropRoles, *element->role))) {
            // A shortcut is shown in the window it was pressed in.
            const bool windowless = d.kind == StepKind::screenChange;
            std::optional<NormalizedRect> window = element && !windowless ? element->windowFrame : std::nullopt;
            if (!element && d.kind == StepKind::typing && action)
                window = windowOfTheClickBefore(recording.events, action->start, action->location);
            crop = focusCrop(window, target, pointer);
        }

        step.title = wording.title;
        step.detail = narration;
        step.callout = wording.callout;
        step.keys = wording.keys;
        step.showCallout = true;
        step.time = d.start;
        step.frameIndex = d.shotFrame;
        step.beforeFrameIndex = d.beforeFrame;
        step.afterFrameIndex = d.afterFrame;
        step.crop = crop;
        step.cropEnabled = crop.has_value();
        step.showMousePath = false;
        step.showAnnotations = true;
        step.showRedactions = true;
        step.editableHighlights = false;
        step.appName = element ? element->appName : std::nullopt;
        step.confidence = std::min(1.0, d.confidence + (narration.empty() ? 0.0 : 0.1));
        step.templateTitle = step.title;
        step.narration = narration;
        step.reviewReason = reviewReason;

        const bool bareCircle = d.kind == StepKind::point && gesture == "circle" && !label && narration.empty()
                                && !hintText;
        if (!bareCircle) {
            StepFacts facts;
            facts.action = factsActionName(d.kind, action);
            if (label)
                facts.target = cutWithEllipsis(*label, 81);
            facts.role = element ? element->shortRole() : std::nullopt;
            if (d.kind == StepKind::typing && action && !isSecureTyping(action, hideSignInDetails)
                && !privateKindOfTyping(action, hideSignInDetails))
                facts.typed = action->text;
            facts.pressedEnter = action && action->submitKey.has_value();
            if (isKeyFactKind(d.kind) && action && action->text)
                facts.keys = readableKeys(*action->text);
            if (d.kind == StepKind::shortcut && action && action->text)
                facts.keyMeaning = shortcutMeaning(*action->text);
            if (element) {
                facts.app = element->appName;
                facts.pageBefore = pageName(element->windowTitle, element->appName);
                facts.website = element->website;
                facts.area = element->area;
            }
            if (next) {
                if (const UIElementInfo* nextElement = elementOf(*next))
                    facts.pageAfter = pageName(nextElement->windowTitle, nextElement->appName);
            }
            facts.hintText = hintText;
            if (isChosenFromKind(d.kind) && action)
                facts.chosenFrom = action->chosenFrom;
            step.facts = std::move(facts);
            step.polish = PolishState::pending;
        }
        steps.push_back(std::move(step));
        if (progress)
            progress(steps.size(), detected.size());
    }
    return steps;
}

} // namespace quorva
