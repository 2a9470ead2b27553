// The Drive client, the workspace folder, the guide publisher and the
// integrations store against the fake Google server.

#include "FakeGoogle.h"

#include "model/UserDefaults.h"
#include "publish/GoogleAuthorizer.h"
#include "publish/GoogleDrive.h"
#include "publish/GuidePublisher.h"
#include "publish/IntegrationStore.h"

#include <gtest/gtest.h>

#include <fstream>

namespace quorva::test {
namespace {

struct DriveFixture : ::testing::Test {
    FakeGoogle google;
    std::shared_ptr<MemorySecretStore> keyring = std::make_shared<MemorySecretStore>();
    std::shared_ptr<TestBrowser> browser = std::make_shared<TestBrowser>();
    std::shared_ptr<CurlHttpTransport> transport = std::make_shared<CurlHttpTransport>(true);
    std::shared_ptr<GoogleAuthorizer> authorizer;
    UserDefaults defaults = UserDefaults::inMemory();
    TestRunner runner;
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("quorva-publish-" + Uuid::random().toString());

    void SetUp() override
    {
        std::filesystem::create_directories(folder);
        GoogleCredential credential{"rt-1", "at-ok", std::chrono::system_clock::now() + std::chrono::hours(1),
                                    {kDriveScope}, "ada@example.com", "Ada"};
        keyring->items["drive"] = credential.encode();
        google.acceptAccessToken("at-ok");
        google.acceptRefreshToken("rt-1");
        GoogleAuthorizer::Services s;
        s.config = GoogleOAuthConfig{"client", std::nullopt};
        s.endpoints = google.endpoints();
        s.keychain = keyring;
        s.transport = transport;
        s.browser = browser;
        s.sleeper = [](double) {};
        authorizer = std::make_shared<GoogleAuthorizer>(s);
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    GoogleDrive drive() { return authorizer->drive(authorizer->driveSession()); }

    std::filesystem::path exported(const std::string& name, const std::string& bytes)
    {
        const auto path = folder / name;
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
};

TEST_F(DriveFixture, WorkspaceIsCreatedWithTaggedSubfoldersAndFoundAgain)
{
    auto client = drive();
    const StorageFolder made = client.checkStorage(std::nullopt);
    EXPECT_EQ(made.name, "Quorva");
    EXPECT_EQ(made.subfolders.size(), 5u);
    const auto root = google.file(made.id);
    ASSERT_TRUE(root);
    EXPECT_TRUE(root->parents.empty());
    EXPECT_EQ(root->appProperties.at("quorvaRole"), "root");
    for (const auto& [name, id] : made.subfolders) {
        EXPECT_EQ(google.file(id)->appProperties.at("quorvaRole"), name);
        EXPECT_EQ(google.file(id)->parents, std::vector<std::string>{made.id});
    }
    EXPECT_TRUE(made.canMoveToOrganization);
    EXPECT_EQ(made.canWrite, true);
    EXPECT_FALSE(made.isOrganizationOwned);
    EXPECT_EQ(*made.webURL, "https://drive.example.test/file/d/" + made.id + "/view"); // Drive's own link

    // A second check finds the same folders by the saved id and creates nothing.
    const auto count = google.fileIDs().size();
    EXPECT_EQ(client.checkStorage(made), made);
    EXPECT_EQ(google.fileIDs().size(), count);

    // The saved folder trashed: the search by tag finds nothing else, so a new one is made.
    google.setTrashed(made.id);
    EXPECT_NE(client.checkStorage(made).id, made.id);
}

TEST_F(DriveFixture, SharedDriveWorkspaceGetsItsWorkspaceFileAnd403MeansReadOnly)
{
    auto root = FakeGoogle::File::make("Team", "application/vnd.google-apps.folder", {{"quorvaRole", "root"}});
    google.addFile(root, "mine");
    root.driveId = "shared-1";
    google.addFile(root, "onshared");
    auto client = drive();
    const auto folder = client.checkStorage(std::nullopt);
    EXPECT_EQ(folder.id, "onshared");
    EXPECT_TRUE(folder.isOrganizationOwned);
    const auto uploads = google.requestsTo("POST", "/upload/drive/v3/files");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_NE(uploads[0].body.find("\"checkedBy\": \"ada@example.com\""), std::string::npos);

    // The second check replaces the file's content instead of adding one.
    client.checkStorage(folder);
    EXPECT_EQ(google.requestsTo("PATCH", "/upload/drive/v3/files/").size(), 1u);

    google.fail({"PATCH", "/upload/drive/v3/files/", {403, {}, R"({"error":{"message":"no"}})"}, 1});
    EXPECT_EQ(client.checkStorage(folder).canWrite, false);
    google.fail({"PATCH", "/upload/drive/v3/files/", {500, {}, ""}, 4});
    EXPECT_THROW(client.checkStorage(folder), GoogleAPIError);
}

// Ids go into paths percent-encoded and into search expressions escaped.
TEST_F(DriveFixture, IdsAreEncodedInPathsAndEscapedInQueries)
{
    google.addFile(FakeGoogle::File::make("odd", "application/vnd.google-apps.folder", {{"quorvaRole", "root"}}), "a/b'c");
    auto client = drive();
    const auto file = client.file("a/b'c");
    EXPECT_EQ(file.id, "a/b'c");
    const auto gets = google.requestsTo("GET", "/drive/v3/files/");
    ASSERT_FALSE(gets.empty());
    EXPECT_EQ(gets.back().target.substr(0, gets.back().target.find('?')), "/drive/v3/files/a%2Fb%27c");
    client.prepareWorkspace(std::string("a/b'c"));
    const auto lists = google.requestsTo("GET", "/drive/v3/files");
    bool escaped = false;
    for (const auto& r : lists)
        if (r.path == "/drive/v3/files" && r.query.count("q"))
            escaped = escaped || r.query.at("q").rfind("'a/b\\'c' in parents", 0) == 0;
    EXPECT_TRUE(escaped);
    EXPECT_EQ(driveQueryLiteral("x\\'y"), "x\\\\\\'y");
}

// The upload address must be on Google's upload host before the token goes there.
TEST_F(DriveFixture, ForeignUploadAddressGetsNoToken)
{
    const auto parent = google.addFile(FakeGoogle::File::make("guides", "application/vnd.google-apps.folder"));
    auto client = drive();
    for (const std::string location : {"https://evil.example/upload", "http://127.0.0.2:1/upload", "not a url"}) {
        SCOPED_TRACE(location);
        google.uploadLocationOverride = location;
        try {
            client.uploadFile(exported("g.pdf", "%PDF"), "g.pdf", "application/pdf", parent, std::nullopt);
            ADD_FAILURE();
        } catch (const GoogleAPIError& error) {
            EXPECT_STREQ(error.what(), "Google Drive didn’t start the upload. Please try again.");
        }
    }
    EXPECT_TRUE(google.requestsTo("PUT", "/").empty());
}

TEST_F(DriveFixture, ReaderPermissionForAnyoneOrADomain)
{
    const auto id = google.addFile(FakeGoogle::File::make("g.pdf", "application/pdf"));
    auto client = drive();
    client.addReader(id, std::nullopt);
    client.addReader(id, std::string("example.com"));
    const auto posts = google.requestsTo("POST", "/drive/v3/files/" + id + "/permissions");
    ASSERT_EQ(posts.size(), 2u);
    const auto anyone = nlohmann::json::parse(posts[0].body);
    EXPECT_EQ(anyone["type"], "anyone");
    EXPECT_FALSE(anyone.contains("domain"));
    EXPECT_EQ(anyone["allowFileDiscovery"], false);
    EXPECT_EQ(nlohmann::json::parse(posts[1].body)["domain"], "example.com");
}

struct PublisherFixture : DriveFixture {
    std::unique_ptr<IntegrationStore> store;
    std::unique_ptr<GuidePublisher> publisher;
    std::string guidesFolder;
    Uuid guide = Uuid::random();
    std::vector<std::pair<std::string, std::string>> notices;

    void SetUp() override
    {
        DriveFixture::SetUp();
        guidesFolder = google.addFile(FakeGoogle::File::make("guides", "application/vnd.google-apps.folder"));
        store = std::make_unique<IntegrationStore>(authorizer, defaults, borrowed(runner));
        store->setConnection(IntegrationProvider::googleDrive, IntegrationConnection::connected("ada@example.com"));
        store->setStorageFolder(IntegrationProvider::googleDrive,
                                StorageFolder{"root", "Quorva", std::nullopt, {{"guides", guidesFolder}}, false, false, true});
        publisher = std::make_unique<GuidePublisher>(store.get(), defaults, borrowed(runner));
        publisher->onNotice = [this](auto title, auto message) { notices.emplace_back(title, message); };
    }
    void TearDown() override
    {
        runner.joinAll();
        DriveFixture::TearDown();
    }

    GuidePublisher::Outcome run(std::function<void(GuidePublisher::Done)> start)
    {
        std::optional<GuidePublisher::Outcome> outcome;
        start([&](GuidePublisher::Outcome o) { outcome = std::move(o); });
        EXPECT_TRUE(runner.runUntil([&] { return outcome.has_value(); }));
        return outcome.value_or(GuidePublisher::Outcome{});
    }
    GuidePublisher::Outcome publish(const std::string& file, const std::string& format, const std::string& bytes = "v1")
    {
        const auto path = exported(file, bytes);
        return run([&](auto done) { publisher->publish(path, "My Guide", format, guide, done); });
    }
};

TEST_F(PublisherFixture, FirstPublishUploadsSharesAndRecords)
{
    const auto outcome = publish("export.pdf", "pdf");
    ASSERT_TRUE(outcome.ok()) << *outcome.error;
    const auto record = *outcome.record;
    const auto file = google.file(record.fileID);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->parents, std::vector<std::string>{guidesFolder});
    EXPECT_EQ(file->name, "My Guide.pdf");
    EXPECT_EQ(file->mimeType, "application/pdf");
    EXPECT_EQ(file->content, "v1");
    EXPECT_EQ(file->appProperties.at("quorvaRole"), "published");
    ASSERT_EQ(file->permissions.size(), 1u);
    EXPECT_EQ(file->permissions.begin()->second, "anyone");
    EXPECT_EQ(record.webURL, "https://drive.example.test/file/d/" + record.fileID + "/view");
    EXPECT_EQ(record.audience, PublishAudience::anyone);
    EXPECT_TRUE(publisher->isPublished(guide));

    // The record survives a new publisher on the same settings.
    GuidePublisher again(store.get(), defaults, borrowed(runner));
    auto reloaded = again.publishedGuide(guide).value();
    EXPECT_LT(std::chrono::abs(reloaded.publishedAt - record.publishedAt), std::chrono::milliseconds(1));
    reloaded.publishedAt = record.publishedAt; // stored as seconds in a double
    EXPECT_EQ(reloaded, record);
}

TEST_F(PublisherFixture, RepublishReplacesTheSameFileInPlace)
{
    const auto first = *publish("export.pdf", "pdf", "v1").record;
    const auto second = *publish("export.pdf", "pdf", "v2").record;
    EXPECT_EQ(second.fileID, first.fileID);
    EXPECT_EQ(second.webURL, first.webURL);
    EXPECT_EQ(google.file(first.fileID)->content, "v2");
    // The earlier permission was replaced by the new one.
    const auto permissions = google.file(first.fileID)->permissions;
    ASSERT_EQ(permissions.size(), 1u);
    EXPECT_EQ(permissions.begin()->first, second.permissionID);
}

TEST_F(PublisherFixture, RepublishAfterTheFileIsGoneMakesANewOne)
{
    struct Case {
        std::string name;
        std::function<void(const std::string&)> breakIt;
    };
    const std::vector<Case> cases{
        {"trashed", [this](const std::string& id) { google.setTrashed(id); }},
        {"deleted", [this](const std::string& id) { google.removeFile(id); }},
        {"404 on the content upload",
         [this](const std::string& id) {
             google.fail({"PATCH", "/upload/drive/v3/files/" + id, {404, {}, R"({"error":{"message":"gone"}})"}, 1});
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto before = *publish("export.pdf", "pdf").record;
        c.breakIt(before.fileID);
        const auto after = publish("export.pdf", "pdf");
        ASSERT_TRUE(after.ok()) << *after.error;
        EXPECT_NE(after.record->fileID, before.fileID);
        EXPECT_NE(after.record->webURL, before.webURL);
    }
}

// Only a file that is gone leads to a new file; any other failure fails the
// republish and keeps the record.
TEST_F(PublisherFixture, OtherErrorsOnRepublishKeepTheRecord)
{
    const auto before = *publish("export.pdf", "pdf").record;
    const auto files = google.fileIDs().size();
    google.fail({"GET", "/drive/v3/files/" + before.fileID, {403, {}, R"({"error":{"message":"Rate limit"}})"}, 1});
    const auto failed = publish("export.pdf", "pdf");
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(*failed.error, "Rate limit");
    EXPECT_EQ(publisher->publishedGuide(guide), before);
    EXPECT_EQ(google.fileIDs().size(), files);
}

// A failed permission step tells what the file's sharing really is.
TEST_F(PublisherFixture, PermissionFailureReportsTheRealSharingState)
{
    const auto before = *publish("export.pdf", "pdf").record;
    google.fail({"POST", "/drive/v3/files/" + before.fileID + "/permissions", {400, {}, R"({"error":{"message":"Sharing off"}})"}, 1});
    const auto failed = publish("export.pdf", "pdf", "v2");
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error->find("still shared at " + *before.webURL), std::string::npos) << *failed.error;
    EXPECT_EQ(publisher->publishedGuide(guide), before);
    EXPECT_EQ(google.file(before.fileID)->permissions.size(), 1u);

    const Uuid other = Uuid::random();
    google.fail({"POST", "/drive/v3/files/", {400, {}, R"({"error":{"message":"Sharing off"}})"}, 1});
    const auto path = exported("other.pdf", "x");
    const auto fresh = run([&](auto done) { publisher->publish(path, "Other", "pdf", other, done); });
    ASSERT_FALSE(fresh.ok());
    EXPECT_NE(fresh.error->find("It is not shared yet"), std::string::npos) << *fresh.error;
    EXPECT_FALSE(publisher->isPublished(other));
}

// Another format: the earlier public file is unshared before its record goes.
TEST_F(PublisherFixture, RepublishInAnotherFormatUnsharesTheEarlierFile)
{
    const auto pdf = *publish("export.pdf", "pdf").record;
    const auto html = publish("export.html", "html");
    ASSERT_TRUE(html.ok()) << *html.error;
    EXPECT_NE(html.record->fileID, pdf.fileID);
    EXPECT_TRUE(google.file(pdf.fileID)->permissions.empty());
    EXPECT_EQ(google.file(html.record->fileID)->mimeType, "text/html");

    // When the earlier file can't be unshared, nothing is published and the user gets its link.
    google.fail({"DELETE", "/drive/v3/files/" + html.record->fileID + "/permissions", {500, {}, ""}, 4});
    const auto failed = publish("export.pdf", "pdf");
    ASSERT_FALSE(failed.ok());
    EXPECT_NE(failed.error->find(*html.record->webURL), std::string::npos);
    EXPECT_EQ(publisher->publishedGuide(guide), html.record);
}

TEST_F(PublisherFixture, UnpublishTrashesAndForgetsTheRecord)
{
    const auto record = *publish("export.pdf", "pdf").record;
    EXPECT_TRUE(run([&](auto done) { publisher->unpublish(guide, done); }).ok());
    EXPECT_TRUE(google.file(record.fileID)->trashed);
    EXPECT_FALSE(publisher->isPublished(guide));

    // No record: no request, no failure.
    const auto count = google.requests().size();
    EXPECT_TRUE(run([&](auto done) { publisher->unpublish(guide, done); }).ok());
    EXPECT_EQ(google.requests().size(), count);

    // A file already gone counts as unpublished.
    const auto again = *publish("export.pdf", "pdf").record;
    google.removeFile(again.fileID);
    EXPECT_TRUE(run([&](auto done) { publisher->unpublish(guide, done); }).ok());
    EXPECT_FALSE(publisher->isPublished(guide));

    // Not connected: noStorage and the record stays.
    publish("export.pdf", "pdf");
    store->setConnection(IntegrationProvider::googleDrive, {});
    const auto refused = run([&](auto done) { publisher->unpublish(guide, done); });
    EXPECT_EQ(refused.error, "Connect Google Drive in Settings › Cloud Storage to save guides there.");
    EXPECT_TRUE(publisher->isPublished(guide));
}

TEST_F(PublisherFixture, UnpublishNeedsNoGuidesFolderAndForgettingNothingStillSaves)
{
    const auto record = *publish("export.pdf", "pdf").record;
    store->setStorageFolder(IntegrationProvider::googleDrive, std::nullopt);
    EXPECT_TRUE(run([&](auto done) { publisher->unpublish(guide, done); }).ok());
    EXPECT_TRUE(google.file(record.fileID)->trashed);

    int changes = 0;
    publisher->onChange = [&] { ++changes; };
    defaults.remove("published.guides");
    publisher->forget({Uuid::random()});
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(defaults.object("published.guides"), nlohmann::json::array());
}

// Without a storage connection nothing is uploaded: publishing and a private
// copy answer with the sentence that says where to connect, and no record is kept.
TEST_F(PublisherFixture, UploadsWithoutAStorageConnectionAnswerWhereToConnect)
{
    store->setConnection(IntegrationProvider::googleDrive, {});
    const auto path = exported("export.pdf", "v1");
    const std::function<void(GuidePublisher::Done)> uploads[] = {
        [&](auto done) { publisher->publish(path, "My Guide", "pdf", guide, done); },
        [&](auto done) { publisher->uploadCopy(path, "Copy", done); },
    };
    for (const auto& upload : uploads) {
        const auto refused = run(upload);
        EXPECT_EQ(refused.error, "Connect Google Drive in Settings \u203A Cloud Storage to save guides there.");
        EXPECT_FALSE(refused.record);
        EXPECT_FALSE(refused.link);
    }
    EXPECT_FALSE(publisher->isPublished(guide));
    EXPECT_TRUE(google.requestsTo("POST", "/upload").empty());
}

TEST_F(PublisherFixture, PrivateCopyIsNeverShared)
{
    const auto path = exported("copy.PDF", "c");
    const auto outcome = run([&](auto done) { publisher->uploadCopy(path, "Copy", done); });
    ASSERT_TRUE(outcome.ok()) << *outcome.error;
    ASSERT_TRUE(outcome.link);
    const auto id = outcome.link->substr(std::string("https://drive.example.test/file/d/").size(),
                                         outcome.link->size() - 5 - std::string("https://drive.example.test/file/d/").size());
    const auto file = google.file(id);
    ASSERT_TRUE(file);
    EXPECT_EQ(file->name, "Copy.PDF");
    EXPECT_EQ(file->mimeType, "application/pdf");
    EXPECT_TRUE(file->permissions.empty());
    EXPECT_TRUE(publisher->publishedSessionIDs().empty());
}

TEST_F(PublisherFixture, WithoutGuidesFolderThereIsNoStorage)
{
    store->setStorageFolder(IntegrationProvider::googleDrive, StorageFolder{"root", "Quorva", {}, {}, false, false, {}});
    EXPECT_FALSE(publisher->hasStorage());
    const auto outcome = publish("export.pdf", "pdf");
    EXPECT_EQ(outcome.error, "Connect Google Drive in Settings › Cloud Storage to save guides there.");
    EXPECT_TRUE(google.requests().empty());
}

// Deleting a guide trashes its public file; what can't be trashed is told, with the link.
TEST_F(PublisherFixture, ForgettingAGuideLeavesNoSilentPublicFile)
{
    const auto record = *publish("export.pdf", "pdf").record;
    publisher->forget({guide});
    EXPECT_FALSE(publisher->isPublished(guide));
    runner.joinAll();
    EXPECT_TRUE(google.file(record.fileID)->trashed);
    EXPECT_TRUE(notices.empty());

    guide = Uuid::random();
    const auto second = *publish("export.pdf", "pdf").record;
    google.fail({"PATCH", "/drive/v3/files/" + second.fileID, {500, {}, ""}, 4});
    publisher->forget({guide});
    EXPECT_TRUE(runner.runUntil([&] { return !notices.empty(); }));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].second.find(*second.webURL), std::string::npos);
}

// One unreadable stored record costs only that record, and its value is kept.
TEST_F(PublisherFixture, UnreadableRecordCostsOnlyItself)
{
    const Uuid a = Uuid::random(), b = Uuid::random();
    auto record = [](const Uuid& id, double at, const std::string& file) {
        return nlohmann::json{{"sessionID", id.toString()}, {"format", "pdf"}, {"name", "n.pdf"}, {"fileID", file},
                              {"audience", "anyone"}, {"publishedAt", at}};
    };
    auto bad = record(b, 3, "x");
    bad["audience"] = "everyone";
    defaults.setObject("published.guides", nlohmann::json::array({record(a, 5, "later"), bad, record(a, 1, "earlier")}));
    GuidePublisher loaded(store.get(), defaults, borrowed(runner));
    EXPECT_EQ(loaded.publishedGuide(a)->fileID, "later");
    EXPECT_FALSE(loaded.isPublished(b));
    loaded.forget({});
    const auto saved = *defaults.object("published.guides");
    EXPECT_EQ(saved.size(), 2u);
    EXPECT_NE(std::find(saved.begin(), saved.end(), bad), saved.end());
}

// Stored as an object, the list used to be ignored without a word and the
// next unrelated save wrote [] over it, losing the records of public links.
TEST_F(PublisherFixture, AListThatIsNoListIsSetAsideNeverOverwrittenAndReported)
{
    const nlohmann::json first = {{"sessionID", "x"}, {"fileID", "public-1"}};
    defaults.setObject("published.guides", first);
    {
        GuidePublisher loaded(store.get(), defaults, borrowed(runner));
        EXPECT_EQ(loaded.setAsideKey(), "published.guides.corrupt");
        loaded.forget({Uuid::random()}); // an unrelated save
    }
    EXPECT_EQ(defaults.object("published.guides.corrupt"), first);

    const nlohmann::json second = "damaged again";
    defaults.setObject("published.guides", second);
    GuidePublisher again(store.get(), defaults, borrowed(runner));
    EXPECT_EQ(again.setAsideKey(), "published.guides.corrupt-2");
    again.forget({});
    EXPECT_EQ(defaults.object("published.guides.corrupt"), first);
    EXPECT_EQ(defaults.object("published.guides.corrupt-2"), second);
    EXPECT_EQ(defaults.object("published.guides"), nlohmann::json::array());
    EXPECT_FALSE(GuidePublisher(store.get(), defaults, borrowed(runner)).setAsideKey()); // told once
}

// A date the clock can't hold (1e300 seconds) used to overflow in the conversion.
TEST_F(PublisherFixture, ADateOutOfRangeMakesItsRecordUnreadableAndKeepsIt)
{
    const Uuid a = Uuid::random();
    for (const double at : {1e300, -1e300, 9.5e9}) {
        const nlohmann::json stored = {{"sessionID", a.toString()}, {"format", "pdf"}, {"name", "n.pdf"},
                                       {"fileID", "f"}, {"audience", "anyone"}, {"publishedAt", at}};
        defaults.setObject("published.guides", nlohmann::json::array({stored}));
        GuidePublisher loaded(store.get(), defaults, borrowed(runner));
        EXPECT_FALSE(loaded.isPublished(a)) << at;
        loaded.forget({});
        EXPECT_EQ(defaults.object("published.guides"), nlohmann::json::array({stored})) << at;
    }
}

TEST(PublishNames, DriveNameAndMimeType)
{
    EXPECT_EQ(GuidePublisher::driveName("/t/x.PDF", "Guide"), "Guide.PDF");
    EXPECT_EQ(GuidePublisher::mimeType("/t/x.PDF"), "application/pdf");
    EXPECT_EQ(GuidePublisher::driveName("/t/noext", "Guide"), "Guide");
    EXPECT_EQ(GuidePublisher::mimeType("/t/noext"), "application/octet-stream");
    EXPECT_EQ(GuidePublisher::mimeType("/t/a.zip"), "application/zip");
    EXPECT_EQ(GuidePublisher::mimeType("/t/a.mp4"), "video/mp4");
}

} // namespace
} // namespace quorva::test
