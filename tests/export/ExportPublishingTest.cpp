// The export sheet offers cloud storage only through a provider the
// application offers: a Google Drive connection (with its guides folder)
// that the remote configuration switched off is neither ready nor named.

#include "export/ExportPublishing.h"

#include "ExportTestApp.h"
#include "export/ExportSheet.h"
#include "look/ToggleSwitch.h"
#include "model/UserDefaults.h"
#include "publish/GuidePublisher.h"
#include "publish/IntegrationStore.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace quorva {
namespace {

struct OfferCase {
    const char* name;
    std::optional<std::vector<IntegrationProvider>> offered;
    bool storageReady;
    const char* providerName;
};

const OfferCase kOfferCases[] = {
    {"EveryProviderOffered", std::nullopt, true, "Google Drive"},
    {"GoogleDriveAmongTheOffered", std::vector{IntegrationProvider::box, IntegrationProvider::googleDrive}, true,
     "Google Drive"},
    {"GoogleDriveSwitchedOff",
     std::vector{IntegrationProvider::oneDrive, IntegrationProvider::box, IntegrationProvider::iCloudDrive}, false,
     "cloud storage"},
    {"NothingOffered", std::vector<IntegrationProvider>{}, false, "cloud storage"},
};

void PrintTo(const OfferCase& c, std::ostream* os)
{
    *os << c.name;
}

class ExportStorageOffer : public ::testing::TestWithParam<OfferCase> {};

TEST_P(ExportStorageOffer, SheetOffersOnlyStorageTheApplicationOffers)
{
    test::ensureApplication();
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        GTEST_SKIP() << "An earlier test of this run made a non-widget application; ctest runs each test alone.";
    const OfferCase& c = GetParam();
    TempDir dir;
    UserDefaults defaults = UserDefaults::inMemory();
    defaults.setString("exportFolder", dir.path().string());
    IntegrationStore integrations(defaults);
    integrations.setConnection(IntegrationProvider::googleDrive, IntegrationConnection::connected("ada@example.com"));
    StorageFolder folder;
    folder.id = "root";
    folder.name = "Quorva";
    folder.subfolders = {{"guides", "guides-id"}};
    integrations.setStorageFolder(IntegrationProvider::googleDrive, folder);
    GuidePublisher publisher(&integrations, defaults, nullptr);
    ASSERT_TRUE(publisher.hasStorage()) << "the connection itself is complete";

    auto publishing = std::make_shared<PublisherPublishing>(publisher, integrations, c.offered);
    EXPECT_EQ(publishing->hasStorage(), c.storageReady);
    EXPECT_EQ(publishing->cloudProviderName(), c.providerName);

    // The sheets: with PDF chosen for export, "Save to cloud" can be switched
    // on only with storage offered; publishing warns when there is none.
    const auto open = [&](ExportSheetPurpose purpose) {
        ExportSheetContext context;
        SessionSummary summary;
        summary.id = Uuid::random();
        summary.directory = dir.path();
        summary.guideTitle = "Pay an invoice";
        summary.stepCount = 2;
        context.guides = {{summary, std::nullopt, std::nullopt}};
        context.defaults = &defaults;
        context.publishing = publishing;
        context.alert = [](const std::string&, const std::string&) {};
        context.reveal = [](const std::filesystem::path&) {};
        return std::make_unique<ExportSheet>(std::move(context), purpose);
    };
    auto exporting = open(ExportSheetPurpose::exportFile);
    EXPECT_EQ(exporting->model().storageReady, c.storageReady);
    EXPECT_EQ(exporting->model().providerName, c.providerName);
    auto* pdf = exporting->findChild<QAbstractButton*>("card-pdf");
    ASSERT_TRUE(pdf);
    pdf->click();
    auto* cloud = exporting->findChild<ToggleSwitch*>("saveToCloud");
    ASSERT_TRUE(cloud);
    EXPECT_EQ(cloud->isEnabled(), c.storageReady);

    auto publishingSheet = open(ExportSheetPurpose::publish);
    auto* warning = publishingSheet->findChild<QWidget*>("storageWarning");
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->isVisibleTo(publishingSheet.get()), !c.storageReady)
        << "the no-storage warning shows when no storage is offered";
}

INSTANTIATE_TEST_SUITE_P(Offers, ExportStorageOffer, ::testing::ValuesIn(kOfferCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace quorva
