#pragma once

// The real services of the running application: X11 capture and shortcuts,
// desktop permissions, the on-device model stores and engines, the polisher.
// Generation of a guide from a recording joins when the generation driver
// exists; until then StandInGeneration refuses with a clear message.

#include "app/AppServices.h"
#include "model/SessionStore.h"

#include <QObject>

#include <memory>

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
std::unique_ptr<HotKeyService> makeX11HotKeyService(UserDefaults& defaults);
// Lists the displays to record; window recording is offered once the full
// picker exists.
std::unique_ptr<RecordPicker> makeDisplayPicker();
std::unique_ptr<GenerationDriver> makeStandInGeneration();
std::unique_ptr<PolishService> makePolishService();
std::unique_ptr<PictureCaches> makePictureCaches();

} // namespace quorva
