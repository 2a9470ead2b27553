#include "ondevice/ModelDownloadError.h"

#include <fmt/format.h>

namespace quorva {

ModelDownloadError ModelDownloadError::notEnoughSpace(double neededGB)
{
    ModelDownloadError e(Kind::notEnoughSpace,
                         fmt::format("Not enough free space. Quorva needs about {:.1f} GB free for this "
                                     "download \u2014 free up some space, then try again.",
                                     neededGB));
    e.neededGB_ = neededGB;
    return e;
}

ModelDownloadError ModelDownloadError::incomplete(std::string missing)
{
    ModelDownloadError e(Kind::incomplete,
                         fmt::format("The download is incomplete ({} is missing). Try again \u2014 Quorva "
                                     "downloads it fresh.",
                                     missing));
    e.missing_ = std::move(missing);
    return e;
}

ModelDownloadError ModelDownloadError::server(int status)
{
    ModelDownloadError e(Kind::server, fmt::format("The download server returned an error ({}). Try again "
                                                   "in a moment.",
                                                   status));
    e.status_ = status;
    return e;
}

ModelDownloadError ModelDownloadError::cdnUnavailable()
{
    return ModelDownloadError(Kind::cdnUnavailable, "Quorva\u2019s download server isn\u2019t available.");
}

ModelDownloadError ModelDownloadError::checksumMismatch()
{
    return ModelDownloadError(Kind::checksumMismatch,
                              "The download was damaged on the way. Quorva will download it again.");
}

ModelDownloadError ModelDownloadError::unpackFailed()
{
    return ModelDownloadError(Kind::unpackFailed, "The downloaded files couldn\u2019t be unpacked. Try again.");
}

} // namespace quorva
