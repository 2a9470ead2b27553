#pragma once

// The small window a share as PDF shows while its PDF is drawn on a worker:
// what is happening, how far it got and a Cancel button. Closing it cancels
// too. It closes itself once the PDF is handed to the desktop.

#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QProgressBar;

namespace quorva {

class DesktopHandoff;
class GuideDocument;
class UserDefaults;

class SharePDFWindow : public QWidget {
    Q_OBJECT
public:
    explicit SharePDFWindow(QWidget* parent = nullptr);
    ~SharePDFWindow() override;

    // Shares `document` in the background with this window showing; the
    // window deletes itself when the share ends. `failed` gets the sentence
    // of a failure (never called for a cancelled share). Throws only when
    // the guide can't be copied (the window is then not shown). `executor`
    // runs the drawing (the shared thread pool when empty).
    static SharePDFWindow* start(GuideDocument& document, const UserDefaults& defaults,
                                 std::shared_ptr<DesktopHandoff> desktop,
                                 std::function<void(const std::string&)> failed,
                                 std::function<void(std::function<void()>)> executor = {});

    double fraction() const;
    void cancel();

signals:
    void finished();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QProgressBar* bar_ = nullptr;
    std::shared_ptr<std::atomic<bool>> cancel_ = std::make_shared<std::atomic<bool>>(false);
    bool done_ = false;
};

} // namespace quorva
