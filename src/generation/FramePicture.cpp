#include "generation/FramePicture.h"

#include <QCryptographicHash>

#include <QBuffer>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstdio>
#include <fstream>
#include <jpeglib.h>
#include <sys/mman.h>

namespace quorva {

namespace {
bool isJpeg(const std::string& bytes)
{
    return bytes.size() > 3 && static_cast<unsigned char>(bytes[0]) == 0xFF && static_cast<unsigned char>(bytes[1]) == 0xD8;
}
} // namespace

std::optional<QImage> loadPicture(const std::filesystem::path& file)
{
    QImageReader reader(QString::fromStdString(file.string()));
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull())
        return std::nullopt;
    return picture;
}

namespace {
bool decodeJpeg(const std::string& bytes, bool colour, const std::function<int(int height)>& rows, QImage& out);
}

std::optional<QImage> decodePicture(const std::string& bytes)
{
    return decodePictureDownTo(bytes, {});
}

std::optional<QImage> decodePictureDownTo(const std::string& bytes, const std::function<int(int height)>& rows)
{
    if (isJpeg(bytes)) {
        QImage picture;
        if (decodeJpeg(bytes, true, rows, picture))
            return picture;
    }
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true);
    QImage picture = reader.read();
    if (picture.isNull())
        return std::nullopt;
    return picture;
}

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

void quietJpegMessage(j_common_ptr) {}

static_assert(std::endian::native == std::endian::little, "JCS_EXT_BGRX is QImage::Format_RGB32 in memory");

// Pixels in pages of their own, mapped fresh: zero until written, and
// taking no memory until then.
struct MappedPixels {
    void* pixels = nullptr;
    std::size_t size = 0;
};

void unmapPixels(void* mapped)
{
    auto* pages = static_cast<MappedPixels*>(mapped);
    ::munmap(pages->pixels, pages->size);
    delete pages;
}

// A picture whose pixels are fresh zeroed pages: rows never written cost
// no memory (calloc would clear them by hand once it reuses freed memory).
QImage blackPicture(int width, int height, qsizetype perLine, QImage::Format format)
{
    if (width <= 0 || height <= 0)
        return {};
    const std::size_t size = static_cast<std::size_t>(height) * static_cast<std::size_t>(perLine);
    void* pixels = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (pixels == MAP_FAILED)
        return {};
    auto* pages = new MappedPixels{pixels, size};
    QImage picture(static_cast<uchar*>(pixels), width, height, perLine, format, unmapPixels, pages);
    if (picture.isNull())
        unmapPixels(pages);
    return picture;
}

// Decodes a JPEG frame into `out`: in colour, straight into 32 bits a pixel
// as the image reader gives it (the same decoder and settings, without its
// copy through 24 bits), refusing pictures that say how to turn them (Exif)
// and any but three channels; or in grey, its brightness channel as stored.
// Only the first `rows(height)` rows are decoded when `rows` is given: the
// rows below are black, and cost neither time nor memory. Everything libjpeg touches lives here, so that a longjmp out of it
// skips no destructor; `out` is sized once the header is read.
bool decodeJpeg(const std::string& bytes, bool colour, const std::function<int(int height)>& rows, QImage& out)
{
    jpeg_decompress_struct info{};
    JpegFailure failure{};
    info.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = onJpegError;
    failure.manager.output_message = quietJpegMessage;
    if (setjmp(failure.jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<unsigned long>(bytes.size()));
    if (colour)
        jpeg_save_markers(&info, JPEG_APP0 + 1, 0xFFFF);
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK
        || (colour && (info.num_components != 3 || info.jpeg_color_space != JCS_YCbCr))) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    if (colour)
        for (jpeg_saved_marker_ptr marker = info.marker_list; marker; marker = marker->next)
            if (marker->marker == JPEG_APP0 + 1) {
                jpeg_destroy_decompress(&info);
                return false;
            }
    info.out_color_space = colour ? JCS_EXT_BGRX : JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    const int width = static_cast<int>(info.output_width);
    const int height = static_cast<int>(info.output_height);
    const QImage::Format format = colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8;
    const int wanted = rows ? std::clamp(rows(height), 0, height) : height;
    if (wanted < height) {
        const qsizetype perLine = colour ? qsizetype(width) * 4 : (qsizetype(width) + 3) / 4 * 4;
        out = blackPicture(width, height, perLine, format);
    } else {
        out = QImage(width, height, format);
    }
    if (out.isNull() || static_cast<int>(info.output_components) != (colour ? 4 : 1)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    while (static_cast<int>(info.output_scanline) < wanted) {
        JSAMPROW row = out.scanLine(static_cast<int>(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    if (wanted < height)
        jpeg_abort_decompress(&info);
    else
        jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

std::optional<QImage> decodeGreyPicture(const std::string& bytes)
{
    if (isJpeg(bytes)) {
        QImage grey;
        if (decodeJpeg(bytes, false, {}, grey))
            return grey;
    }
    auto picture = decodePicture(bytes);
    if (!picture)
        return std::nullopt;
    return picture->convertToFormat(QImage::Format_Grayscale8);
}

std::string contentKey(std::string_view bytes)
{
    return QCryptographicHash::hash(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())),
                                    QCryptographicHash::Blake2b_256)
        .toStdString();
}

std::optional<std::string> readFileBytes(const std::filesystem::path& file)
{
    // Read in one go: a frame is half a megabyte, and a character at a time
    // cost more than decoding it.
    std::ifstream in(file, std::ios::binary | std::ios::ate);
    if (!in)
        return std::nullopt;
    const std::streamoff size = in.tellg();
    if (size < 0)
        return std::nullopt;
    std::string bytes(static_cast<std::size_t>(size), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), size) || in.gcount() != size)
        return std::nullopt;
    return bytes;
}

std::optional<QImage> loadFramePicture(const RecordingData& recording, std::int64_t frameIndex)
{
    const auto path = recording.framePath(frameIndex);
    if (!path)
        return std::nullopt;
    return loadPicture(*path);
}

} // namespace quorva
