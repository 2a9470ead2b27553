#include "editor/EditorSettingsObserver.h"

#include <QCoreApplication>
#include <QPointer>

namespace quorva {

UserDefaults::ObserverId observeEditorSettings(UserDefaults& defaults, QObject* view, std::function<void()> refresh)
{
    QPointer<QObject> self(view);
    return defaults.addObserver([self, refresh = std::move(refresh)](const std::string& key) {
        if (key.rfind("editor.", 0) != 0)
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, refresh] {
                if (self)
                    refresh();
            },
            Qt::QueuedConnection);
    });
}

} // namespace quorva
