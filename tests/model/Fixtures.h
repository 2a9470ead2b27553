#pragma once

// Fixed records shared by the model tests and their golden files.

#include "model/Guide.h"
#include "model/RecordingManifest.h"
#include "model/TimelineEvent.h"

#include <vector>

namespace quorva::test {

inline Uuid fixedId(const char* text)
{
    return *Uuid::fromString(text);
}

inline Date fixedDate(const char* text)
{
    return *parseIsoDate(text);
}

inline Guide sampleGuide()
{
    Guide g;
    g.id = fixedId("0A1B2C3D-0000-4000-8000-000000000001");
    g.recordingID = fixedId("0A1B2C3D-0000-4000-8000-0000000000AA");
    g.title = "Create an invoice in Ledger";
    g.createdAt = fixedDate("2025-03-04T09:15:27Z");
    g.updatedAt = fixedDate("2025-03-04T09:20:00Z");
    g.notes = {"No narration was recorded, so step text comes from what you clicked and typed."};
    g.finalFrameIndex = 7;
    g.templateTitle = "Create an invoice in Ledger";

    Step click;
    click.id = fixedId("0A1B2C3D-0000-4000-8000-000000000002");
    click.kind = StepKind::click;
    click.title = "Click “New invoice”";
    click.callout = "New invoice";
    click.time = 1.5;
    click.frameIndex = 2;
    click.beforeFrameIndex = 1;
    click.afterFrameIndex = 3;
    Annotation highlight;
    highlight.kind = Annotation::Kind::click;
    highlight.point = NormalizedPoint{0.25, 0.5};
    highlight.targetRect = NormalizedRect{0.2, 0.45, 0.1, 0.1};
    click.annotations = {highlight};
    click.appName = "Ledger";
    click.confidence = 0.875;
    StepFacts facts;
    facts.action = "click";
    facts.target = "New invoice";
    facts.role = "button";
    facts.app = "Ledger";
    click.facts = facts;
    click.templateTitle = click.title;
    click.polish = PolishState::pending;

    Step typing;
    typing.id = fixedId("0A1B2C3D-0000-4000-8000-000000000003");
    typing.kind = StepKind::typing;
    typing.title = "Type the customer's name";
    typing.detail = "Use the name from the order.";
    typing.keys = {"⏎"};
    typing.showCallout = false;
    typing.time = 4.25;
    typing.frameIndex = 5;
    typing.crop = NormalizedRect{0.1, 0.1, 0.5, 0.5};
    typing.cropEnabled = true;
    typing.zoom = 2;
    typing.zoomCenter = NormalizedPoint{0.4, 0.6};
    typing.lensCenter = NormalizedPoint{0.3, 0.3};
    UserAnnotation box;
    box.id = fixedId("0A1B2C3D-0000-4000-8000-000000000004");
    box.kind = UserAnnotation::Kind::redact;
    box.points = {{0.1, 0.2}, {0.3, 0.4}};
    box.color = AnnotationColor::black;
    box.lineWidth = 3;
    box.autoHidden = "email";
    UserAnnotation label;
    label.id = fixedId("0A1B2C3D-0000-4000-8000-000000000005");
    label.kind = UserAnnotation::Kind::text;
    label.points = {{0.5, 0.5}};
    label.color = AnnotationColor::yellow;
    label.lineWidth = 2;
    label.text = "Here";
    label.hex = "#FF8800";
    label.size = 14;
    label.fill = UserAnnotation::Fill::solid;
    label.plain = false;
    label.tail = NormalizedPoint{0.6, 0.7};
    typing.userAnnotations = {box, label};
    typing.source = StepSource::upload("screenshot.png");
    typing.imageFile = "uploads/screenshot.png";
    typing.narration = "Use the name from the order.";
    typing.polish = PolishState::kept;
    typing.reviewReason = "The name was read from the screen, not from the app.";

    g.steps = {click, typing};
    return g;
}

inline RecordingManifest sampleManifest()
{
    RecordingManifest m;
    m.id = fixedId("0A1B2C3D-0000-4000-8000-0000000000AA");
    m.createdAt = fixedDate("2025-03-04T09:15:27Z");
    m.duration = 12.5;
    m.display = {69733378, 1512, 982, 3024, 1964};
    m.fingerprintWidth = 160;
    m.fingerprintHeight = 104;
    m.frames = {{0, 0.0, "frames/000000.jpg"}, {1, 0.625, "frames/000001.jpg"}};
    m.audioFile = "audio.caf";
    m.audioStartOffset = 0.0625;
    m.capabilities = {true, true, true};
    return m;
}

inline std::vector<TimelineEvent> sampleEvents()
{
    TimelineEvent move;
    move.kind = TimelineEvent::Kind::move;
    move.time = 0.25;
    move.location = {0.5, 0.5};

    TimelineEvent down;
    down.kind = TimelineEvent::Kind::down;
    down.time = 1.5;
    down.location = {0.25, 0.5};
    down.button = MouseButton::left;
    down.clickCount = 1;
    UIElementInfo element;
    element.role = "AXTextField";
    element.subrole = "AXSecureTextField";
    element.title = "Password";
    element.frame = NormalizedRect{0.2, 0.45, 0.1, 0.05};
    element.windowTitle = "Sign in – Ledger";
    element.appName = "Ledger";
    element.bundleID = "ledger.desktop";
    element.website = "example.com";
    element.area = "dialog";
    element.opensPopup = true;
    element.popupKind = "menu";
    element.popupFrame = NormalizedRect{0.1, 0.1, 0.2, 0.3};
    element.privateFields = std::vector<PrivateField>{
        {PrivateField::Kind::password, {0.2, 0.45, 0.1, 0.05}, std::nullopt},
        {PrivateField::Kind::email, {0.2, 0.35, 0.1, 0.05}, std::string("ann@example.com")}};
    down.element = element;

    TimelineEvent key;
    key.kind = TimelineEvent::Kind::key;
    key.time = 2.0;
    key.location = {0.25, 0.5};
    key.key = KeyInfo{KeyInfo::Kind::shortcut, "⌘C", 8, false};

    TimelineEvent scroll;
    scroll.kind = TimelineEvent::Kind::scroll;
    scroll.time = 3.0;
    scroll.location = {0.5, 0.75};
    scroll.scrollDX = 0;
    scroll.scrollDY = -12.5;

    TimelineEvent hover;
    hover.kind = TimelineEvent::Kind::hover;
    hover.time = 4.0;
    hover.location = {0.4, 0.4};
    hover.gesture = HoverGesture::circle;
    hover.area = NormalizedRect{0.3, 0.3, 0.2, 0.2};
    hover.gestureStart = 3.5;
    hover.pointingCursor = false;

    return {move, down, key, scroll, hover};
}

inline std::vector<TranscriptWord> sampleTranscript()
{
    return {{"Open", 0.5, 0.75}, {"the", 0.75, 0.875}, {"invoices/bills", 0.875, 1.5}};
}

} // namespace quorva::test
