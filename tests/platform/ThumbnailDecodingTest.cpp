#include "platform/ThumbnailDecoding.h"

#include "model/AtomicFile.h"
#include "support/TempDir.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QImageWriter>
#include <QThread>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <ostream>
#include <string>

namespace quorva {
namespace {

std::unique_ptr<QCoreApplication> decodingApplication()
{
    if (QCoreApplication::instance())
        return nullptr;
    static int argc = 1;
    static char name[] = "quorva_platform_tests";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QCoreApplication>(argc, argv);
}

void writeDecodingPicture(const std::filesystem::path& file, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QImageWriter writer(QString::fromStdString(file.string()));
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
}

// What came back on the interface thread, waited for with a deadline.
std::optional<QImage> decodedOnInterfaceThread(QThreadPool& pool, QObject* receiver, ThumbnailRequest request)
{
    std::optional<QImage> got;
    bool onInterfaceThread = false;
    decodeThumbnail(pool, receiver, std::move(request), [&](QImage image) {
        onInterfaceThread = QThread::currentThread() == QCoreApplication::instance()->thread();
        got = std::move(image);
    });
    const QDeadlineTimer deadline(60000);
    while (!got && !deadline.hasExpired()) {
        pool.waitForDone(50);
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(!got || onInterfaceThread) << "the result comes back on the interface thread";
    return got;
}

struct DecodeCase {
    std::string name;
    std::optional<QSize> picture; // none: the file is missing
    bool damaged = false;
    int maxSide = 0;
    QSize expected; // empty: a null image
};

void PrintTo(const DecodeCase& c, std::ostream* os)
{
    *os << c.name;
}

class ThumbnailDecodingCases : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(ThumbnailDecodingCases, GivesThePictureOrNull)
{
    auto app = decodingApplication();
    const DecodeCase& c = GetParam();
    test::TempDir dir;
    const auto file = dir / "frame.jpg";
    if (c.picture)
        writeDecodingPicture(file, *c.picture);
    if (c.damaged)
        test::writeText(file, "not a picture at all");
    QThreadPool pool;
    QObject receiver;
    bool started = false;
    const auto got = decodedOnInterfaceThread(pool, &receiver, {file, c.maxSide, {}, [&] { started = true; }});
    ASSERT_TRUE(got) << "every request is answered, the unreadable ones with a null image";
    EXPECT_TRUE(started);
    if (c.expected.isEmpty()) {
        EXPECT_TRUE(got->isNull());
    } else {
        ASSERT_FALSE(got->isNull());
        EXPECT_EQ(got->size(), c.expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ThumbnailDecodingCases,
    ::testing::Values(DecodeCase{"MissingFile", std::nullopt, false, 240, {}},
                      DecodeCase{"DamagedImage", std::nullopt, true, 240, {}},
                      DecodeCase{"WideScaledToTheLongerSide", QSize(480, 300), false, 240, QSize(240, 150)},
                      DecodeCase{"TallScaledToTheLongerSide", QSize(300, 480), false, 240, QSize(150, 240)},
                      DecodeCase{"SmallKeepsItsSize", QSize(60, 40), false, 240, QSize(60, 40)}),
    [](const ::testing::TestParamInfo<DecodeCase>& info) { return info.param.name; });

TEST(ThumbnailDecoding, CancelledBeforeItStartsNeverDecodes)
{
    auto app = decodingApplication();
    test::TempDir dir;
    writeDecodingPicture(dir / "frame.jpg", QSize(80, 60));
    QThreadPool pool;
    QObject receiver;
    auto cancelled = std::make_shared<std::atomic<bool>>(true);
    bool started = false, done = false;
    decodeThumbnail(pool, &receiver, {dir / "frame.jpg", 40, cancelled, [&] { started = true; }},
                    [&](QImage) { done = true; });
    ASSERT_TRUE(pool.waitForDone(60000));
    QCoreApplication::processEvents();
    EXPECT_FALSE(started);
    EXPECT_FALSE(done);
}

TEST(ThumbnailDecoding, AGoneReceiverGetsNothing)
{
    auto app = decodingApplication();
    test::TempDir dir;
    writeDecodingPicture(dir / "frame.jpg", QSize(80, 60));
    QThreadPool pool;
    auto receiver = std::make_unique<QObject>();
    bool done = false;
    decodeThumbnail(pool, receiver.get(), {dir / "frame.jpg", 40, {}, {}}, [&](QImage) { done = true; });
    ASSERT_TRUE(pool.waitForDone(60000)); // decoded, the answer queued
    receiver.reset();
    QCoreApplication::processEvents();
    EXPECT_FALSE(done);
}

} // namespace
} // namespace quorva
