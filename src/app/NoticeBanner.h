#pragma once

// The notices of the library window (AppNotice): a band above its content,
// one row per notice, each closed only by a click on its Close button. Nothing
// in it takes the keyboard's focus, so a person who goes on typing never
// closes a notice unseen.

#include "look/AppTypes.h"

#include <QWidget>

#include <functional>
#include <vector>

class QVBoxLayout;

namespace quorva {

class NoticeBanner final : public QWidget {
public:
    explicit NoticeBanner(std::function<void(const Uuid&)> dismiss, QWidget* parent = nullptr);

    // Shows these notices (none hides the band).
    void setNotices(const std::vector<AppNotice>& notices);

private:
    std::function<void(const Uuid&)> dismiss_;
    QVBoxLayout* rows_ = nullptr;
    std::vector<Uuid> shown_;
};

} // namespace quorva
