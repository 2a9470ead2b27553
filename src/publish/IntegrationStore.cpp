#include "publish/IntegrationStore.h"

#include "model/JsonCoding.h"
#include "model/UserDefaults.h"

namespace quorva {

namespace {
const char* const kConnectedKey = "integrations.connected";
const char* const kFoldersKey = "integrations.storageFolders";
} // namespace

IntegrationStore::IntegrationStore(std::shared_ptr<IntegrationAuthorizer> authorizer, UserDefaults& defaults,
                                   std::shared_ptr<TaskRunner> runner)
    : authorizer_(std::move(authorizer)), defaults_(defaults), runner_(std::move(runner))
{
    std::map<std::string, std::string> saved;
    if (const auto value = defaults_.object(kConnectedKey); value && value->is_object()) {
        bool allText = true;
        for (const auto& [key, item] : value->items())
            allText = allText && item.is_string();
        if (allText)
            for (const auto& [key, item] : value->items())
                saved[key] = item.get<std::string>();
    }
    std::map<std::string, StorageFolder> folders;
    if (const auto bytes = defaults_.data(kFoldersKey)) {
        try {
            const auto json = parseJsonText(*bytes);
            if (!json.is_object())
                throw std::runtime_error("not an object");
            for (const auto& [key, item] : json.items())
                folders[key] = StorageFolder::fromJson(item);
        } catch (const std::exception&) {
            folders.clear(); // one bad folder fails the whole value
        }
    }
    bool dropped = false;
    bool probe = false;
    for (const auto& [key, account] : saved) {
        if (key != providerIdentifier(IntegrationProvider::googleDrive))
            continue;
        // The keyring is asked off the interface thread when there is a
        // worker (its service may be slow to answer, or not answer).
        if (authorizer_ && !runner_ && authorizer_->credentialIsGone(IntegrationProvider::googleDrive)) {
            dropped = true;
            continue;
        }
        probe = authorizer_ && runner_;
        connections_[IntegrationProvider::googleDrive] =
            IntegrationConnection::connected(account.empty() ? std::nullopt : std::optional(account));
        if (const auto it = folders.find(key); it != folders.end())
            storageFolders_[IntegrationProvider::googleDrive] = it->second;
    }
    if (dropped)
        persist();
    if (probe)
        probeKeyring();
}

void IntegrationStore::probeKeyring()
{
    static constexpr auto drive = IntegrationProvider::googleDrive;
    const unsigned generation = bump(drive);
    auto authorizer = authorizer_;
    auto runner = runner_;
    std::weak_ptr<bool> alive = alive_;
    runner_->background([this, authorizer, runner, alive, generation] {
        bool gone = false;
        try {
            gone = authorizer->credentialIsGone(drive);
        } catch (...) {
        }
        if (!gone)
            return;
        runner->post([this, alive, generation] {
            // A connect, cancel or disconnect since then has the last word.
            const auto living = alive.lock();
            if (!living || !*living || generation_[drive] != generation ||
                connection(drive).kind != IntegrationConnection::Kind::connected)
                return;
            connections_.erase(drive);
            storageFolders_.erase(drive);
            persist();
            notify();
        });
    });
}

IntegrationStore::~IntegrationStore()
{
    *alive_ = false;
    for (auto& [provider, task] : tasks_)
        if (task.cancel)
            task.cancel->cancel();
}

IntegrationConnection IntegrationStore::connection(IntegrationProvider provider) const
{
    const auto it = connections_.find(provider);
    return it == connections_.end() ? IntegrationConnection{} : it->second;
}

std::optional<StorageFolder> IntegrationStore::storageFolder(IntegrationProvider provider) const
{
    const auto it = storageFolders_.find(provider);
    if (it == storageFolders_.end())
        return std::nullopt;
    return it->second;
}

std::optional<std::string> IntegrationStore::storageIssue(IntegrationProvider provider) const
{
    const auto it = storageIssues_.find(provider);
    if (it == storageIssues_.end())
        return std::nullopt;
    return it->second;
}

int IntegrationStore::connectedCount() const
{
    int count = 0;
    for (const auto& [provider, connection] : connections_)
        count += connection.isConnected();
    return count;
}

void IntegrationStore::connect(IntegrationProvider provider)
{
    if (provider != IntegrationProvider::googleDrive)
        return;
    if (connection(provider).kind == IntegrationConnection::Kind::authorizing)
        return;
    const unsigned generation = bump(provider);
    connections_[provider] = IntegrationConnection::authorizing();
    storageIssues_.erase(provider);
    const auto folder = storageFolder(provider);
    auto cancel = std::make_shared<CancelFlag>();
    tasks_[provider] = {cancel, generation};
    notify();
    if (!authorizer_ || !runner_) {
        failConnecting(provider, GoogleAuthError(GoogleAuthError::Kind::notConfigured).what());
        return;
    }
    auto authorizer = authorizer_;
    std::weak_ptr<bool> alive = alive_;
    auto runner = runner_; // kept alive by the work that uses it
    runner_->background([this, alive, authorizer, runner, provider, folder, cancel, generation] {
        auto report = [&](std::function<void()> action) {
            runner->post([this, alive, action = std::move(action)] {
                if (alive.lock())
                    action();
            });
        };
        try {
            auto account = authorizer->connect(provider, cancel);
            if (cancel->isCancelled())
                throw OperationCancelled();
            auto prepared = authorizer->prepareStorage(provider, folder);
            report([this, provider, account, prepared, cancel, generation, authorizer, runner] {
                // Checked on the main thread right before writing, so a
                // cancelled or superseded sign-in never writes its result.
                if (cancel->isCancelled() || generation_[provider] != generation) {
                    // Only this sign-in's own credential goes; a newer one stays.
                    runner->background([authorizer, provider, cancel] { authorizer->abandon(provider, cancel); });
                    return;
                }
                finishConnecting(provider, account, prepared);
            });
        } catch (const OperationCancelled&) {
            authorizer->abandon(provider, cancel);
        } catch (const std::exception& error) {
            if (cancel->isCancelled()) {
                authorizer->abandon(provider, cancel);
                return;
            }
            authorizer->disconnect(provider, false);
            const std::string message = error.what();
            report([this, provider, message, generation] {
                if (generation_[provider] != generation)
                    return;
                failConnecting(provider, message);
            });
        }
    });
}

void IntegrationStore::finishConnecting(IntegrationProvider provider, std::optional<std::string> account,
                                        std::optional<StorageFolder> folder)
{
    bump(provider);
    tasks_.erase(provider);
    connections_[provider] = IntegrationConnection::connected(std::move(account));
    if (folder)
        storageFolders_[provider] = *folder;
    else
        storageFolders_.erase(provider);
    persist();
    notify();
}

void IntegrationStore::failConnecting(IntegrationProvider provider, const std::string& message)
{
    bump(provider);
    tasks_.erase(provider);
    connections_[provider] = IntegrationConnection::failed(message);
    storageFolders_.erase(provider);
    persist();
    notify();
}

void IntegrationStore::stopConnecting(IntegrationProvider provider)
{
    if (const auto it = tasks_.find(provider); it != tasks_.end() && it->second.cancel)
        it->second.cancel->cancel();
    tasks_.erase(provider);
    bump(provider);
    connections_[provider] = {};
}

void IntegrationStore::cancel(IntegrationProvider provider)
{
    stopConnecting(provider);
    notify();
}

void IntegrationStore::disconnect(IntegrationProvider provider)
{
    stopConnecting(provider);
    storageFolders_.erase(provider);
    storageIssues_.erase(provider);
    persist();
    notify();
    if (authorizer_ && runner_) {
        auto authorizer = authorizer_;
        runner_->background([authorizer, provider] { authorizer->disconnect(provider, true); });
    }
}

void IntegrationStore::checkStorage(IntegrationProvider provider)
{
    if (!connection(provider).isConnected())
        return;
    if (checkingStorage_.count(provider))
        return;
    ++storageChecks_;
    checkingStorage_.insert(provider);
    notify();
    const auto folder = storageFolder(provider);
    const unsigned generation = generation_[provider];
    if (!authorizer_ || !runner_) {
        finishStorageCheck(provider, folder, GoogleAuthError(GoogleAuthError::Kind::notConfigured).what());
        return;
    }
    auto authorizer = authorizer_;
    std::weak_ptr<bool> alive = alive_;
    auto runner = runner_; // kept alive by the work that uses it
    runner_->background([this, alive, authorizer, runner, provider, folder, generation] {
        enum class Result { ok, expired, failed } result = Result::ok;
        std::optional<StorageFolder> prepared;
        std::string message;
        try {
            prepared = authorizer->prepareStorage(provider, folder);
        } catch (const GoogleAuthError& error) {
            result = error.kind() == GoogleAuthError::Kind::reauthorizationRequired ? Result::expired : Result::failed;
            message = error.what();
        } catch (const std::exception& error) {
            result = Result::failed;
            message = error.what();
        }
        runner->post([this, alive, authorizer, runner, provider, folder, generation, result, prepared, message] {
            if (!alive.lock())
                return;
            if (generation_[provider] != generation) {
                // A newer sign-in, a cancel or a disconnect happened meanwhile:
                // this answer is about a connection that no longer exists.
                checkingStorage_.erase(provider);
                if (result == Result::failed && !connection(provider).isConnected())
                    storageIssues_[provider] = message;
                notify();
                return;
            }
            switch (result) {
            case Result::ok: finishStorageCheck(provider, prepared, std::nullopt); break;
            case Result::failed: finishStorageCheck(provider, folder, message); break;
            case Result::expired:
                runner->background([authorizer, provider] { authorizer->disconnect(provider, false); });
                finishStorageCheck(provider, std::nullopt, std::nullopt);
                failConnecting(provider, message);
                break;
            }
        });
    });
}

void IntegrationStore::finishStorageCheck(IntegrationProvider provider, std::optional<StorageFolder> folder,
                                          std::optional<std::string> issue)
{
    checkingStorage_.erase(provider);
    if (issue)
        storageIssues_[provider] = *issue;
    else
        storageIssues_.erase(provider);
    if (connection(provider).isConnected()) {
        if (folder)
            storageFolders_[provider] = *folder;
        else
            storageFolders_.erase(provider);
        persist();
    }
    notify();
}

void IntegrationStore::persist()
{
    nlohmann::json connected = nlohmann::json::object();
    nlohmann::json folders = nlohmann::json::object();
    for (const auto& [provider, connection] : connections_) {
        if (!connection.isConnected())
            continue;
        connected[providerIdentifier(provider)] = connection.text.value_or("");
        if (const auto it = storageFolders_.find(provider); it != storageFolders_.end())
            folders[providerIdentifier(provider)] = it->second.toJson();
    }
    defaults_.setObject(kConnectedKey, std::move(connected));
    defaults_.setData(kFoldersKey, folders.dump());
}

void IntegrationStore::setConnection(IntegrationProvider provider, IntegrationConnection value)
{
    if (connection(provider) == value)
        return;
    connections_[provider] = std::move(value);
    notify();
}

void IntegrationStore::setStorageFolder(IntegrationProvider provider, std::optional<StorageFolder> folder)
{
    if (storageFolder(provider) == folder)
        return;
    if (folder)
        storageFolders_[provider] = *folder;
    else
        storageFolders_.erase(provider);
    notify();
}

int IntegrationStore::addObserver(Observer observer)
{
    observers_[nextObserver_] = std::move(observer);
    return nextObserver_++;
}

void IntegrationStore::removeObserver(int id)
{
    observers_.erase(id);
}

void IntegrationStore::notify()
{
    const auto copy = observers_;
    for (const auto& [id, observer] : copy)
        observer();
}

std::optional<std::string> IntegrationStore::signInUnavailableReason() const
{
    if (!authorizer_)
        return GoogleAuthError(GoogleAuthError::Kind::notConfigured).what();
    return authorizer_->unavailableReason();
}

} // namespace quorva
