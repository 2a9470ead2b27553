#include "capture/KeyPasses.h"

#include "capture/FocusTimeline.h"
#include "capture/TypingDecision.h"
#include "model/PrivateField.h"
#include "model/UnicodeText.h"

#include <algorithm>
#include <limits>
#include <string_view>

namespace quorva {
namespace {

constexpr double kKeyFocusSettle = 0.15; // seconds a toolkit takes to move the focus after a press

std::string bullets(const std::string& typed)
{
    const std::size_t count = std::max<std::size_t>(1, text::graphemeCount(typed));
    std::string out;
    for (std::size_t i = 0; i < count; ++i)
        out += "•";
    return out;
}

bool isPasswordField(const UIElementInfo& element)
{
    if (element.subrole == "AXSecureTextField")
        return true;
    return matchPrivateFieldLabels(element.role, element.subrole,
                                   {element.title, element.elementDescription, element.placeholder, element.help},
                                   std::nullopt)
           == PrivateField::Kind::password;
}

bool sameApplicationIn(const CaptureEvidence& evidence, std::int64_t windowProcessID, std::int64_t accessibleProcessID)
{
    return std::find(evidence.sameApplications.begin(), evidence.sameApplications.end(),
                     std::pair{windowProcessID, accessibleProcessID})
           != evidence.sameApplications.end();
}

} // namespace

SettledKeys resolveKeys(const CaptureEvidence& evidence, std::vector<TimelineEvent> events)
{
    SettledKeys settled;
    FocusTimeline focus(evidence.focus);
    // A key is kept as typed only when it is known to have gone to a text
    // input that is not secret (see typedKeeping). Without a service nothing
    // is known of any element; a service that had not answered yet when the
    // tracker stopped leaves every key unknown.
    const bool blind = !evidence.accessibility || evidence.focusKnowable == 2;
    const double lag = std::max({evidence.focusWait, evidence.focusLag, evidence.lookupDelay + kKeyFocusSettle});
    // A look-up thread that never caught up heard nothing after its last
    // note, unless the service told that no focus signal was left waiting.
    const double heardUntil = evidence.timelineComplete
                                  ? std::numeric_limits<double>::infinity()
                                  : std::max(focus.lastNote(), evidence.focusToldUntil.value_or(-1.0));
    std::vector<bool> intoTerminal(evidence.keys.size(), false);
    for (const TimelineEvent& event : events)
        if (event.kind == TimelineEvent::Kind::down && event.element)
            focus.notePressed(event.time, *event.element);
    for (std::size_t k = 0; k < evidence.keys.size(); ++k) {
        const KeyContext& context = evidence.keys[k];
        if (context.index >= events.size())
            continue;
        TimelineEvent& event = events[context.index];
        const bool text = event.key && event.key->kind == KeyInfo::Kind::text;
        KeyDestination destination;
        destination.grabbed = context.keyboardGrabbed;
        destination.windowOfATerminal = context.terminalWindow.has_value();
        std::optional<UIElementInfo> element;
        if (!blind) {
            const auto next = std::upper_bound(evidence.causeTimes.begin(), evidence.causeTimes.end(), event.time);
            const double nextCause = next == evidence.causeTimes.end() ? std::numeric_limits<double>::infinity() : *next;
            // A key that may move the focus itself (Tab, Enter) expects the change heard after it.
            auto answer =
                focus.at(event.time, context.cause, context.causeTime, evidence.focusWait, text ? lag : 0, nextCause);
            if (answer.known && text && std::min(event.time + lag, nextCause) > heardUntil)
                answer = {}; // a change after the key may not have been heard
            if (answer.known) {
                destination.known = true;
                element = std::move(answer.element);
                // A field whose role could not be read (its application did
                // not answer in time) is no known text input.
                destination.role = element ? element->role : std::nullopt;
                destination.secretField = element && isPasswordField(*element);
                destination.terminal = answer.terminal;
                // The key went elsewhere than the field: to a window of
                // another process (one that tells nothing of its fields, a
                // terminal without accessibility).
                destination.elsewhere = context.focusReported
                                        && (!context.focusProcessID || !answer.processID
                                            || !sameApplicationIn(evidence, *context.focusProcessID, *answer.processID));
            }
        }
        const TypedKeeping keeping = typedKeeping(destination);
        const bool intoElement = destination.known && !destination.elsewhere && !destination.grabbed;
        const bool intoTerminalElement = intoElement && destination.terminal;
        // Where the key went, as the recording keeps it: the element, or the
        // terminal window the element did not tell of.
        if (intoElement && (keeping != TypedKeeping::whenEchoed || destination.terminal)) {
            event.element = std::move(element);
            event.elementSource = event.element ? "focus" : "none";
        } else if (keeping == TypedKeeping::whenEchoed && context.terminalWindow) {
            event.element = context.terminalWindow;
            event.elementSource = "window list";
        } else {
            event.element.reset();
            event.elementSource = "none";
        }
        if (!text)
            continue;
        if (!destination.known)
            ++settled.keysWithUnknownFocus;
        switch (keeping) {
        case TypedKeeping::asTyped:
            break;
        case TypedKeeping::whenEchoed:
            if (intoTerminalElement) {
                intoTerminal[k] = true; // its text is read, then the screen
                break;
            }
            settled.unconfirmed[context.index] = event.key->text; // the recorded screen may show it echoed
            event.key->text = bullets(event.key->text);
            break;
        case TypedKeeping::bullets:
            event.key->text = bullets(event.key->text);
            break;
        }
    }
    settled.events = std::move(events);
    settled.intoTerminal = std::move(intoTerminal);
    return settled;
}

SettledKeys hideUnechoedTerminalTyping(const CaptureEvidence& evidence, SettledKeys keys)
{
    const FocusTimeline focus(evidence.focus);
    std::vector<TimelineEvent>& events = keys.events;
    const std::vector<KeyContext>& keyContexts = evidence.keys;
    std::vector<bool> intoTerminal = keys.intoTerminal;
    intoTerminal.resize(keyContexts.size(), false); // (a key not told of went to no terminal read)
    // A terminal shows what it echoes: a prompt that does not echo (a
    // password for sudo, ssh, read -s) shows nothing of what was typed. Each
    // run of typed keys into a terminal is kept only when the terminal's text,
    // read after the run, holds it; otherwise it becomes bullets. A prompt
    // for a secret shown as a line begins hides that line up to its Enter,
    // whatever was echoed.
    const auto isText = [&](std::size_t k) {
        const auto& context = keyContexts[k];
        if (context.index >= events.size())
            return false;
        const TimelineEvent& e = events[context.index];
        return e.key && e.key->kind == KeyInfo::Kind::text;
    };
    bool secretLine = false;
    std::size_t i = 0;
    while (i < keyContexts.size()) {
        if (keyContexts[i].index >= events.size()) {
            ++i;
            continue;
        }
        if (!isText(i)) {
            const auto& key = events[keyContexts[i].index].key;
            if (key && key->kind == KeyInfo::Kind::special && key->text == "Enter")
                secretLine = false;
            ++i;
            continue;
        }
        if (!intoTerminal[i]) {
            ++i;
            continue;
        }
        std::size_t end = i;
        std::string run;
        while (end < keyContexts.size() && isText(end) && intoTerminal[end]) {
            run += events[keyContexts[end].index].key->text;
            ++end;
        }
        const double first = events[keyContexts[i].index].time;
        const double last = events[keyContexts[end - 1].index].time;
        // What the terminal showed as the run began (read at its first key,
        // not after it: the prompt a command's output ends with is not the
        // command's), and after it.
        if (const auto before = focus.terminalTextBetween(first, last); before && asksForSecret(*before, run))
            secretLine = true;
        const auto shown = focus.terminalTextAfter(last);
        const std::size_t at = shown ? shown->find(run) : std::string::npos;
        if (at != std::string::npos && !secretLine) {
            // The line holding the echo asks for a secret ("Password: " and what was typed).
            const std::size_t lineStart = shown->rfind('\n', at);
            const std::size_t lineEnd = shown->find('\n', at);
            const std::size_t from = lineStart == std::string::npos ? 0 : lineStart + 1;
            const std::size_t length = lineEnd == std::string::npos ? std::string::npos : lineEnd - from;
            secretLine = isSecretPrompt(std::string_view(*shown).substr(from, length), run);
        }
        const bool echoed = at != std::string::npos && !secretLine;
        if (!echoed) {
            for (std::size_t k = i; k < end; ++k) {
                TimelineEvent& e = events[keyContexts[k].index];
                // The text may have been read before the terminal drew the
                // keys (a busy terminal): the recorded screen may still show
                // them echoed (see typingToConfirm). A secret line stays hidden.
                if (!secretLine)
                    keys.unconfirmed[keyContexts[k].index] = e.key->text;
                e.key->text = bullets(e.key->text);
            }
        }
        i = end;
    }
    return keys;
}

void maskPrivateTyping(std::vector<TimelineEvent>& events)
{
    bool signInFieldInSight = false; // as the latest description of the screen tells
    bool clickedIntoPassword = false; // the last click went into a password field, and no key moved on since
    for (auto& event : events) {
        // (A window known only from the window list tells nothing of the
        // fields in sight.)
        if (event.element && event.element->role && event.kind != TimelineEvent::Kind::key)
            signInFieldInSight = event.element->privateFields && !event.element->privateFields->empty();
        if (event.kind == TimelineEvent::Kind::down)
            clickedIntoPassword = event.element && isPasswordField(*event.element);
        if (event.kind == TimelineEvent::Kind::key && event.key && event.key->kind != KeyInfo::Kind::text)
            clickedIntoPassword = false; // Tab, Enter, a shortcut: the focus may have moved
        if (event.kind != TimelineEvent::Kind::key || !event.key || event.key->kind != KeyInfo::Kind::text)
            continue;
        // The focused element is read a moment after the key; a click into a
        // password field just before covers a focus that moved on meanwhile.
        bool hide = clickedIntoPassword;
        if (event.element) {
            hide = hide || isPasswordField(*event.element);
            signInFieldInSight = event.element->privateFields && !event.element->privateFields->empty();
        } else {
            hide = hide || signInFieldInSight;
        }
        if (hide)
            event.key->text = bullets(event.key->text);
    }
}

std::vector<TypingToConfirm> runsToConfirm(const std::vector<TimelineEvent>& events,
                                             const std::map<std::size_t, std::string>& unconfirmed,
                                             const std::vector<std::size_t>& kept)
{
    std::vector<TypingToConfirm> toConfirm;
    // A key the sign-in rules hide whatever its field stays hidden: the
    // rules are asked with a stand-in for what was typed.
    std::vector<TimelineEvent> probe = events;
    for (const auto& [index, text] : unconfirmed)
        if (index < probe.size() && probe[index].key)
            probe[index].key->text = "x";
    maskPrivateTyping(probe);
    auto confirmable = [&](std::size_t index) {
        return unconfirmed.count(index) && index < probe.size() && probe[index].key && probe[index].key->text == "x";
    };
    // Runs of such keys with no other key nor press between them, each with
    // the input before it: whether it begins a line (after Enter, a press
    // or nothing) or goes on with one (after Backspace, an arrow).
    std::optional<TypingToConfirm> run;
    auto close = [&](double nextInput) {
        if (run) {
            run->nextInputTime = nextInput;
            toConfirm.push_back(std::move(*run));
            run.reset();
        }
    };
    double previousInput = -std::numeric_limits<double>::infinity();
    bool lineBegins = true;
    for (std::size_t position = 0; position < kept.size(); ++position) {
        const std::size_t index = kept[position];
        const TimelineEvent& event = events[index];
        if (event.kind == TimelineEvent::Kind::key && confirmable(index)) {
            if (!run) {
                run.emplace();
                run->firstKeyTime = event.time;
                run->previousInputTime = previousInput;
                run->startsLine = lineBegins;
            }
            run->events.push_back(position);
            run->texts.push_back(unconfirmed.at(index));
            run->lastKeyTime = event.time;
        } else if (event.kind == TimelineEvent::Kind::key || event.kind == TimelineEvent::Kind::down) {
            close(event.time);
        }
        if (event.kind == TimelineEvent::Kind::key || event.kind == TimelineEvent::Kind::down) {
            previousInput = event.time;
            const bool enter = event.key && event.key->kind == KeyInfo::Kind::special && event.key->text == "Enter";
            lineBegins = event.kind == TimelineEvent::Kind::down || enter;
        }
    }
    close(std::numeric_limits<double>::infinity());
    return toConfirm;
}

std::vector<std::size_t> keptOwnAndForeignEvents(const std::vector<TimelineEvent>& events,
                                                 const std::optional<std::string>& ownBundleID,
                                                 const std::optional<std::string>& onlyBundleID)
{
    auto foreign = [&](const TimelineEvent& event) {
        if (!event.element || !event.element->bundleID)
            return false;
        const std::string& bundle = *event.element->bundleID;
        return (ownBundleID && bundle == *ownBundleID) || (onlyBundleID && bundle != *onlyBundleID);
    };
    std::vector<std::size_t> out;
    out.reserve(events.size());
    bool skipNextUp = false;
    for (std::size_t index = 0; index < events.size(); ++index) {
        const TimelineEvent& event = events[index];
        switch (event.kind) {
        case TimelineEvent::Kind::down:
            skipNextUp = foreign(event);
            if (!skipNextUp)
                out.push_back(index);
            break;
        case TimelineEvent::Kind::up:
            if (skipNextUp)
                skipNextUp = false;
            else
                out.push_back(index);
            break;
        case TimelineEvent::Kind::key:
        case TimelineEvent::Kind::hover:
            if (!foreign(event))
                out.push_back(index);
            break;
        case TimelineEvent::Kind::move:
        case TimelineEvent::Kind::drag:
        case TimelineEvent::Kind::scroll:
            out.push_back(index);
            break;
        }
    }
    return out;
}

std::vector<TimelineEvent> filterOwnAndForeignEvents(const std::vector<TimelineEvent>& events,
                                                     const std::optional<std::string>& ownBundleID,
                                                     const std::optional<std::string>& onlyBundleID)
{
    std::vector<TimelineEvent> out;
    for (const std::size_t index : keptOwnAndForeignEvents(events, ownBundleID, onlyBundleID))
        out.push_back(events[index]);
    return out;
}

std::vector<TimelineEvent> ResolvedCapture::keptEvents() const
{
    std::vector<TimelineEvent> out;
    out.reserve(kept.size());
    for (const std::size_t index : kept)
        out.push_back(events[index]);
    return out;
}

ResolvedCapture resolveCapture(const CaptureEvidence& evidence)
{
    std::vector<TimelineEvent> events = preferReadsAtRest(evidence, evidence.events);
    events = preferControlsFocusedByPress(evidence, std::move(events));
    events = resolveMenuClicks(evidence, std::move(events));
    events = nameButtonsAsPressed(evidence, std::move(events));
    events = markChangedControls(evidence, std::move(events));
    SettledKeys keys = hideUnechoedTerminalTyping(evidence, resolveKeys(evidence, std::move(events)));
    maskPrivateTyping(keys.events);
    ResolvedCapture resolved;
    resolved.kept = keptOwnAndForeignEvents(keys.events, evidence.ownBundleID, evidence.onlyBundleID);
    if (!keys.unconfirmed.empty())
        resolved.typingToConfirm = runsToConfirm(keys.events, keys.unconfirmed, resolved.kept);
    resolved.events = std::move(keys.events);
    resolved.keysWithUnknownFocus = keys.keysWithUnknownFocus;
    return resolved;
}

} // namespace quorva
