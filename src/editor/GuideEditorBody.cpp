#include "editor/GuideEditorBody.h"

#include "look/SharedLook.h"

#include "document/DocumentError.h"
#include "document/GuideDocument.h"
#include "editor/AddStepActions.h"
#include "editor/EditorToolbarButtons.h"
#include "editor/EditorToolsSegment.h"
#include "editor/FramePickerSheet.h"
#include "editor/GuidePreview.h"
#include "editor/RecordingInspector.h"
#include "editor/StepInspector.h"
#include "editor/StepStage.h"
#include "editor/StepsRail.h"
#include "generation/GuideGenerator.h"
#include "model/ModelsState.h"
#include "model/UserDefaults.h"
#include "ondevice/Dictation.h"

#include <QAction>
#include <QGraphicsOpacityEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QWidgetAction>
#include <QDialog>
#include <QFrame>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QUndoStack>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <utility>

namespace quorva {

namespace {

// A row of the add-step menu.
class MenuRow : public QWidget {
    Q_OBJECT

public:
    MenuRow(const QString& title, const QString& detail, QWidget* parent) : QWidget(parent)
    {
        setMinimumWidth(320);
        setAttribute(Qt::WA_Hover);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(10, 8, 10, 8);
        column->setSpacing(2);
        auto* heading = new QLabel(title, this);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        auto* explanation = new QLabel(detail, this);
        explanation->setWordWrap(true);
        setLookStyleSheet(explanation, "color:@inkSecondary;");
        column->addWidget(heading);
        column->addWidget(explanation);
        setAccessibleName(title);
    }

signals:
    void clicked();

protected:
    void changeEvent(QEvent* event) override
    {
        QWidget::changeEvent(event);
        if (event->type() == QEvent::EnabledChange) {
            auto* effect = new QGraphicsOpacityEffect(this);
            effect->setOpacity(isEnabled() ? 1.0 : 0.45);
            setGraphicsEffect(effect);
        }
    }
    void paintEvent(QPaintEvent*) override
    {
        if (!isEnabled() || !underMouse())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::hover().current());
        painter.drawRoundedRect(rect(), 8, 8);
    }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (isEnabled() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            emit clicked();
    }
};

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::VLine);
    line->setFixedWidth(1);
    setLookStyleSheet(line, "color:@#E2E2E6/#48484E;background:@#E2E2E6/#48484E;");
    return line;
}

} // namespace

