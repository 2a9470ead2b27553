#pragma once

// The export sheet: a grid of format cards in four groups and, once a
// format is chosen, a footer with the file name, the format's options, the
// destination and the main button that starts the export run. In publish
// mode it shows the publish section and publishes instead.

#include "export/ExportJobs.h"
#include "export/ExportSheetModel.h"

#include <QAbstractButton>
#include <QDialog>

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QButtonGroup;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class QWidget;

namespace quorva {

class ExportPublishing;
class FooterSlide;
class ToggleSwitch;
class ExportRun;
class UserDefaults;
class VideoProgress;

// One format as a card: badge, title with its "Soon" and "NEW" tags, the
// summary, and a selection circle. Disabled when not available.
class FormatCard : public QAbstractButton {
    Q_OBJECT
public:
    FormatCard(ExportFormat format, QWidget* parent = nullptr);
    ExportFormat format() const { return format_; }
    void setState(bool available, bool selected);
    bool isSelected() const { return selected_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double summaryHeight(double width) const;
    ExportFormat format_;
    bool available_ = true;
    bool selected_ = false;
};

// What the sheet needs of the application.
struct ExportSheetContext {
    std::vector<ExportSheetGuide> guides;
    UserDefaults* defaults = nullptr;
    std::shared_ptr<ExportPublishing> publishing; // required
    ExportJobRunner::OpenDocument openDocument;
    std::function<void(const std::string& title, const std::string& message)> alert;
    std::function<void(const std::filesystem::path&)> reveal; // default: the file manager
    // The folder chooser; default: the desktop's folder dialog.
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& start)> chooseFolder;
};

class ExportSheet : public QDialog {
    Q_OBJECT
public:
    ExportSheet(ExportSheetContext context, ExportSheetPurpose purpose, QWidget* parent = nullptr);
    ~ExportSheet() override;

    const ExportSheetModel& model() const { return model_; }
    const FooterSlide* footerSlide() const { return footerSlide_; }
    // What the main button does.
    void startExport();
    void choose(ExportFormat format);

protected:
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void build();
    QWidget* buildPublishSection();
    QWidget* buildFooter();
    void refresh();
    void chooseFolder();
    void storeSettings();

    ExportSheetContext context_;
    ExportSheetModel model_;
    VideoProgress* progress_ = nullptr;
    ExportJobRunner* jobs_ = nullptr;
    ExportRun* run_ = nullptr;

    QLabel* titleLabel_ = nullptr;
    QLabel* subtitleLabel_ = nullptr;
    QToolButton* closeButton_ = nullptr;
    std::map<ExportFormat, FormatCard*> cards_;
    QWidget* content_ = nullptr;
    QLabel* publishExplanation_ = nullptr;
    QLabel* formatWarning_ = nullptr;
    QLabel* storageWarning_ = nullptr;
    QFrame* footer_ = nullptr;
    FooterSlide* footerSlide_ = nullptr;
    QLineEdit* nameField_ = nullptr;
    QLabel* extensionLabel_ = nullptr;
    QWidget* cloudRow_ = nullptr;
    ToggleSwitch* cloudSwitch_ = nullptr;
    QLabel* cloudCaption_ = nullptr;
    QPushButton* mainButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
    QWidget* videoRow_ = nullptr;
    QLabel* narrationNote_ = nullptr;
    QWidget* gifRow_ = nullptr;
    QButtonGroup* soundGroup_ = nullptr;
    QButtonGroup* sizeGroup_ = nullptr;
    QButtonGroup* styleGroup_ = nullptr;
    ToggleSwitch* videoHighlights_ = nullptr;
    ToggleSwitch* gifHighlights_ = nullptr;
    QLabel* noteLabel_ = nullptr;
    QLabel* destinationLabel_ = nullptr;
    QPushButton* changeButton_ = nullptr;
};

} // namespace quorva
