#include "ondevice/ModelManifest.h"
#include "model/PrivateFiles.h"

#include "ondevice/ModelDownloadError.h"
#include "model/JsonCoding.h"
#include "model/Logger.h"
#include "model/Uuid.h"

#include <archive.h>
#include <archive_entry.h>
#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <vector>

namespace quorva {

namespace fs = std::filesystem;

namespace {

const Logger& manifestLog()
{
    static const Logger log("ModelDownload");
    return log;
}

void manifestRemoveQuietly(const fs::path& path)
{
    std::error_code ignored;
    fs::remove_all(path, ignored);
}

std::string requireString(const nlohmann::json& object, const char* key, const std::string& path)
{
    auto it = object.find(key);
    if (it == object.end() || !it->is_string())
        throw DecodingError(DecodingError::Kind::dataCorrupted, path + "." + key, "expected a string");
    return it->get<std::string>();
}

struct ArchiveReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct ArchiveWriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};

} // namespace

std::string ModelManifest::Entry::partFileName() const
{
    return "." + folder + "-" + version.substr(0, std::min<std::size_t>(12, version.size())) + ".tar.part";
}

ModelManifest ModelManifest::decode(const nlohmann::json& json)
{
    if (!json.is_object())
        throw DecodingError(DecodingError::Kind::dataCorrupted, "", "expected an object");
    ModelManifest manifest;
    auto schema = json.find("schemaVersion");
    if (schema == json.end() || !schema->is_number_integer())
        throw DecodingError(DecodingError::Kind::dataCorrupted, "schemaVersion", "expected an integer");
    manifest.schemaVersion = schema->get<std::int64_t>();
    auto models = json.find("models");
    if (models == json.end() || !models->is_object())
        throw DecodingError(DecodingError::Kind::dataCorrupted, "models", "expected an object");
    for (const auto& [key, value] : models->items()) {
        const std::string path = "models." + key;
        if (!value.is_object())
            throw DecodingError(DecodingError::Kind::dataCorrupted, path, "expected an object");
        Entry entry;
        entry.id = requireString(value, "id", path);
        entry.folder = requireString(value, "folder", path);
        entry.version = requireString(value, "version", path);
        entry.url = requireString(value, "url", path);
        auto size = value.find("size");
        if (size == value.end() || !size->is_number_integer())
            throw DecodingError(DecodingError::Kind::dataCorrupted, path + ".size", "expected an integer");
        entry.size = size->get<std::int64_t>();
        entry.sha256 = requireString(value, "sha256", path);
        manifest.models.emplace(key, std::move(entry));
    }
    return manifest;
}

bool isSafePathComponent(const std::string& name)
{
    return !name.empty() && name.front() != '.' && name.find('/') == std::string::npos
        && name.find('\0') == std::string::npos && name.find('\\') == std::string::npos;
}

ModelCatalog::ModelCatalog(std::string manifestAddress, DownloadEnvironment environment)
    : manifestAddress_(std::move(manifestAddress)), environment_(std::move(environment))
{
    availableCapacity = [](const fs::path& folder) -> std::optional<std::int64_t> {
        std::error_code error;
        const auto info = fs::space(folder, error);
        if (error)
            return std::nullopt;
        return std::int64_t(info.available);
    };
}

ModelManifest ModelCatalog::fetchManifest() const
{
    const HttpAnswer answer = httpGet(manifestAddress_, {{"Accept", "application/json"}, {"Cache-Control", "no-cache"}},
                                      20, environment_.policy, environment_.cancel.get());
    if (answer.status != 200)
        throw ModelDownloadError::cdnUnavailable();
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(answer.body);
    } catch (const nlohmann::json::exception& error) {
        throw DecodingError(DecodingError::Kind::dataCorrupted, "", std::string("not valid JSON: ") + error.what());
    }
    ModelManifest manifest = ModelManifest::decode(json);
    if (manifest.schemaVersion != 1)
        throw ModelDownloadError::cdnUnavailable();
    return manifest;
}