GuideEditorBody::GuideEditorBody(EditorHost host, SessionSummary session, GuideDocument* document, QWidget* parent)
    : QWidget(parent), host_(std::move(host)), session_(std::move(session)), document_(document),
      undoStack_(new QUndoStack(this))
{
    setObjectName("guideEditor");
    if (host_.makeDictation)
        dictation_ = host_.makeDictation();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildToolbar());

    saveNotice_ = new QLabel(this);
    saveNotice_->setTextFormat(Qt::PlainText);
    saveNotice_->setObjectName("saveFailedNotice");
    saveNotice_->setWordWrap(true);
    setLookStyleSheet(saveNotice_, "background:@#FDECEA/#3A2422;color:@#8A1C12/#FF6B5E;padding:8px 20px;");
    saveNotice_->hide();
    column->addWidget(saveNotice_);
    banner_ = new QLabel(this);
    banner_->setTextFormat(Qt::PlainText);
    banner_->setObjectName("captureBanner");
    banner_->setAlignment(Qt::AlignCenter);
    setLookStyleSheet(banner_, "background:rgba(78,172,232,26);font-weight:600;padding:8px;");
    banner_->hide();
    column->addWidget(banner_);
    notes_ = new QLabel(this);
    notes_->setTextFormat(Qt::PlainText);
    notes_->setObjectName("notesStrip");
    notes_->setWordWrap(true);
    setLookStyleSheet(notes_, "color:@inkSecondary;padding:8px 20px;");
    notes_->hide();
    column->addWidget(notes_);
    // The models download, fail or come back with the network on their own:
    // a note that speaks of them is read again every second.
    auto* notesWatch = new QTimer(this);
    notesWatch->setInterval(1000);
    connect(notesWatch, &QTimer::timeout, this, [this] {
        if (document_ && host_.modelsState
            && std::count(document_->guide().notes.begin(), document_->guide().notes.end(),
                          std::string(generation::kModelNotReadyNote)) > 0)
            refreshNotes();
    });
    notesWatch->start();

    // The three pane slots: steps, stage, inspector.
    auto* panes = new QHBoxLayout;
    panes->setSpacing(0);
    panes->addWidget(buildRail());
    stageSlot_ = new QWidget(this);
    stageSlot_->setObjectName("stageSlot");
    stageLayout_ = new QVBoxLayout(stageSlot_);
    stageLayout_->setContentsMargins(0, 0, 0, 0);
    noSteps_ = new QLabel("No steps\nAdd a step with the button on the left.", stageSlot_);
    noSteps_->setAlignment(Qt::AlignCenter);
    stageLayout_->addWidget(noSteps_);
    stage_ = new StepStage(document, &tools_, undoStack_, dictation_.get(), host_, UserDefaults::standard(), stageSlot_);
    stageLayout_->addWidget(stage_, 1);
    panes->addWidget(divider(this));
    panes->addWidget(stageSlot_, 1);
    inspectorSlot_ = new QWidget(this);
    inspectorSlot_->setObjectName("inspectorSlot");
    auto* inspectorColumn = new QVBoxLayout(inspectorSlot_);
    inspectorColumn->setContentsMargins(0, 0, 0, 0);
    inspector_ = new StepInspector(document, &tools_, undoStack_, UserDefaults::standard(), inspectorSlot_);
    inspectorColumn->addWidget(inspector_);
    panes->addWidget(divider(this));
    panes->addWidget(inspectorSlot_);
    column->addLayout(panes, 1);

    auto* copy = new QShortcut(QKeySequence("Ctrl+Shift+C"), this);
    connect(copy, &QShortcut::activated, this, [this] {
        if (document_ && host_.copyForMarkdown)
            host_.copyForMarkdown(*document_);
    });

    if (document_) {
        connect(document_, &GuideDocument::guideChanged, this, &GuideEditorBody::guideChanged);
        connect(document_, &GuideDocument::selectedStepIDChanged, this, [this] {
            refreshRail();
            refreshStage();
        });
        connect(document_, &GuideDocument::saveFailed, this, &GuideEditorBody::showSaveFailed);
    }
    refreshTexts();
    refreshRail();
    refreshStage();
    refreshStatus();
}

GuideEditorBody::~GuideEditorBody()
{
    removeEditMenu();
    if (windowTitleBefore_ && window() != this)
        window()->setWindowTitle(*windowTitleBefore_);
    if (dictation_)
        dictation_->cancel();
    // Saving again as the editor goes away (writes only when dirty; a failed
    // save keeps the document dirty for its owner's next try).
    if (document_)
        document_->save();
}

