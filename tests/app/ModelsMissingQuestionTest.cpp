#include "app/ModelsMissingQuestion.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

TEST(ModelsMissingQuestionTest, SaysDownloadingOnlyWhileADownloadRuns)
{
    const auto downloading = modelsMissingQuestion(true, 41);
    EXPECT_EQ(downloading.message, "Your resources are still downloading");
    EXPECT_NE(downloading.informativeText.find("(41% done)"), std::string::npos);
    EXPECT_EQ(downloading.waitButton, "Wait for download");
    EXPECT_EQ(downloading.recordButton, "Record now");

    // Offline, failed or never started: no "still downloading … (0% done)".
    const auto missing = modelsMissingQuestion(false, 0);
    EXPECT_EQ(missing.informativeText.find("still downloading"), std::string::npos);
    EXPECT_EQ(missing.informativeText.find("% done"), std::string::npos);
    EXPECT_EQ(missing.message.find("downloading"), std::string::npos);
    EXPECT_NE(missing.informativeText.find("no download is running"), std::string::npos);
    EXPECT_NE(missing.informativeText.find("narration won’t be turned into step text"), std::string::npos);
    EXPECT_NE(missing.waitButton, "Wait for download");
    EXPECT_EQ(missing.recordButton, "Record now");
}

} // namespace
} // namespace quorva