std::optional<ModelManifest::Entry> ModelCatalog::fetchCDNEntry(const std::string& id) const
{
    const CancelToken* cancel = environment_.cancel.get();
    for (int fetch = 1;; ++fetch) {
        if (cancel && cancel->isCancelled())
            return std::nullopt;
        try {
            const ModelManifest manifest = fetchManifest();
            auto it = manifest.models.find(id);
            if (it == manifest.models.end()) {
                manifestLog().info("No {} model on the CDN; using Hugging Face", id);
                return std::nullopt;
            }
            const ModelManifest::Entry& entry = it->second;
            // Names from the list become file names: one safe component each,
            // and the archive must come over https.
            if (!isSafePathComponent(entry.folder) || !isSafePathComponent(entry.version.substr(0, 12))
                || entry.size < 0) {
                manifestLog().info("CDN unavailable (the {} entry names an unsafe folder); using Hugging Face", id);
                return std::nullopt;
            }
            try {
                checkTransferAddress(entry.url, environment_.policy);
            } catch (const std::exception& error) {
                manifestLog().info("CDN unavailable ({}); using Hugging Face", error.what());
                return std::nullopt;
            }
            return entry;
        } catch (const std::exception& error) {
            if (!isTransientNetworkError(error)) {
                manifestLog().info("CDN unavailable ({}); using Hugging Face", error.what());
                return std::nullopt;
            }
            manifestLog().info("Couldn\u2019t reach the CDN ({}); waiting for the network", error.what());
            environment_.network->waitForNetwork(cancel, environment_.networkWaitLimitSeconds);
            try {
                environment_.clock->sleep(2.0, cancel);
            } catch (const CancelledError&) {
            }
            if ((cancel && cancel->isCancelled()) || fetch >= 3)
                return std::nullopt;
        }
    }
}

fs::path ModelCatalog::installModelArchive(const ModelManifest::Entry& entry, const fs::path& destination,
                                           const FractionProgress& progress) const
{
    if (!isSafePathComponent(entry.folder) || !isSafePathComponent(entry.version.substr(0, 12)))
        throw ModelDownloadError::unpackFailed();
    checkTransferAddress(entry.url, environment_.policy);

    createPrivateFolders(destination);
    const fs::path modelFolder = destination / entry.folder;
    const std::string partName = entry.partFileName();
    const fs::path part = destination / partName;

    // Leftovers of earlier attempts; the own part file stays and is resumed.
    {
        std::error_code error;
        std::vector<fs::path> leftovers;
        for (fs::directory_iterator it(destination, error), end; !error && it != end; it.increment(error)) {
            const std::string name = it->path().filename().string();
            const bool unpackFolder = name.rfind(".unpack-", 0) == 0;
            const bool otherPart = name.size() >= 9 && name.compare(name.size() - 9, 9, ".tar.part") == 0
                && name != partName;
            if (unpackFolder || otherPart)
                leftovers.push_back(it->path());
        }
        for (const auto& path : leftovers)
            manifestRemoveQuietly(path);
    }

    const std::int64_t measured = fileSizeOrZero(part);
    const std::int64_t needed = (entry.size - measured) + entry.size + 300000000;
    if (availableCapacity) {
        if (auto available = availableCapacity(destination); available && *available < needed)
            throw ModelDownloadError::notEnoughSpace(double(needed) / 1000000000.0);
    }

    std::string expected = entry.sha256;
    std::transform(expected.begin(), expected.end(), expected.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    const ByteProgress bytes = [&](std::int64_t written) {
        if (progress)
            progress(std::min(double(written) / double(std::max<std::int64_t>(entry.size, 1)), 0.99));
    };
    for (int attempt = 1;; ++attempt) {
        downloadWithRetry(entry.url, part, entry.size, bytes, environment_);
        if (sha256OfFile(part) == expected)
            break;
        manifestLog().error("Checksum mismatch for {} (attempt {})", entry.folder, attempt);
        manifestRemoveQuietly(part);
        if (attempt >= 2)
            throw ModelDownloadError::checksumMismatch();
    }

    const fs::path unpackFolder = destination / (".unpack-" + Uuid::random().toString());
    createPrivateFolders(unpackFolder);
    try {
        unpackArchive(part, unpackFolder);
    } catch (...) {
        manifestRemoveQuietly(unpackFolder);
        throw;
    }
    const fs::path source = unpackFolder / entry.folder;
    std::error_code error;
    if (!fs::exists(fs::symlink_status(source, error))) {
        manifestRemoveQuietly(unpackFolder);
        throw ModelDownloadError::unpackFailed();
    }
    if (fs::exists(fs::symlink_status(modelFolder, error))) {
        fs::remove_all(modelFolder, error);
        if (error) {
            manifestRemoveQuietly(unpackFolder);
            throw std::system_error(error, "Couldn't replace " + modelFolder.string());
        }
    }
    fs::rename(source, modelFolder, error);
    if (error) {
        manifestRemoveQuietly(unpackFolder);
        throw std::system_error(error, "Couldn't move the model into " + modelFolder.string());
    }
    manifestRemoveQuietly(part);
    if (progress)
        progress(1.0);
    manifestRemoveQuietly(unpackFolder);
    return modelFolder;
}

std::string sha256OfFile(const fs::path& file)
{
    std::FILE* stream = std::fopen(file.c_str(), "rb");
    if (!stream)
        throw std::system_error(errno, std::generic_category(), "Couldn't open " + file.string());
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> closer(stream, std::fclose);
    std::unique_ptr<EVP_MD_CTX, void (*)(EVP_MD_CTX*)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        throw std::runtime_error("SHA-256 is not available.");
    std::vector<unsigned char> buffer(4194304);
    for (;;) {
        const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), stream);
        if (n > 0)
            EVP_DigestUpdate(context.get(), buffer.data(), n);
        if (n < buffer.size()) {
            if (std::ferror(stream))
                throw std::system_error(EIO, std::generic_category(), "Couldn't read " + file.string());
            break;
        }
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_DigestFinal_ex(context.get(), digest, &length);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i)
        hex += fmt::format("{:02x}", digest[i]);
    return hex;
}