QWidget* GuideEditorBody::buildToolbar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName("editorToolbar");
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    row->addWidget(makeBackToGuidesButton(host_, bar));

    auto* rename = new QToolButton(bar);
    rename->setObjectName("renameButton");
    rename->setText(QString::fromUtf8("\u270E"));
    rename->setToolTip("Rename this guide");
    rename->setAccessibleName("Rename guide");
    rename->setAutoRaise(true);
    row->addWidget(rename);
    auto* titleColumn = new QVBoxLayout;
    titleColumn->setSpacing(1);
    titleField_ = new QLineEdit(bar);
    titleField_->setObjectName("titleField");
    titleField_->setPlaceholderText("Guide title");
    titleField_->setAccessibleName("Guide title");
    titleField_->setFrame(false);
    titleField_->setMinimumWidth(120);
    titleField_->setMaximumWidth(260);
    QFont headline = titleField_->font();
    headline.setBold(true);
    titleField_->setFont(headline);
    summary_ = new QLabel(bar);
    summary_->setObjectName("summaryLine");
    setLookStyleSheet(summary_, "color:@inkSecondary;");
    titleColumn->addWidget(titleField_);
    titleColumn->addWidget(summary_);
    row->addLayout(titleColumn);
    connect(rename, &QToolButton::clicked, this, [this] {
        titleField_->setFocus();
        titleField_->selectAll();
    });
    // Every keystroke goes straight into the guide's title: no undo step,
    // nothing trimmed; the change hook saves it.
    connect(titleField_, &QLineEdit::textEdited, this, [this](const QString& text) {
        if (!document_)
            return;
        Guide guide = document_->guide();
        guide.title = text.toStdString();
        document_->setGuide(std::move(guide));
    });
    connect(titleField_, &QLineEdit::returnPressed, titleField_, &QLineEdit::clearFocus);
    connect(titleField_, &QLineEdit::textChanged, this, [this] {
        const int wanted = titleField_->fontMetrics().horizontalAdvance(titleField_->text()) + 16;
        titleField_->setFixedWidth(std::clamp(wanted, 120, 260));
    });

    row->addStretch();
    row->addWidget(new EditorToolsSegment(&tools_, bar));
    row->addStretch();

    auto* copy = new QToolButton(bar);
    copy->setObjectName("copyForMarkdown");
    copy->setText("Copy for Markdown");
    copy->setToolTip("Copy the guide, then paste it into GitHub, Jira or Notion with every screenshot (Ctrl+Shift+C)");
    copy->setAutoRaise(true);
    copy->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(copy, &QToolButton::clicked, this, [this] {
        if (document_ && host_.copyForMarkdown)
            host_.copyForMarkdown(*document_);
    });
    connect(copy, &QToolButton::customContextMenuRequested, this, [this, copy](const QPoint& at) {
        // The menu pops up and answers later: the editor may be rebuilt meanwhile.
        auto* menu = new QMenu(this);
        menu->setObjectName("copyMenu");
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->addAction("Copy for Markdown (with screenshots)", this, [this] {
            if (document_ && host_.copyForMarkdown)
                host_.copyForMarkdown(*document_);
        });
        menu->addAction("Copy Markdown (text only)", this, [this] {
            if (document_ && host_.copyMarkdownText)
                host_.copyMarkdownText(*document_);
        });
        menu->popup(copy->mapToGlobal(at));
    });
    row->addWidget(copy);
    auto* preview = new QToolButton(bar);
    preview->setObjectName("previewButton");
    preview->setText("Preview");
    preview->setToolTip("Preview every step of the guide");
    preview->setAutoRaise(true);
    connect(preview, &QToolButton::clicked, this, &GuideEditorBody::showPreview);
    row->addWidget(preview);
    auto* download = new QPushButton("Download", bar);
    download->setObjectName("downloadButton");
    download->setToolTip(QString::fromUtf8("Download this guide (PDF, video, GIF\u2026)"));
    download->setDefault(false);
    connect(download, &QPushButton::clicked, this, [this] {
        if (host_.requestExport)
            host_.requestExport(session_.id);
    });
    row->addWidget(download);
    auto* more = new QToolButton(bar);
    more->setObjectName("moreButton");
    more->setText(QString::fromUtf8("\u22EF"));
    more->setToolTip("More");
    more->setAutoRaise(true);
    more->setPopupMode(QToolButton::InstantPopup);
    auto* moreMenu = new QMenu(more);
    moreMenu->addAction(QString::fromUtf8("Recording Details\u2026"), this, &GuideEditorBody::showDetails);
    moreMenu->addAction(QString::fromUtf8("Regenerate Guide\u2026"), this, &GuideEditorBody::confirmRegenerate);
    auto* unpublish = moreMenu->addAction(QString::fromUtf8("Unpublish\u2026"), this, &GuideEditorBody::confirmUnpublish);
    unpublish->setObjectName("unpublishAction");
    // Offered only while the guide has a published copy.
    auto offerUnpublish = [this, unpublish] {
        unpublish->setVisible(host_.isPublished && host_.unpublish && host_.isPublished(session_.id));
    };
    offerUnpublish();
    connect(moreMenu, &QMenu::aboutToShow, this, offerUnpublish);
    more->setMenu(moreMenu);
    row->addWidget(more);
    row->addWidget(makeHelpButton(host_, bar));
    return bar;
}

