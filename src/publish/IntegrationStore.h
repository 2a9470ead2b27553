#pragma once

// The application's one record of its cloud storage connections: the state
// of each provider's connection, its folder, running checks and the last
// problem found; saved across launches in the settings. Main thread only.

#include "publish/IntegrationTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>

namespace quorva {

class UserDefaults;

class IntegrationStore {
public:
    using Observer = std::function<void()>;

    // `authorizer` may be null (nothing can connect); `runner` may be null
    // only when nothing is ever connected or checked.
    IntegrationStore(std::shared_ptr<IntegrationAuthorizer> authorizer, UserDefaults& defaults, std::shared_ptr<TaskRunner> runner);
    explicit IntegrationStore(UserDefaults& defaults) : IntegrationStore(nullptr, defaults, {}) {}
    ~IntegrationStore();

    IntegrationConnection connection(IntegrationProvider provider) const;
    const std::map<IntegrationProvider, IntegrationConnection>& connections() const { return connections_; }
    const std::map<IntegrationProvider, StorageFolder>& storageFolders() const { return storageFolders_; }
    std::optional<StorageFolder> storageFolder(IntegrationProvider provider) const;
    const std::set<IntegrationProvider>& checkingStorage() const { return checkingStorage_; }
    std::optional<std::string> storageIssue(IntegrationProvider provider) const;
    int connectedCount() const;
    bool hasConnection() const { return connectedCount() > 0; }
    int storageChecks() const { return storageChecks_; }
    IntegrationAuthorizer* authorizer() const { return authorizer_.get(); }
    const std::shared_ptr<IntegrationAuthorizer>& authorizerPointer() const { return authorizer_; }
    // Why nothing can be signed in to in this build (no sign-in, or no OAuth
    // client configured), or none when it can.
    std::optional<std::string> signInUnavailableReason() const;

    void connect(IntegrationProvider provider);
    void cancel(IntegrationProvider provider);
    void disconnect(IntegrationProvider provider);
    void checkStorage(IntegrationProvider provider);
    void persist();

    // Views write these (a change equal to the current value tells nobody).
    void setConnection(IntegrationProvider provider, IntegrationConnection connection);
    void setStorageFolder(IntegrationProvider provider, std::optional<StorageFolder> folder);

    // Called on the main thread after every change.
    int addObserver(Observer observer);
    void removeObserver(int id);

private:
    struct SignIn {
        CancelFlagPtr cancel;
        unsigned generation = 0;
    };
    void notify();
    unsigned bump(IntegrationProvider provider) { return ++generation_[provider]; }
    // Drops the saved connection when the keyring no longer holds its credential.
    void probeKeyring();
    // Cancels the provider's sign-in under way, so that its late answer is
    // ignored, and leaves the provider not connected (nothing saved yet).
    void stopConnecting(IntegrationProvider provider);
    void finishConnecting(IntegrationProvider provider, std::optional<std::string> account,
                          std::optional<StorageFolder> folder);
    void failConnecting(IntegrationProvider provider, const std::string& message);
    void finishStorageCheck(IntegrationProvider provider, std::optional<StorageFolder> folder,
                            std::optional<std::string> issue);

    std::shared_ptr<IntegrationAuthorizer> authorizer_;
    UserDefaults& defaults_;
    std::shared_ptr<TaskRunner> runner_;
    std::map<IntegrationProvider, IntegrationConnection> connections_;
    std::map<IntegrationProvider, StorageFolder> storageFolders_;
    std::set<IntegrationProvider> checkingStorage_;
    std::map<IntegrationProvider, std::string> storageIssues_;
    std::map<IntegrationProvider, SignIn> tasks_;
    // Moves on with every sign-in, cancel, disconnect and recorded outcome,
    // so a result that arrives late can tell it is stale.
    std::map<IntegrationProvider, unsigned> generation_;
    std::map<int, Observer> observers_;
    int nextObserver_ = 1;
    int storageChecks_ = 0;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace quorva