namespace {

// A relative archive path that stays inside its folder.
bool isSafeArchivePath(const std::string& path)
{
    if (path.empty() || path.front() == '/')
        return false;
    std::size_t start = 0;
    while (start <= path.size()) {
        const std::size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part == "..")
            return false;
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    return true;
}

} // namespace

void unpackArchive(const fs::path& archivePath, const fs::path& folder)
{
    std::unique_ptr<archive, ArchiveReadDeleter> reader(archive_read_new());
    std::unique_ptr<archive, ArchiveWriteDeleter> writer(archive_write_disk_new());
    if (!reader || !writer)
        throw ModelDownloadError::unpackFailed();
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    archive_read_support_filter_all(reader.get());
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT
                                                     | ARCHIVE_EXTRACT_NO_OVERWRITE);
    if (archive_read_open_filename(reader.get(), archivePath.c_str(), 1 << 16) != ARCHIVE_OK)
        throw ModelDownloadError::unpackFailed();
    const fs::path base = fs::absolute(folder);
    for (;;) {
        archive_entry* entry = nullptr;
        const int status = archive_read_next_header(reader.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
            throw ModelDownloadError::unpackFailed();
        const char* name = archive_entry_pathname(entry);
        const mode_t type = archive_entry_filetype(entry);
        if (!name || !isSafeArchivePath(name) || archive_entry_hardlink(entry) || archive_entry_symlink(entry)
            || (type != AE_IFREG && type != AE_IFDIR))
            throw ModelDownloadError::unpackFailed();
        const fs::path target = base / fs::path(name).relative_path();
        archive_entry_set_pathname(entry, target.c_str());
        archive_entry_set_perm(entry, type == AE_IFDIR ? 0700 : 0600);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            throw ModelDownloadError::unpackFailed();
        if (type == AE_IFREG && archive_entry_size(entry) > 0) {
            const void* block = nullptr;
            size_t size = 0;
            la_int64_t offset = 0;
            for (;;) {
                const int r = archive_read_data_block(reader.get(), &block, &size, &offset);
                if (r == ARCHIVE_EOF)
                    break;
                if (r != ARCHIVE_OK || archive_write_data_block(writer.get(), block, size, offset) != ARCHIVE_OK)
                    throw ModelDownloadError::unpackFailed();
            }
        }
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            throw ModelDownloadError::unpackFailed();
    }
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        throw ModelDownloadError::unpackFailed();
}

} // namespace quorva
