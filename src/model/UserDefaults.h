#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorva {

// The user's settings and small state: one typed JSON file
// ($XDG_CONFIG_HOME/Quorva/settings.json), rewritten atomically on each
// change. Values keep their type, so a key that holds a text is told apart
// from one that holds no Boolean. Raw bytes ("data") are kept as an object
// {"@data": base64}. Safe to use from any thread.
class UserDefaults {
public:
    using Value = nlohmann::json;
    using Observer = std::function<void(const std::string& key)>;
    using ObserverId = std::uint64_t;

    // Reads `file` when it exists. A file that is not a JSON object is set
    // aside as "<name>.corrupt" (or "<name>.corrupt-2" and on: an earlier copy
    // is never overwritten) and the store starts empty. A file that exists
    // but cannot be read, and a symbolic link in place of the file, are left
    // as they are and never written (changes then last until the end).
    explicit UserDefaults(std::filesystem::path file);

    // In memory only: nothing is read or written (tests).
    static UserDefaults inMemory();

    // The process-wide store at the standard place.
    static UserDefaults& standard();
    static std::filesystem::path standardFile();

    bool contains(std::string_view key) const;
    std::optional<Value> object(std::string_view key) const;

    // Each typed read gives nothing when the key is unset or holds another type.
    std::optional<bool> boolValue(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;
    std::optional<double> doubleValue(std::string_view key) const; // integers too
    std::optional<std::string> string(std::string_view key) const;
    std::optional<std::string> data(std::string_view key) const;

    void setBool(std::string_view key, bool value);
    void setInteger(std::string_view key, std::int64_t value);
    void setDouble(std::string_view key, double value);
    void setString(std::string_view key, std::string_view value);
    void setData(std::string_view key, std::string_view bytes);
    void setObject(std::string_view key, Value value); // any JSON value (arrays, dictionaries)
    void remove(std::string_view key);

    // Told after each change, on the changing thread, with the key.
    ObserverId addObserver(Observer observer);
    void removeObserver(ObserverId id);

    // Told on the changing thread when a change could not be written to the
    // file (the sentence for the user), and when a later one was written
    // again (nothing). The change itself holds until the end either way.
    using WriteHook = std::function<void(const std::optional<std::string>& failure)>;
    void setWriteHook(WriteHook hook);
    // The sentence of the last failed write, while no later write succeeded.
    std::optional<std::string> writeFailure() const;

    const std::optional<std::filesystem::path>& file() const { return file_; }

    // What was wrong with the settings file when it was read, for the user:
    // the file, and where the damaged copy went (none when it stayed: a file
    // that cannot be read, or a symbolic link, which is read but never
    // replaced). A file in that state is never written.
    struct Problem {
        std::filesystem::path file;
        std::optional<std::filesystem::path> copy;
        std::string reason;
    };
    const std::optional<Problem>& problem() const { return problem_; }

private:
    UserDefaults() = default;
    void store(std::string_view key, std::optional<Value> value);

    std::optional<std::filesystem::path> file_;
    std::optional<Problem> problem_;
    bool writable_ = true;
    mutable std::mutex mutex_;
    std::map<std::string, Value, std::less<>> values_;
    std::map<ObserverId, Observer> observers_;
    WriteHook writeHook_;
    std::optional<std::string> writeFailure_;
    ObserverId nextObserver_ = 1;
};

std::string base64Encode(std::string_view bytes);
std::optional<std::string> base64Decode(std::string_view text);

} // namespace quorva