QWidget* GuideEditorBody::buildRail()
{
    auto* add = new QPushButton(QString::fromUtf8("+  Add step  \u25BE"), this);
    add->setObjectName("addStepButton");
    add->setAccessibleName("Add step");
    setLookStyleSheet(add, "QPushButton{background:#0075DE;color:white;font-weight:600;border-radius:7px;"
                       "min-height:32px;}QPushButton:hover{background:#0068C6;}");
    connect(add, &QPushButton::clicked, this, &GuideEditorBody::showAddStepMenu);
    rail_ = new StepsRail(document_, &tools_, undoStack_, add, this);
    rail_->setObjectName("railSlot");
    return rail_;
}

std::optional<std::pair<std::size_t, int>> GuideEditorBody::currentStepIndex(const Guide& guide,
                                                                             const std::optional<Uuid>& selected)
{
    if (guide.steps.empty())
        return std::nullopt;
    std::size_t index = 0;
    if (selected)
        for (std::size_t i = 0; i < guide.steps.size(); ++i)
            if (guide.steps[i].id == *selected) {
                index = i;
                break;
            }
    return std::pair{index, int(index) + 1};
}

QString GuideEditorBody::summaryLine(std::size_t steps, double seconds)
{
    const auto whole = std::int64_t(std::isfinite(seconds) && seconds > 0 ? std::floor(seconds) : 0);
    return QString("%1 %2 \u00B7 %3:%4")
        .arg(steps)
        .arg(steps == 1 ? "step" : "steps")
        .arg(whole / 60)
        .arg(whole % 60, 2, 10, QChar('0'));
}

void GuideEditorBody::guideChanged()
{
    if (!document_)
        return;
    document_->markDirty();
    refreshTexts();
    refreshRail();
    refreshStage();
}

void GuideEditorBody::refreshTexts()
{
    if (!document_)
        return;
    const Guide& guide = document_->guide();
    if (!titleField_->hasFocus() && titleField_->text().toStdString() != guide.title) {
        titleField_->setText(QString::fromStdString(guide.title));
        titleField_->setCursorPosition(0); // a long title shows its beginning
    }
    summary_->setText(summaryLine(guide.steps.size(), document_->manifest().duration));
    if (isVisible() && window() != this)
        window()->setWindowTitle(QString::fromStdString(guide.title));
    const int wanted = titleField_->fontMetrics().horizontalAdvance(titleField_->text()) + 16;
    titleField_->setFixedWidth(std::clamp(wanted, 120, 260));
    refreshNotes();
}

void GuideEditorBody::refreshNotes()
{
    if (!document_)
        return;
    QStringList lines;
    for (const auto& note : document_->guide().notes) {
        std::string shown = note;
        // The stored note is what was true when the guide was made.
        if (note == generation::kModelNotReadyNote && host_.modelsState)
            shown = editorNarrationNote(host_.modelsState());
        lines << QString::fromUtf8("\u2022  ") + QString::fromStdString(shown);
    }
    const QString text = lines.join('\n');
    if (notes_->text() != text)
        notes_->setText(text);
    notes_->setVisible(!lines.isEmpty());
}

void GuideEditorBody::refreshStatus()
{
    const auto status = host_.captureStatus ? host_.captureStatus() : std::nullopt;
    banner_->setVisible(status.has_value());
    if (status)
        banner_->setText(QString::fromStdString(*status));
}

void GuideEditorBody::refreshRail()
{
    if (rail_)
        rail_->refresh();
}

void GuideEditorBody::refreshStage()
{
    if (!document_)
        return;
    const Guide& guide = document_->guide();
    const auto current = currentStepIndex(guide, document_->selectedStepID());
    noSteps_->setVisible(!current);
    stage_->setVisible(current.has_value());
    inspectorSlot_->setVisible(current.has_value());
    if (!current)
        return;
    const Step& step = guide.steps[current->first];
    stage_->setStep(step, current->second);
    inspector_->setStep(step, current->second);
}

void GuideEditorBody::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!appeared_ && document_) {
        appeared_ = true;
        if (!document_->selectedStepID() && !document_->guide().steps.empty())
            document_->setSelectedStepID(document_->guide().steps.front().id);
        // Dictation then finds the speech model loaded; nothing waits for it.
        if (host_.warmUpSpeechModel)
            host_.warmUpSpeechModel();
    }
    installEditMenu();
    if (window() != this && !windowTitleBefore_)
        windowTitleBefore_ = window()->windowTitle();
    refreshTexts();
}

