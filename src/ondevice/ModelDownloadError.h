#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace quorva {

// The failures of a model download, each with the sentence the user reads.
class ModelDownloadError : public std::runtime_error {
public:
    enum class Kind { notEnoughSpace, incomplete, server, cdnUnavailable, checksumMismatch, unpackFailed };

    static ModelDownloadError notEnoughSpace(double neededGB);
    static ModelDownloadError incomplete(std::string missing);
    static ModelDownloadError server(int status);
    static ModelDownloadError cdnUnavailable();
    static ModelDownloadError checksumMismatch();
    static ModelDownloadError unpackFailed();

    Kind kind() const { return kind_; }
    double neededGB() const { return neededGB_; }
    const std::string& missing() const { return missing_; }
    int status() const { return status_; }

    friend bool operator==(const ModelDownloadError& a, const ModelDownloadError& b)
    {
        return a.kind_ == b.kind_ && a.neededGB_ == b.neededGB_ && a.missing_ == b.missing_
            && a.status_ == b.status_;
    }

private:
    ModelDownloadError(Kind kind, std::string description)
        : std::runtime_error(std::move(description)), kind_(kind)
    {
    }
    Kind kind_;
    double neededGB_ = 0;
    std::string missing_;
    int status_ = 0;
};

} // namespace quorva
