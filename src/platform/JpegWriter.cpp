#include "platform/JpegWriter.h"
#include "model/PrivateFiles.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <unistd.h>
#include <jpeglib.h>

namespace quorva {

namespace {

struct JpegFailure {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

void onJpegError(j_common_ptr info)
{
    auto* failure = reinterpret_cast<JpegFailure*>(info->err);
    std::longjmp(failure->jump, 1);
}

// Everything libjpeg touches lives here, so that a longjmp out of it skips
// no destructor.
bool encode(const BgraImage& image, std::FILE* out, int quality)
{
    jpeg_compress_struct info{};
    JpegFailure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = onJpegError;
    if (setjmp(failure.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, out);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    // The pixels go in as they are (blue, green, red, a fourth byte that is
    // skipped): no conversion pass before the encoder.
    info.input_components = 4;
    info.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(image.pixels.data()
                                            + static_cast<std::size_t>(info.next_scanline) * image.bytesPerRow());
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

} // namespace

bool writeJpeg(const BgraImage& image, const std::filesystem::path& file, double quality)
{
    if (!image.isValid())
        return false;
    const int q = std::clamp(static_cast<int>(std::lround(quality * 100)), 1, 100);
    const std::filesystem::path temporary = file.parent_path() / ("." + file.filename().string() + ".partial");
    // A frame shows the user's screen: readable by the user only.
    const int fd = openPrivateFile(temporary);
    if (fd < 0)
        return false;
    std::FILE* out = ::fdopen(fd, "wb");
    if (!out) {
        ::close(fd);
        std::remove(temporary.c_str());
        return false;
    }
    bool ok = encode(image, out, q);
    ok = std::fflush(out) == 0 && ok;
    ok = std::fclose(out) == 0 && ok;
    if (ok)
        ok = std::rename(temporary.c_str(), file.c_str()) == 0;
    if (!ok)
        std::remove(temporary.c_str());
    return ok;
}

} // namespace quorva