void GuideEditorBody::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    removeEditMenu();
    // The window's own title comes back when the editor leaves it.
    if (windowTitleBefore_ && window() != this)
        window()->setWindowTitle(*std::exchange(windowTitleBefore_, std::nullopt));
    // A dictation in progress stops and its recording is dropped.
    if (dictation_)
        dictation_->cancel();
    if (document_)
        document_->save();
}

void GuideEditorBody::installEditMenu()
{
    auto* main = qobject_cast<QMainWindow*>(window());
    if (!main || editMenu_)
        return;
    editMenu_ = main->menuBar()->addMenu("&Edit");
    editMenu_->setObjectName("editMenu");
    undoAction_ = undoStack_->createUndoAction(editMenu_, "Undo");
    undoAction_->setShortcut(QKeySequence::Undo);
    redoAction_ = undoStack_->createRedoAction(editMenu_, "Redo");
    redoAction_->setShortcuts({QKeySequence("Ctrl+Shift+Z"), QKeySequence("Ctrl+Y")});
    editMenu_->addAction(undoAction_);
    editMenu_->addAction(redoAction_);
    editMenu_->addSeparator();
    editMenu_->addAction("Rename Guide", this, [this] {
        titleField_->setFocus();
        titleField_->selectAll();
    });
}

void GuideEditorBody::removeEditMenu()
{
    if (!editMenu_)
        return;
    if (auto* main = qobject_cast<QMainWindow*>(window()))
        main->menuBar()->removeAction(editMenu_->menuAction());
    delete editMenu_.data();
    undoAction_ = redoAction_ = nullptr;
}

void GuideEditorBody::showSaveFailed(const QString& description)
{
    saveNotice_->setText("Couldn't save your changes: " + description
                         + " Your edits are kept, and Quorva tries again with your next change and when you leave.");
    saveNotice_->show();
    // The notice goes once a later save went through.
    auto* check = new QTimer(saveNotice_);
    check->setInterval(1000);
    connect(check, &QTimer::timeout, this, [this, check] {
        if (document_ && !document_->isDirty()) {
            saveNotice_->hide();
            check->deleteLater();
        }
    });
    check->start();
}

// Sheets and menus of the editor open without waiting and belong to it: when
// the open guide changes and the editor is rebuilt, they go with it, and what
// they were asked to do is dropped.
void GuideEditorBody::showPreview()
{
    if (!document_)
        return;
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("previewSheet");
    dialog->setWindowTitle("Preview");
    dialog->setMinimumSize(900, 700);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new GuidePreview(document_, UserDefaults::standard(), dialog), 1);
    auto* buttons = new QDialogButtonBox(dialog);
    auto* done = buttons->addButton("Done", QDialogButtonBox::AcceptRole);
    done->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    column->addWidget(buttons);
    dialog->open();
}

void GuideEditorBody::showAddStepMenu()
{
    if (!document_)
        return;
    auto* button = findChild<QPushButton*>("addStepButton");
    auto* menu = new QMenu(this);
    menu->setObjectName("addStepMenu");
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // One row: the title over its explanation; a disabled row is faded and takes no click.
    const auto row = [this, menu](const QString& title, const QString& detail, bool enabled,
                                  void (GuideEditorBody::*chosen)()) {
        auto* action = new QWidgetAction(menu);
        auto* face = new MenuRow(title, detail, menu);
        face->setEnabled(enabled);
        action->setDefaultWidget(face);
        action->setEnabled(enabled);
        // A click on the row and Return on the highlighted row both trigger the action.
        connect(face, &MenuRow::clicked, action, [menu, action] {
            menu->close();
            action->trigger();
        });
        connect(action, &QAction::triggered, this, [this, chosen] {
            if (document_)
                (this->*chosen)();
        });
        menu->addAction(action);
    };
    row("Capture new shot", "Record a bit more. New steps are added to the end of this guide.",
        host_.canCaptureNewShot && host_.canCaptureNewShot(), &GuideEditorBody::captureNewShot);
    row("Add from recorded frames", "Pick moments from the original recording. They slot in by time.", true,
        &GuideEditorBody::showFramePicker);
    row("Upload images", "PNG or JPG, one step per image.", true, &GuideEditorBody::chooseImages);
    menu->addSeparator();
    row("Add result screenshot", "How things looked at the end of the recording.", !document_->hasResultStep(),
        &GuideEditorBody::addResultStep);
    menu->popup(button ? button->mapToGlobal(QPoint(0, button->height())) : QCursor::pos());
}

