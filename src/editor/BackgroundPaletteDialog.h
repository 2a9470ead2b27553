#pragma once

// "Manage Background Color": a hex field, a preview tile and a colour chip
// per backdrop swatch. Save stores the palette setting (only colours that
// differ from the built-in ones), Reset clears it, Cancel keeps it. The
// chip opens the desktop's colour dialog bound to that one swatch.

#include "editor/PaletteDrafts.h"

#include <QDialog>
#include <QPointer>

#include <map>

#include <QColorDialog>
class QLineEdit;
class QPushButton;
class QToolButton;

namespace quorva {

class UserDefaults;

class BackgroundPaletteDialog : public QDialog {
    Q_OBJECT

public:
    explicit BackgroundPaletteDialog(UserDefaults& defaults, QWidget* parent = nullptr);
    ~BackgroundPaletteDialog() override;

    const palette::Drafts& drafts() const { return drafts_; }
    void setDraft(const std::string& swatch, const QString& typed);
    // Binds the colour dialog to one swatch.
    void pick(const std::string& swatch);
    void save();
    void resetToDefault();
    QColorDialog* colorDialog() const { return colors_; }

    void done(int result) override;

private:
    void refresh();
    std::string stored() const;

    UserDefaults& defaults_;
    palette::Drafts drafts_;
    std::map<std::string, QLineEdit*> fields_;
    std::map<std::string, QWidget*> tiles_;
    std::map<std::string, QToolButton*> chips_;
    std::optional<std::string> picking_;
    QPointer<QColorDialog> colors_;
    QPushButton* reset_;
    QPushButton* save_;
};

} // namespace quorva
