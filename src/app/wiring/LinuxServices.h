#pragma once

// The real services of the running application: X11 capture, the record
// picker and shortcuts, desktop permissions, the on-device model stores and
// engines, guide generation over the speech engine, the polisher.

#include "app/AppServices.h"
#include "app/X11HotKeyService.h" // the shortcuts, made there
#include "model/SessionStore.h"

#include <QObject>

#include <functional>

#include <memory>
#include <optional>
#include <string>

class QWidget;

namespace quorva {

class UserDefaults;
class LanguageModelStore;
class WhisperModelStore;
class PermissionPlatform;
class HotKeyRegistrar;

std::unique_ptr<RecordingBackend> makeLinuxRecordingBackend(const SessionStore& store,
                                                            std::shared_ptr<PermissionPlatform> permissions);
std::unique_ptr<ShotMerging> makeSessionMerging();
std::unique_ptr<PermissionService> makePermissionService(std::shared_ptr<PermissionPlatform> platform,
                                                         UserDefaults& defaults);
std::shared_ptr<PermissionPlatform> makeLinuxPermissionPlatform();
// The floating picker of a display or window; `libraryWindow` answers the
// library window when it exists (the picker's anchor), else null.
std::unique_ptr<RecordPicker> makeRecordPicker(std::function<QWidget*()> libraryWindow);
// The guide pipeline with narration from the shared speech engine.
std::unique_ptr<GenerationDriver> makeOnDeviceGeneration();
std::unique_ptr<PolishService> makePolishService();
// Tells the desktop-file id (or window class) of the application in front
// each time another one comes forward; does nothing without an X display.
std::unique_ptr<QObject> makeActiveApplicationWatcher(std::function<void(std::optional<std::string>)> onChange);
std::unique_ptr<PictureCaches> makePictureCaches();

} // namespace quorva
