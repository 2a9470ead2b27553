#include "pins/LocalGuidePinRepository.h"

#include "model/PrivateFiles.h"
#include "model/WriteFailure.h"
#include "model/AppPaths.h"
#include "model/AtomicFile.h"
#include "model/Logger.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <system_error>

namespace quorva {

namespace {

const Logger& pinsLog()
{
    static const Logger logger("Pins");
    return logger;
}

enum class ReadOutcome { read, missing, failed };

// `why` says what is wrong when the file is there but can't be read.
ReadOutcome readBytes(const std::filesystem::path& path, std::string& bytes, std::string& why)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (status.type() == std::filesystem::file_type::not_found)
        return ReadOutcome::missing;
    if (std::filesystem::is_directory(status)) {
        why = path.string() + " is a folder, not the file of your pins.";
        return ReadOutcome::failed;
    }
    if (error || !std::filesystem::is_regular_file(status)) {
        why = path.string() + " is not a file Quorva can read.";
        return ReadOutcome::failed;
    }
    try {
        bytes = readFile(path);
    } catch (const std::system_error& failure) {
        const int number = failure.code().value();
        why = number == EACCES || number == EPERM
                  ? "Quorva isn't allowed to read " + path.string() + " (check its permissions)."
                  : path.string() + " couldn't be read: " + failure.code().message() + ".";
        return ReadOutcome::failed;
    }
    return ReadOutcome::read;
}

} // namespace

std::string encodePinsFile(const PinsFileContents& contents)
{
    Json root = Json::object();
    root["schemaVersion"] = contents.schemaVersion;
    Json pins = Json::array();
    for (const auto& pin : contents.pins)
        pins.push_back(JsonCoder<GuidePin>::encode(pin));
    root["pins"] = std::move(pins);
    Json deleted = Json::object();
    for (const auto& [id, date] : contents.deleted)
        deleted[id] = PinDate::encode(date);
    root["deleted"] = std::move(deleted);
    // nlohmann keeps object members sorted and leaves "/" unescaped.
    return root.dump(2, ' ', false, Json::error_handler_t::replace) + "\n";
}

PinsFileContents decodePinsFile(std::string_view bytes)
{
    const Json root = parseJsonText(bytes);
    JsonObjectReader reader(root, "");
    PinsFileContents contents;
    contents.schemaVersion = reader.required<std::int64_t>("schemaVersion");
    contents.pins = reader.required<std::vector<GuidePin>>("pins");
    auto it = root.find("deleted");
    if (it == root.end() || it->is_null())
        throw DecodingError(DecodingError::Kind::keyNotFound, "deleted", "No value associated with key \"deleted\".");
    if (!it->is_object())
        throw DecodingError(DecodingError::Kind::typeMismatch, "deleted",
                            "Expected to decode Dictionary but found " + jsonTypeName(*it) + " instead.");
    for (const auto& [key, value] : it->items())
        contents.deleted[key] = PinDate::decode(value, joinPath("deleted", key));
    return contents;
}

std::filesystem::path LocalGuidePinRepository::defaultFolder()
{
    const auto base = applicationSupportDirectory().value_or(temporaryDirectory());
    return base / "Quorva" / "Pins";
}

LocalGuidePinRepository::LocalGuidePinRepository(std::filesystem::path folder, std::function<Date()> clock)
    : folder_(std::move(folder)), clock_(clock ? std::move(clock) : std::function<Date()>(&quorva::now))
{
}

std::string LocalGuidePinRepository::setAsideName(Date date)
{
    std::string time = formatIsoDate(date);
    for (char& c : time)
        if (c == ':')
            c = '-';
    return "pins.corrupt-" + time + ".json";
}

