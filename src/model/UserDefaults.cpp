#include "model/PrivateFiles.h"
#include "model/WriteFailure.h"
#include "model/UserDefaults.h"

#include "model/AppPaths.h"
#include "model/AtomicFile.h"
#include "model/JsonCoding.h"
#include "model/Logger.h"

#include <system_error>

namespace quorva {

namespace fs = std::filesystem;

namespace {

const Logger& userDefaultsLog()
{
    static const Logger logger("Settings");
    return logger;
}

constexpr const char* kDataTag = "@data";

bool isData(const UserDefaults::Value& value)
{
    return value.is_object() && value.size() == 1 && value.contains(kDataTag) && value[kDataTag].is_string();
}

} // namespace

UserDefaults::UserDefaults(fs::path file) : file_(std::move(file))
{
    removeAtomicWriteLeftovers(file_->parent_path());
    std::error_code ec;
    const auto status = fs::symlink_status(*file_, ec);
    if (ec || !fs::exists(status))
        return;
    if (fs::is_symlink(status)) {
        // As with every other store: a link is never replaced by a file of our own.
        writable_ = false;
        problem_ = Problem{*file_, std::nullopt,
                           "it is a symbolic link, which Quorva reads but does not change: changed settings last "
                           "until Quorva ends"};
        userDefaultsLog().error("Settings file {} is a symbolic link: read, never written", file_->string());
    }
    std::string bytes;
    try {
        bytes = readFile(*file_);
    } catch (const std::exception& error) {
        writable_ = false;
        problem_ = Problem{*file_, std::nullopt,
                           std::string("it cannot be read (") + error.what()
                               + "): it is left as it is, and changed settings last until Quorva ends"};
        userDefaultsLog().error("Settings file {} cannot be read ({}); it is never written", file_->string(), error.what());
        return;
    }
    try {
        Value json = parseJsonText(bytes);
        if (!json.is_object())
            throw std::runtime_error("not a JSON object");
        for (auto& [key, value] : json.items())
            values_.emplace(key, value);
    } catch (const std::exception& error) {
        values_.clear();
        if (!writable_) {
            userDefaultsLog().error("Settings file {} could not be read ({})", file_->string(), error.what());
            return;
        }
        const auto aside = setAsideWithoutOverwriting(*file_, ".corrupt");
        if (!aside)
            writable_ = false; // it stays, so it is never overwritten
        problem_ = Problem{*file_, aside, "it is damaged, so Quorva started with standard settings"};
        userDefaultsLog().error("Settings file {} could not be read ({}); {}", file_->string(), error.what(),
                    aside ? "set aside as " + aside->string() : std::string("left in place, never written"));
    }
}

UserDefaults UserDefaults::inMemory()
{
    return UserDefaults();
}

fs::path UserDefaults::standardFile()
{
    return configurationDirectory() / "settings.json";
}

UserDefaults& UserDefaults::standard()
{
    static UserDefaults defaults(standardFile());
    return defaults;
}

bool UserDefaults::contains(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    return values_.find(key) != values_.end();
}

std::optional<UserDefaults::Value> UserDefaults::object(std::string_view key) const
{
    std::lock_guard lock(mutex_);
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

std::optional<bool> UserDefaults::boolValue(std::string_view key) const
{
    auto value = object(key);
    if (value && value->is_boolean())
        return value->get<bool>();
    return std::nullopt;
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const
{
    auto value = object(key);
    if (value && value->is_number_integer())
        return value->get<std::int64_t>();
    return std::nullopt;
}

std::optional<double> UserDefaults::doubleValue(std::string_view key) const
{
    auto value = object(key);
    if (value && value->is_number())
        return value->get<double>();
    return std::nullopt;
}

std::optional<std::string> UserDefaults::string(std::string_view key) const
{
    auto value = object(key);
    if (value && value->is_string())
        return value->get<std::string>();
    return std::nullopt;
}

std::optional<std::string> UserDefaults::data(std::string_view key) const
{
    auto value = object(key);
    if (value && isData(*value))
        return base64Decode((*value)[kDataTag].get<std::string>());
    return std::nullopt;
}

void UserDefaults::setBool(std::string_view key, bool value) { store(key, Value(value)); }
void UserDefaults::setInteger(std::string_view key, std::int64_t value) { store(key, Value(value)); }
void UserDefaults::setDouble(std::string_view key, double value) { store(key, Value(value)); }
void UserDefaults::setString(std::string_view key, std::string_view value) { store(key, Value(std::string(value))); }
void UserDefaults::setData(std::string_view key, std::string_view bytes)
{
    store(key, Value{{kDataTag, base64Encode(bytes)}});
}
void UserDefaults::setObject(std::string_view key, Value value) { store(key, std::move(value)); }
void UserDefaults::remove(std::string_view key) { store(key, std::nullopt); }

UserDefaults::ObserverId UserDefaults::addObserver(Observer observer)
{
    std::lock_guard lock(mutex_);
    const ObserverId id = nextObserver_++;
    observers_.emplace(id, std::move(observer));
    return id;
}

void UserDefaults::removeObserver(ObserverId id)
{
    std::lock_guard lock(mutex_);
    observers_.erase(id);
}

void UserDefaults::setWriteHook(WriteHook hook)
{
    std::lock_guard lock(mutex_);
    writeHook_ = std::move(hook);
}

std::optional<std::string> UserDefaults::writeFailure() const
{
    std::lock_guard lock(mutex_);
    return writeFailure_;
}

void UserDefaults::store(std::string_view key, std::optional<Value> value)
{
    std::vector<Observer> toNotify;
    WriteHook hook;
    std::optional<std::optional<std::string>> told;
    {
        std::lock_guard lock(mutex_);
        if (value)
            values_.insert_or_assign(std::string(key), std::move(*value));
        else if (auto it = values_.find(key); it != values_.end())
            values_.erase(it);
        else
            return;
        if (file_ && writable_) {
            Value json = Value::object();
            for (const auto& [k, v] : values_)
                json[k] = v;
            try {
                std::error_code ec;
                createPrivateFolders(file_->parent_path(), ec);
                // The settings can hold the service's signing key: readable by the owner only.
                // Compact: the file's size follows its content, whatever the nesting.
                writeFileAtomically(*file_, json.dump() + "\n",
                                    AtomicWriteOptions{FileAccess::ownerOnly, true, false});
                if (writeFailure_) {
                    writeFailure_.reset();
                    told = std::optional<std::string>();
                }
            } catch (const std::exception& error) {
                userDefaultsLog().error("Settings could not be saved to {}: {}", file_->string(), error.what());
                const std::string sentence = "Quorva couldn't save its settings: " + describeWriteFailure(error, *file_);
                if (writeFailure_ != sentence) {
                    writeFailure_ = sentence;
                    told = writeFailure_;
                }
            }
            hook = writeHook_;
        }
        for (const auto& [id, observer] : observers_)
            toNotify.push_back(observer);
    }
    if (told && hook)
        hook(*told);
    const std::string name(key);
    for (const auto& observer : toNotify)
        observer(name);
}

std::string base64Encode(std::string_view bytes)
{
    static constexpr char table[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16)
                                | (static_cast<unsigned char>(bytes[i + 1]) << 8)
                                | static_cast<unsigned char>(bytes[i + 2]);
        out.push_back(table[(n >> 18) & 63]);
        out.push_back(table[(n >> 12) & 63]);
        out.push_back(table[(n >> 6) & 63]);
        out.push_back(table[n & 63]);
    }
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        std::uint32_t n = static_cast<unsigned char>(bytes[i]) << 16;
        if (rest == 2)
            n |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        out.push_back(table[(n >> 18) & 63]);
        out.push_back(table[(n >> 12) & 63]);
        out.push_back(rest == 2 ? table[(n >> 6) & 63] : '=');
        out.push_back('=');
    }
    return out;
}

std::optional<std::string> base64Decode(std::string_view text)
{
    auto value = [](char c) -> int {
        if (c >= 'A' && c <= 'Z') return c - 'A';
        if (c >= 'a' && c <= 'z') return c - 'a' + 26;
        if (c >= '0' && c <= '9') return c - '0' + 52;
        if (c == '+') return 62;
        if (c == '/') return 63;
        return -1;
    };
    while (!text.empty() && text.back() == '=')
        text.remove_suffix(1);
    std::string out;
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        const int v = value(c);
        if (v < 0)
            return std::nullopt;
        buffer = (buffer << 6) | static_cast<std::uint32_t>(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xFF));
        }
    }
    return out;
}

} // namespace quorva
