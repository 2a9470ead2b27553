// The credential through the desktop's secret service: a private D-Bus
// session with its own gnome-keyring-daemon and an unlocked test keyring.

#include "publish/GoogleCredential.h"
#include "support/PrivateBus.h"

#include <libsecret/secret.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace quorva::test {
namespace {

// Starts a program with its stdin/stdout on pipes; answers its pid.
pid_t spawn(const std::vector<std::string>& arguments, int* in, int* out)
{
    int toChild[2], fromChild[2];
    if (::pipe(toChild) != 0 || ::pipe(fromChild) != 0)
        return -1;
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        ::close(toChild[1]);
        ::close(fromChild[0]);
        std::vector<char*> argv;
        for (const auto& a : arguments)
            argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    *in = toChild[1];
    *out = fromChild[0];
    return pid;
}

std::string readLine(int fd, double seconds)
{
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(long(seconds * 1000));
    ::fcntl(fd, F_SETFL, O_NONBLOCK);
    while (std::chrono::steady_clock::now() < deadline) {
        char c;
        const ssize_t n = ::read(fd, &c, 1);
        if (n == 1) {
            if (c == '\n')
                return line;
            line += c;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    return line;
}

// Locks (or unlocks) the default collection.
bool lockDefaultCollection(bool lock)
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        return false;
    }
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    bool ok = false;
    if (collection) {
        GList* objects = g_list_append(nullptr, collection);
        const int done = lock ? secret_service_lock_sync(service, objects, nullptr, nullptr, &error)
                              : secret_service_unlock_sync(service, objects, nullptr, nullptr, &error);
        ok = done == 1;
        g_list_free(objects);
        g_object_unref(collection);
    }
    g_clear_error(&error);
    g_object_unref(service);
    return ok;
}

class SecretService : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        if (!std::filesystem::exists("/usr/bin/gnome-keyring-daemon") || !std::filesystem::exists("/usr/bin/dbus-daemon"))
            return;
        home_ = std::filesystem::temp_directory_path() / ("quorva-keyring-" + std::to_string(::getpid()));
        std::filesystem::create_directories(home_ / "data");
        std::filesystem::create_directories(home_ / "runtime");
        std::filesystem::permissions(home_ / "runtime", std::filesystem::perms::owner_all);
        ::setenv("HOME", home_.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home_ / "data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", (home_ / "runtime").c_str(), 1);
        // A bus of our own without service activation, so nothing but the
        // daemon started here answers as the secret service.
        int in, out;
        bus_ = spawn({"dbus-daemon", "--config-file=" + bareBusConfig(), "--nofork", "--print-address=1"}, &in, &out);
        const std::string address = readLine(out, 10);
        if (address.empty())
            return;
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        // The login keyring is made and unlocked with a test password; the
        // daemon ends when its bus does.
        const int status = std::system("printf test-keyring-password | gnome-keyring-daemon --login --components=secrets "
                                       ">/dev/null 2>&1 && gnome-keyring-daemon --start --components=secrets >/dev/null 2>&1");
        if (status != 0)
            return;
        // Wait until the daemon owns the secret service name.
        for (int i = 0; i < 100 && !ready_; ++i) {
            try {
                SecretServiceStore probe("quorva.test.probe");
                probe.read("nothing");
                ready_ = true;
            } catch (const std::exception&) {
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        }
    }
    static void TearDownTestSuite()
    {
        if (bus_ > 0) { // the keyring daemon leaves with its bus
            ::kill(bus_, SIGTERM);
            ::waitpid(bus_, nullptr, 0);
        }
        // The keyring daemon leaves with its bus a moment later, removing
        // its own files as it goes: a removal beside it may find one gone
        // and is done again, within a bound.
        for (int attempt = 0; attempt < 50 && !home_.empty() && std::filesystem::exists(home_); ++attempt) {
            std::error_code raced;
            std::filesystem::remove_all(home_, raced);
            if (raced)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    }
    void SetUp() override
    {
        if (!ready_)
            GTEST_SKIP() << "no gnome-keyring-daemon (scripts/setup installs it)";
    }
    static inline pid_t bus_ = -1;
    static inline bool ready_ = false;
    static inline std::filesystem::path home_;
};

TEST_F(SecretService, CredentialIsStoredReadReplacedAndRemoved)
{
    auto keychain = std::make_shared<SecretServiceStore>("quorva.test.google-oauth");
    GoogleCredentialStore store(keychain);
    EXPECT_FALSE(store.load());
    EXPECT_EQ(keychain->itemStatus("drive"), SecretStore::ItemStatus::absent);

    GoogleCredential credential{"refresh-1", "access-1", std::chrono::system_clock::now(), {"scope"}, "a@b.c", {}};
    store.save(credential);
    EXPECT_EQ(keychain->itemStatus("drive"), SecretStore::ItemStatus::present);
    auto loaded = store.load();
    ASSERT_TRUE(loaded);
    EXPECT_EQ(loaded->refreshToken, "refresh-1");
    EXPECT_EQ(loaded->email, "a@b.c");

    credential.refreshToken = "refresh-2";
    store.save(credential); // replaces, never adds a second item
    EXPECT_EQ(store.load()->refreshToken, "refresh-2");

    // Another service name doesn't see it.
    EXPECT_FALSE(GoogleCredentialStore(std::make_shared<SecretServiceStore>("other.service")).load());

    store.remove();
    EXPECT_FALSE(store.load());
    store.remove(); // nothing there: nothing reported
}

// A locked keyring is an error the user reads, never "signed out".
TEST_F(SecretService, LockedKeyringIsAnError)
{
    auto keychain = std::make_shared<SecretServiceStore>("quorva.test.locked");
    GoogleCredentialStore store(keychain);
    store.save(GoogleCredential{"r", "a", std::chrono::system_clock::now(), {"s"}, {}, {}});
    ASSERT_TRUE(lockDefaultCollection(true));
    try {
        const auto loaded = store.load();
        ADD_FAILURE() << "a locked keyring answered " << (loaded ? "a credential" : "no credential");
    } catch (const KeychainError& error) {
        EXPECT_NE(std::string(error.what()).find("locked"), std::string::npos) << error.what();
    }
    // The item is still there: a remembered connection isn't dropped for a locked keyring.
    EXPECT_EQ(keychain->itemStatus("drive"), SecretStore::ItemStatus::present);
    EXPECT_THROW(store.save(GoogleCredential{"r2", "a", {}, {}, {}, {}}), KeychainError);
}

// With the secret service gone, reading is an error the user reads, not "signed out".
TEST_F(SecretService, ZAbsentServiceIsAnError)
{
    ::kill(bus_, SIGTERM);
    ::waitpid(bus_, nullptr, 0);
    bus_ = -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    auto keychain = std::make_shared<SecretServiceStore>("quorva.test.google-oauth");
    try {
        GoogleCredentialStore(keychain).load();
        ADD_FAILURE() << "read without a secret service";
    } catch (const KeychainError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("Quorva couldn’t use the keyring (", 0), 0u) << error.what();
    }
    EXPECT_EQ(keychain->itemStatus("drive"), SecretStore::ItemStatus::unavailable);
    EXPECT_THROW(keychain->write("drive", "x"), KeychainError);
}

} // namespace
} // namespace quorva::test