void GuideEditorBody::captureNewShot()
{
    if (document_ && host_.captureNewShot)
        host_.captureNewShot(document_->sessionID());
}

void GuideEditorBody::showFramePicker()
{
    if (!document_)
        return;
    auto* sheet = new FramePickerSheet(document_, undoStack_, this);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
}

void GuideEditorBody::chooseImages()
{
    auto* dialog = new QFileDialog(this, "Upload images", QString(), "Images (*.png *.jpg *.jpeg)");
    dialog->setObjectName("uploadImagesDialog");
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    connect(dialog, &QFileDialog::filesSelected, this, &GuideEditorBody::uploadImages);
    dialog->open();
}

void GuideEditorBody::uploadImages(const QStringList& files)
{
    if (files.isEmpty() || !document_)
        return;
    std::vector<std::filesystem::path> paths;
    for (const auto& file : files)
        paths.emplace_back(file.toStdString());
    if (const auto failure = addstep::uploadImages(*document_, paths, undoStack_); failure && host_.showAlert)
        host_.showAlert("Couldn't add the images", *failure);
}

void GuideEditorBody::addResultStep()
{
    if (document_)
        addstep::addResultStep(*document_, undoStack_);
}

void GuideEditorBody::showDetails()
{
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName("detailsSheet");
    dialog->setWindowTitle("Recording details");
    dialog->setMinimumSize(820, 640);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new RecordingInspector(session_, host_.sessionsRoot ? host_.sessionsRoot() : session_.directory.parent_path(),
                                             FolderReveal::desktop(), dialog),
                      1);
    auto* buttons = new QDialogButtonBox(dialog);
    buttons->addButton("Done", QDialogButtonBox::AcceptRole)->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    column->addWidget(buttons);
    dialog->open();
}

void GuideEditorBody::confirmRegenerate()
{
    if (!document_)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, "Regenerate this guide?",
                                "Your edits to this guide will be replaced.", QMessageBox::Cancel, this);
    box->setObjectName("confirmRegenerate");
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* regenerate = box->addButton("Regenerate", QMessageBox::DestructiveRole);
    regenerate->setObjectName("regenerateButton");
    connect(box, &QMessageBox::buttonClicked, this, [this, regenerate](QAbstractButton* clicked) {
        if (clicked == regenerate && host_.generateGuide && document_)
            host_.generateGuide(document_->sessionID());
    });
    box->open();
}

void GuideEditorBody::confirmUnpublish()
{
    if (!host_.unpublish)
        return;
    auto* box = new QMessageBox(QMessageBox::Warning, "Unpublish this guide?",
                                "It moves to the trash in your cloud and its link stops working. You can publish it "
                                "again any time; it gets a new link.",
                                QMessageBox::Cancel, this);
    box->setObjectName("confirmUnpublish");
    box->setAttribute(Qt::WA_DeleteOnClose);
    auto* confirm = box->addButton("Unpublish", QMessageBox::DestructiveRole);
    confirm->setObjectName("unpublishButton");
    const Uuid id = session_.id;
    QPointer<GuideEditorBody> self(this);
    connect(box, &QMessageBox::buttonClicked, this, [self, confirm, id](QAbstractButton* clicked) {
        if (clicked != confirm || !self || !self->host_.unpublish)
            return;
        auto alert = self->host_.showAlert;
        self->host_.unpublish(id, [alert](std::optional<std::string> error) {
            if (error && alert)
                alert("Couldn\u2019t unpublish the guide", *error);
        });
    });
    box->open();
}

} // namespace quorva

#include "GuideEditorBody.moc"