const PinsFileContents& LocalGuidePinRepository::load()
{
    if (cache_)
        return *cache_;
    // A save cut short by a killed process leaves its temporary file beside the list.
    if (const std::size_t removed = removeAtomicWriteLeftovers(folder_))
        pinsLog().info("Removed {} temporary file(s) left by interrupted saves of pins.json", removed);
    PinsFileContents contents;
    // As with every other store: a link is read, never replaced by a file of our own.
    std::error_code linkError;
    const bool linked = std::filesystem::is_symlink(std::filesystem::symlink_status(file(), linkError));
    if (linked) {
        refusal_ = PinStorageError::linked();
        pinsLog().error("pins.json is a symbolic link; opened read-only");
    }
    std::string bytes;
    std::string why;
    switch (readBytes(file(), bytes, why)) {
    case ReadOutcome::missing:
        break;
    case ReadOutcome::failed:
        // The file is there but can't be read: keep it, and refuse every change
        // that would replace it with an empty list.
        refusal_ = PinStorageError::unreadable(why);
        pinsLog().error("pins.json couldn't be read ({}); opened read-only", why);
        break;
    case ReadOutcome::read:
        try {
            contents = decodePinsFile(bytes);
            if (contents.schemaVersion >= 3) {
                refusal_ = PinStorageError::readOnly();
                pinsLog().error("pins.json has schema {}; opened read-only", contents.schemaVersion);
            }
        } catch (const DecodingError& error) {
            contents = {};
            damaged_ = true;
            if (!linked) {
                setAsideFile_ = setAside();
                if (!setAsideFile_)
                    refusal_ = PinStorageError::unreadable();
            }
            pinsLog().error("pins.json couldn't be read ({}: {}); started a new list", error.path(),
                            error.description());
        }
        break;
    }
    cache_ = std::move(contents);
    return *cache_;
}

std::optional<std::filesystem::path> LocalGuidePinRepository::setAside()
{
    // A set-aside file is never replaced: the name gets a counter when taken.
    const std::string base = setAsideName(clock_());
    for (int attempt = 1; attempt <= 100; ++attempt) {
        std::string name = base;
        if (attempt > 1)
            name.insert(name.size() - 5, "-" + std::to_string(attempt));
        const auto target = folder_ / name;
        if (::renameat2(AT_FDCWD, file().c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

void LocalGuidePinRepository::write(const PinsFileContents& contents)
{
    std::string bytes;
    try {
        bytes = encodePinsFile(contents);
    } catch (const std::exception& error) {
        throw PinStorageError::writeFailed(error.what());
    }
    try {
        createPrivateFolders(folder_);
        writeFileAtomically(file(), bytes);
    } catch (const std::system_error& error) {
        // The file and its disk, not a temporary name.
        throw PinStorageError::writeFailed(describeWriteFailure(error, file()));
    }
    cache_ = contents;
}

void LocalGuidePinRepository::checkWritable() const
{
    if (refusal_)
        throw *refusal_;
}

std::vector<GuidePin> LocalGuidePinRepository::allPins()
{
    std::lock_guard lock(mutex_);
    return load().pins;
}

void LocalGuidePinRepository::save(const GuidePin& pin)
{
    std::lock_guard lock(mutex_);
    PinsFileContents contents = load();
    checkWritable();
    auto it = std::find_if(contents.pins.begin(), contents.pins.end(), [&](const GuidePin& p) { return p.id == pin.id; });
    if (it != contents.pins.end())
        *it = pin;
    else
        contents.pins.push_back(pin);
    contents.deleted.erase(pin.id.toString());
    write(contents);
}

void LocalGuidePinRepository::remove(const Uuid& id)
{
    std::lock_guard lock(mutex_);
    PinsFileContents contents = load();
    checkWritable();
    std::erase_if(contents.pins, [&](const GuidePin& p) { return p.id == id; });
    contents.deleted[id.toString()] = clock_();
    write(contents);
}

std::optional<std::string> LocalGuidePinRepository::readOnlyReason()
{
    std::lock_guard lock(mutex_);
    load();
    if (refusal_)
        return std::string(refusal_->what());
    return std::nullopt;
}

std::optional<GuidePinRepository::DamagedFile> LocalGuidePinRepository::damagedFile()
{
    std::lock_guard lock(mutex_);
    if (!damaged_)
        return std::nullopt;
    return DamagedFile{file(), setAsideFile_};
}

std::optional<std::filesystem::path> LocalGuidePinRepository::setAsideFile()
{
    std::lock_guard lock(mutex_);
    return setAsideFile_;
}

} // namespace quorva
