#pragma once

// The keys of the user's settings, each named once. Stored values keep their
// type (see UserDefaults); a key's owner documents its type and default.
namespace quorva::settings {

// Library folders and guide assignments (data: compact JSON).
inline constexpr const char* guidesFolders = "guides.folders";
// Hide sign-in details in generated guides (Boolean, default true).
inline constexpr const char* hideSignInDetails = "privacy.hideSignInDetails";
// First-run setup (Boolean; integer step; path is only ever removed).
inline constexpr const char* hasFinishedSetup = "hasFinishedSetup";
inline constexpr const char* setupStep = "setup.step";
inline constexpr const char* setupPath = "setup.path";
// Record narration with the microphone (Boolean).
inline constexpr const char* recordNarration = "recordNarration";
// The library window's saved frame (text).
inline constexpr const char* libraryWindowFrame = "libraryWindowFrame";
// Remote configuration cache and the last notice seen.
inline constexpr const char* remoteConfigCache = "remoteConfig.cache";
inline constexpr const char* remoteConfigSeenNotice = "remoteConfig.seenNotice";
// The maker's service: its base address (https) and the request signing key
// (64 lower-case hexadecimal digits; never logged or shown). No key ships
// with the build: without one, issue reports can't be sent.
inline constexpr const char* serviceBaseURL = "service.baseURL";
inline constexpr const char* serviceSigningKey = "service.signingKey";
// The maker's support e-mail address and pages (https addresses).
inline constexpr const char* supportAddress = "support.address";
inline constexpr const char* makerWebSite = "maker.webSite";
inline constexpr const char* makerPrivacyPolicy = "maker.privacyPolicy";
inline constexpr const char* makerTerms = "maker.terms";
inline constexpr const char* makerChangeLog = "maker.changeLog";
// The version that ran last, for the update controller.
inline constexpr const char* updatesLastRunVersion = "updates.lastRunVersion";

} // namespace quorva::settings
