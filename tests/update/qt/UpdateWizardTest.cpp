/*
 * Drives UpdateWizard from start to end against a local HTTP server that serves a release page, a
 * payload and three screenshot PNGs, with a temporary home directory plus a fake shell and
 * scripted message boxes that record what the wizard shows, opens, runs and asks. Each test sets
 * the page text, opens the wizard through UpdateWizardHost, clicks through pages 0 to 4, and
 * compares the closing caption with ClosingText for the expected UpdateStatus. SetUp writes a
 * fresh Ed25519 public key into the settings file as the trusted key. Signed builds a checks field
 * with that key, so tests can vary the digest, key, file name and version one at a time.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QComboBox>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <fstream>
#include <mutex>
#include <iterator>

#include "fakes/EventLog.h"
#include "fakes/FakeShell.h"
#include "fakes/LocalHttpServer.h"
#include "fakes/LogCapture.h"
#include "fakes/ScriptedMessageBoxes.h"
#include "fakes/TempHome.h"
#include "platform/AppPaths.h"
#include "platform/ProfileFile.h"
#include "platform/Base64.h"
#include "platform/Ed25519.h"
#include "platform/Sha256.h"
#include "ui_UpdateWizard.h"
#include "update/UpdateService.h"
#include "update/WizardTexts.h"
#include "update/qt/ScreenshotViewer.h"
#include "update/qt/SpinnerButtons.h"
#include "update/qt/UpdateStarter.h"
#include "update/qt/UpdateWizard.h"

namespace vornix {
namespace {

// ClosingText can use CRLF line ends while the label holds LF, so expected texts are converted
// before comparing.
QString Shown(const std::string& s)
{
    return QString::fromStdString(s).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// The image is one solid colour, so any pixel such as 5,5 tells which screenshot is on show.
std::string Png(QColor colour)
{
    QImage img(40, 30, QImage::Format_RGB32);
    img.fill(colour);
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return bytes.toStdString();
}

// Reads the whole file as bytes; a file that is absent gives an empty string because the stream
// fails.
std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class WizardWalk : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The handlers capture this and read page, payload and shots at request time, so a test
        // can set page after SetUp and before Open.
        server.Server().Get("/release", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(page, "text/html; charset=utf-8");
        });
        server.Server().Get("/new.zip", [this](const httplib::Request&, httplib::Response& res) {
            res.set_content(payload, "application/zip");
        });
        for (int i = 0; i < 3; ++i) {
            std::string path = "/shot" + std::to_string(i + 1) + ".png";
            // i is captured by value, so /shot1.png to /shot3.png each serve their own picture.
            server.Server().Get(path, [this, i](const httplib::Request&, httplib::Response& res) {
                res.set_content(shots[i], "image/png");
            });
        }
        SetPageAddress(server.Url("/release"));
        // The test's own publisher key, trusted through the settings file.
        auto pair = Ed25519::Generate();
        ASSERT_TRUE(pair);
        signer = *pair;
        ASSERT_TRUE(WriteProfileString(SettingsFilePath(), "更新", "公钥", Base64Encode(signer.publicKey)));
    }
    // The checks part of a mirror entry, as the publishing command prints it
    // for the file name and version given.
    std::string Signed(const std::string& bytes, const std::string& secretKey, const std::string& name,
                       const std::string& version = "1.3") const
    {
        // The result looks like "sha256:<hex> ed25519:<base64>", where the signature covers
        // SignedReleaseText of the name, the version and the hex digest, so changing any one of
        // the three makes verification fail.
        const std::string hex = Sha256::Hex(bytes);
        return "sha256:" + hex + " ed25519:" +
               Base64Encode(*Ed25519::Sign(secretKey, SignedReleaseText({name, version}, hex)));
    }
    void TearDown() override
    {
        // Downloads get up to 20 s to end before the wizard is deleted, and processEvents then
        // delivers whatever the deletion posted.
        EXPECT_TRUE(update.Downloads().WaitForEnd(20000));
        delete wizard.data();
        QCoreApplication::processEvents();
    }

    void SetPageAddress(const std::string& address)
    {
        ASSERT_TRUE(WriteProfileString(SettingsFilePath(), "更新", "地址", address));
    }
    void Open()
    {
        // Showing a file is logged as "show:<path>" and opening or running it goes to the fake
        // shell, so tests read one ordered event list; the ASSERT ends only this helper.
        WizardServices services;
        services.opener = &shell;
        services.showFile = [this](const QString& path) { log.Add("show:" + path.toStdString()); };
        services.boxes = &boxes;
        wizard = host.Open(services);
        ASSERT_TRUE(wizard);
    }
    Ui::UpdateWizard& ui() { return wizard->Form(); }
    bool WaitForPage(int page)
    {
        // wizard is tested on each poll because it can be deleted while the test waits.
        return QTest::qWaitFor([&] { return wizard && wizard->CurrentPage() == page; }, 15000);
    }
    // The closing caption is written by the page's worker once page 4 shows.
    QString WaitForClosingText()
    {
        EXPECT_TRUE(WaitForPage(4));
        // Page 4 can show before its caption is written, so the wait lasts until the label is
        // non-empty.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !ui().标签更新结束->text().isEmpty(); }, 15000));
        return ui().标签更新结束->text();
    }
    void CheckToShowPage()
    {
        // From page 0, Next runs the check, and page 2, with the release details, shows only if
        // the check found a release.
        ui().按钮下一步->click();
        ASSERT_TRUE(WaitForPage(2));
    }
    std::string Mirror(const std::string& name, const std::string& path, const std::string& file,
                       const std::string& digest)
    {
        return name + ";;;" + (path.empty() ? "" : server.Url(path)) + ";;;" + file + ";;;" + digest;
    }
    std::string ShotsField(int n)
    {
        // Each URL is followed by [分隔] and the whole list sits between [截图] markers; n = 0 gives
        // "[截图][截图]".
        std::string f;
        for (int i = 0; i < n; ++i)
            f += server.Url("/shot" + std::to_string(i + 1) + ".png") + "[分隔]";
        return "[截图]" + f + "[截图]";
    }

    test::TempHome home;
    test::LocalHttpServer server;
    test::EventLog log;
    test::FakeShell shell{&log};
    test::ScriptedMessageBoxes boxes;
    UpdateService update;  // goes before the server it downloads from
    // host keeps a reference to update, so it is declared after it and destroyed before it.
    UpdateWizardHost host{update};
    // A QPointer, so tests can see when the wizard deletes itself on Finish, Cancel or close.
    QPointer<UpdateWizard> wizard;
    std::string page;
    // 70000 bytes plus "end" is 70003 bytes, which the size label shows as 68.36 KB (70003 /
    // 1024).
    std::string payload = std::string(70000, 'z') + "end";
    std::string shots[3] = {Png(Qt::red), Png(Qt::green), Png(Qt::blue)};
    Ed25519KeyPair signer;
};

TEST_F(WizardWalk, OpensOnWelcomePageWithProductNameFilledIn)
{
    Open();
    EXPECT_EQ(wizard->windowTitle(), QStringLiteral("《Vornix软件·Vornix时间》 在线升级"));
    EXPECT_EQ(ui().标签欢迎->text(),
              QStringLiteral("在线升级可帮助您升级由Mabrel开发的《Vornix时间》至最新版\n\n"
                             "这需要访问互联网，如有杀软拦截，请信任放行，否则将无法升级"));
    EXPECT_EQ(ui().标签下一步->text(),
              QStringLiteral("请点击“下一步”按钮开始检测《Vornix时间》在互联网上的最新版 >>>"));
    EXPECT_EQ(wizard->CurrentPage(), 0);
    EXPECT_TRUE(ui().按钮重试->isHidden());
    EXPECT_TRUE(ui().按钮完成->isHidden());
    EXPECT_FALSE(ui().按钮上一步->isHidden());
    EXPECT_FALSE(ui().按钮上一步->isEnabled());
    EXPECT_TRUE(ui().按钮下一步->isEnabled());
    // Retry and Finish take exactly the places of Back and Next, so the buttons swap where they
    // stand.
    EXPECT_EQ(ui().按钮重试->geometry(), ui().按钮上一步->geometry());
    EXPECT_EQ(ui().按钮完成->geometry(), ui().按钮下一步->geometry());
    // Every control of every page lies inside its page.
    for (int i = 0; i < ui().选择夹->count(); ++i) {
        QWidget* pageWidget = ui().选择夹->widget(i);
        for (QWidget* child : pageWidget->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            EXPECT_LE(child->geometry().bottom(), pageWidget->height()) << child->objectName().toStdString();
    }
    EXPECT_LE(ui().按钮下一步->geometry().bottom(), wizard->height());
    // Activating the release link with its own target has to reach the injected opener with the
    // configured page address.
    ui().软件发布页->activated(ui().软件发布页->Target());
    EXPECT_EQ(shell.Opened(), std::vector<std::string>{server.Url("/release")});
}

struct EndCase {
    const char* name;
    const char* page;            // nullptr: nothing listens at the address
    UpdateStatus status;
    bool retry;
};

class CheckEnds : public WizardWalk, public ::testing::WithParamInterface<EndCase> {};

TEST_P(CheckEnds, OnClosingPageWithReasonAndRetryWhereItHelps)
{
    const auto& c = GetParam();
    if (c.page) {
        page = c.page;
    } else {
        int port;
        {
            test::LocalHttpServer gone;
            // The server is destroyed at the end of this block, leaving a port that nothing
            // listens on any more.
            port = gone.Port();
        }
        SetPageAddress("http://127.0.0.1:" + std::to_string(port) + "/release");
    }
    Open();
    ui().按钮下一步->click();
    QString text = WaitForClosingText();
    EXPECT_EQ(text, Shown(ClosingText(c.status, update.Context(), "")));
    EXPECT_EQ(update.Wizard().status, c.status);
    EXPECT_FALSE(ui().按钮完成->isHidden());
    EXPECT_TRUE(ui().按钮取消->isHidden());
    // Retry appears only where asking again could change the result, which excludes the up-to-date
    // case.
    EXPECT_EQ(!ui().按钮重试->isHidden(), c.retry);
    if (!c.retry)
        return;
    ui().按钮重试->click();
    // Retry goes back to page 0 with the buttons as they were when the wizard opened.
    EXPECT_EQ(wizard->CurrentPage(), 0);
    EXPECT_FALSE(ui().按钮下一步->isHidden());
    EXPECT_TRUE(ui().按钮下一步->isEnabled());
    EXPECT_FALSE(ui().按钮上一步->isEnabled());
    EXPECT_TRUE(ui().按钮完成->isHidden());
    EXPECT_TRUE(ui().按钮重试->isHidden());
    EXPECT_FALSE(ui().按钮取消->isHidden());
}

INSTANTIATE_TEST_SUITE_P(Table, CheckEnds, ::testing::Values(
    EndCase{"UpToDate", "<p>[版本]1.2.2.729[版本]</p>", UpdateStatus::UpToDate, false},
    EndCase{"Unreachable", nullptr, UpdateStatus::NoPage, true},
    EndCase{"EmptyPage", "", UpdateStatus::NoPage, true},
    EndCase{"NoVersion", "[版本]1.3", UpdateStatus::NoVersion, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(WizardWalk, PlaceholderPageSaysNoReleasePageIsConfigured)
{
    test::LogCapture logged;
    SetPageAddress(kBuiltInReleasePage);
    Open();
    ui().按钮下一步->click();
    QString text = WaitForClosingText();
    EXPECT_EQ(update.Wizard().status, UpdateStatus::NoReleasePage);
    EXPECT_EQ(text, Shown(ClosingText(UpdateStatus::NoReleasePage, update.Context(), "")));
    EXPECT_TRUE(text.startsWith(QStringLiteral("没有配置发布页"))) << text.toStdString();
    // Asking again would meet the same placeholder.
    EXPECT_TRUE(ui().按钮重试->isHidden());
    EXPECT_FALSE(ui().按钮完成->isHidden());
    // The placeholder case writes nothing to the Update log area.
    EXPECT_TRUE(logged.In(LogArea::Update).empty());
}

TEST_F(WizardWalk, FailedStartRetriesOnShowPageThenDownloadsAnotherChannel)
{
    std::string digest = Signed(payload, signer.secretKey, "new.zip");
    page = "[版本]1.3[版本][格式]zip[格式][大小]70 KB[大小][日期]2024-05-01[日期]"
           "[内容]faster[分隔]smaller[内容][备注]see notes[备注][地址]" +
           Mirror("坏", "", "", "") + "[分隔]" + Mirror("好", "/new.zip", "new.zip", digest) + "[地址]";
    Open();
    CheckToShowPage();
    ASSERT_EQ(ui().通道->count(), 2);
    EXPECT_EQ(ui().通道->itemText(0), QStringLiteral("坏"));
    EXPECT_EQ(ui().通道->currentIndex(), 0);
    EXPECT_EQ(ui().内容->toPlainText(), QStringLiteral("faster\nsmaller"));
    EXPECT_EQ(ui().远端->text(), QStringLiteral("1.3"));
    // The 3-character version label measures 6 * 3 + 6 = 24 pixels and 名称 measures 66.
    EXPECT_EQ(ui().远端->width(), 6 * 3 + 6);
    EXPECT_EQ(ui().名称->width(), 6 * 10 + 6);
    // Both version labels link to a search for the product name and the version.
    EXPECT_EQ(ui().远端->Target().toStdString(), SearchAddress("Vornix时间 v1.3"));
    EXPECT_EQ(ui().本地->Target().toStdString(), SearchAddress("Vornix时间 v1.2.2.729"));
    EXPECT_FALSE(ui().按钮上一步->isHidden());
    EXPECT_TRUE(ui().按钮上一步->isEnabled());

    ui().按钮下一步->click();
    QString failed = WaitForClosingText();
    EXPECT_EQ(failed, Shown(ClosingText(UpdateStatus::DownloadFailed, update.Context(), "")));
    ASSERT_FALSE(ui().按钮重试->isHidden());
    ui().按钮重试->click();
    EXPECT_EQ(wizard->CurrentPage(), 2);
    // A failed download leaves no saved path behind it.
    EXPECT_TRUE(update.Wizard().savedFilePath.empty());
    ASSERT_EQ(ui().通道->count(), 2);
    EXPECT_EQ(ui().通道->itemText(1), QStringLiteral("好"));

    // The caption is cleared so that WaitForClosingText waits for the new one instead of returning
    // the old one at once.
    ui().标签更新结束->clear();
    ui().通道->setCurrentIndex(1);
    ui().按钮下一步->click();
    QString done = WaitForClosingText();
    std::string saved = (home.Dir() / "new.zip").string();
    EXPECT_EQ(update.Wizard().savedFilePath, saved);
    EXPECT_TRUE(done.contains(QStringLiteral("保存地址：") + QString::fromStdString(saved)));
    EXPECT_TRUE(done.startsWith(QStringLiteral("Vornix时间 已从 1.2.2.729 升级至 1.3")));
    EXPECT_EQ(ReadFile(saved), payload);
    EXPECT_EQ(ui().进度条下载->value(), 100);
    // The total shows the exact byte count followed by its size in KB.
    EXPECT_EQ(ui().标签总大小->text(), QStringLiteral("总大小：70003(68.36 KB)"));
    EXPECT_TRUE(ui().按钮重试->isHidden());
    EXPECT_TRUE(ui().选择框运行->isEnabled());

    ui().选择框打开->setChecked(true);
    ui().选择框运行->setChecked(true);
    ui().按钮完成->click();
    // "show:" comes from the showFile service and "open:" from the shell, in that order, and the
    // run happens only because the file was verified.
    EXPECT_EQ(log.Events(), (std::vector<std::string>{"show:" + saved, "open:" + saved}));
    EXPECT_TRUE(QTest::qWaitFor([&] { return wizard.isNull(); }, 5000));
}

struct RunCase {
    const char* name;
    int checks;   // 0: none, 1: digest, 2: wrong digest, 3: signed, 4: signed by an untrusted key,
                  // 5: signed, one byte changed since, 6: signed for an older version,
                  // 7: signed for another file name, 8: signed over the bytes alone
    const char* reason;
};

class RunCheck : public WizardWalk, public ::testing::WithParamInterface<RunCase> {};

constexpr const char* kBadSignatureReason =
    "已下载文件的签名不能用受信任的公钥验证，或不是为发布页所列的这个文件名和版本签的，不会运行已下载文件。";

TEST_P(RunCheck, OnlyASignedDownloadIsRun)
{
    const auto& c = GetParam();
    // One bit of byte 100 is flipped, giving a digest that the payload does not match.
    std::string changed = payload;
    changed[100] ^= 1;
    // No file name on the page: the release's name is product, version and format.
    const std::string name = "Vornix时间 1.3.zip";
    // The array is indexed by RunCase::checks: 4 uses a fresh key that the settings do not list, 5
    // signs the digest of the changed bytes, 6 signs for version 1.2, 7 for another name, and 8
    // signs the raw payload instead of the release text.
    std::string checks[] = {"", Sha256::Hex(payload), Sha256::Hex("other"),
                            Signed(payload, signer.secretKey, name), Signed(payload, Ed25519::Generate()->secretKey, name),
                            "ed25519:" + Base64Encode(*Ed25519::Sign(signer.secretKey,
                                                                     SignedReleaseText({name, "1.3"}, Sha256::Hex(changed)))),
                            Signed(payload, signer.secretKey, name, "1.2"),
                            Signed(payload, signer.secretKey, "Vornix时间 1.2.zip"),
                            "ed25519:" + Base64Encode(*Ed25519::Sign(signer.secretKey, payload))};
    page = "[版本]1.3[版本][格式]zip[格式][地址]" + Mirror("主", "/new.zip", "", checks[c.checks]) + "[地址]";
    Open();
    CheckToShowPage();
    ui().按钮下一步->click();
    QString text = WaitForClosingText();
    // No file name on the page: product, version and format, in the program's directory.
    // Only a verified file takes the release's name; any other is kept marked as unverified.
    const std::string release = (home.Dir() / "Vornix时间 1.3.zip").string();
    // A file that fails is saved under the release name plus ".未验证" and must carry no execute bit,
    // which the 0111 mask checks.
    std::string saved = *c.reason ? release + ".未验证" : release;
    EXPECT_EQ(update.Wizard().savedFilePath, saved);
    EXPECT_EQ(ReadFile(saved), payload);
    if (*c.reason) {
        EXPECT_FALSE(std::filesystem::exists(release));
        EXPECT_EQ(std::filesystem::status(saved).permissions() & std::filesystem::perms(0111),
                  std::filesystem::perms::none);
    }
    if (*c.reason)
        EXPECT_TRUE(text.endsWith(QStringLiteral("\n") + QString::fromUtf8(c.reason))) << text.toStdString();
    else
        EXPECT_FALSE(text.contains(QStringLiteral("不会运行")) || text.contains(QStringLiteral("未签名")))
            << text.toStdString();
    // The run box is enabled only when there is no reason, that is, only for the signed case.
    EXPECT_EQ(ui().选择框运行->isEnabled(), *c.reason == '\0');
    // The whole message fits its label, the reason included.
    QLabel* label = ui().标签更新结束;
    EXPECT_LE(label->heightForWidth(label->width()), label->height());

    ui().选择框打开->setChecked(true);
    ui().选择框运行->setChecked(true);
    ui().按钮完成->click();
    // Even a refused file is shown in its folder; only a verified one is also opened.
    std::vector<std::string> expected{"show:" + saved};
    if (*c.reason == '\0')
        expected.push_back("open:" + saved);
    EXPECT_EQ(log.Events(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, RunCheck, ::testing::Values(
    RunCase{"Signed", 3, ""},
    RunCase{"HashOnly", 1, "此版本未签名：文件与发布页的SHA-256校验值相符，但只运行签名经过验证的文件。"},
    RunCase{"Mismatching", 2, "已下载文件的SHA-256校验值与发布页不符，不会运行已下载文件。"},
    RunCase{"Missing", 0, "此版本未签名，发布页也未给出校验值，不会运行已下载文件。"},
    RunCase{"UntrustedKey", 4, kBadSignatureReason},
    RunCase{"ChangedByte", 5, kBadSignatureReason},
    RunCase{"OlderVersionOfferedAsNewer", 6, kBadSignatureReason},
    RunCase{"SignedForAnotherName", 7, kBadSignatureReason},
    RunCase{"SignedOverTheBytesAlone", 8, kBadSignatureReason}),
    [](const auto& info) { return std::string(info.param.name); });

// 运行 starts the bytes that were checked: a file put under the release's
// name between the check and 完成 is not what runs.
TEST_F(WizardWalk, RunStartsTheCheckedFileNotTheOneNowUnderItsName)
{
    page = "[版本]1.3[版本][地址]" + Mirror("主", "/new.zip", "new.zip", Signed(payload, signer.secretKey, "new.zip")) +
           "[地址]";
    Open();
    CheckToShowPage();
    ui().按钮下一步->click();
    WaitForClosingText();
    const std::filesystem::path saved = home.Dir() / "new.zip";
    ASSERT_EQ(update.Wizard().savedFilePath, saved.string());
    ASSERT_TRUE(ui().选择框运行->isEnabled());

    { std::ofstream(home.Dir() / "swap.tmp", std::ios::binary) << "swapped in after the check"; }
    // rename replaces the saved file in one step, so that path now holds other bytes when Finish
    // is clicked.
    std::filesystem::rename(home.Dir() / "swap.tmp", saved);
    ui().选择框运行->setChecked(true);
    ui().按钮完成->click();
    const std::vector<std::string> ran = shell.Ran();
    ASSERT_EQ(ran.size(), 1u);
    // The comparison sits in EXPECT_TRUE, so a failure prints the size and first 40 bytes rather
    // than the whole 70 KB.
    EXPECT_TRUE(ran[0] == payload) << "ran " << ran[0].size() << " bytes: " << ran[0].substr(0, 40);
    // The shell is still told the saved path, even though what ran were the checked bytes.
    EXPECT_EQ(shell.Opened(), std::vector<std::string>{saved.string()});
}

// A system that lets the checked file start neither from memory nor from a
// private copy: the user is told, and where the file is.
TEST_F(WizardWalk, ARunThatCannotStartIsTold)
{
    page = "[版本]1.3[版本][地址]" + Mirror("主", "/new.zip", "new.zip", Signed(payload, signer.secretKey, "new.zip")) +
           "[地址]";
    Open();
    CheckToShowPage();
    ui().按钮下一步->click();
    WaitForClosingText();
    const std::string saved = (home.Dir() / "new.zip").string();
    ASSERT_TRUE(ui().选择框运行->isEnabled());

    // With held starts refused, the run cannot start, and the wizard tells the user instead of
    // failing silently.
    shell.SetHeldStarts(false);
    ui().选择框运行->setChecked(true);
    ui().按钮完成->click();
    EXPECT_EQ(shell.Opened(), std::vector<std::string>{saved});
    const std::vector<BoxRequest> asked = boxes.Asked();
    ASSERT_EQ(asked.size(), 1u);
    // A single exclamation box gives the saved path after a CRLF, and the wizard still closes
    // afterwards.
    EXPECT_EQ(asked[0].text, "未能运行已下载文件，它保存在：\r\n" + saved);
    EXPECT_EQ(asked[0].icon, BoxIcon::Exclamation);
    EXPECT_TRUE(QTest::qWaitFor([&] { return wizard.isNull(); }, 5000));
}

// Closing the wizard while it checks ends the check's transfer at once, not
// when the server is done with it.
TEST_F(WizardWalk, ClosedWhileCheckingStopsTheTransfer)
{
    // Atomics, because the handler runs on a server thread while the test polls on the GUI thread.
    std::atomic<bool> asked{false};
    std::atomic<bool> clientGone{false};
    // Declared after the locals, so it is destroyed first and the server stops before they go.
    const test::StopServerFirst stopServer(server);  // handlers below use these locals
    server.Server().Get("/slow", [&](const httplib::Request&, httplib::Response& res) {
        asked = true;
        // One byte every 100 ms, up to 200 bytes, so about 20 s; a failed write means the client
        // dropped the connection.
        res.set_content_provider(1000000, "text/html", [&](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset >= 200)
                return false;  // 20 s at most
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (!sink.write("a", 1)) {
                clientGone = true;
                return false;
            }
            return true;
        });
    });
    SetPageAddress(server.Url("/slow"));
    Open();
    ui().按钮下一步->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked.load(); }, 10000));
    // A few bytes go through first, so the transfer is in progress when the wizard closes.
    QTest::qWait(300);
    wizard->close();
    // Well within the 20 s the server would go on for.
    EXPECT_TRUE(QTest::qWaitFor([&] { return clientGone.load(); }, 5000));
}

// Two wizards would share one saved file and its verdict: a second 检查更新
// brings the open one forward, on its page, with what it found.
TEST_F(WizardWalk, SecondOpenRaisesTheOpenWizard)
{
    page = "[版本]1.3[版本][格式]zip[格式][地址]" + Mirror("主", "/new.zip", "", "") + "[地址]";
    Open();
    CheckToShowPage();
    const std::string found = update.Context().info.remoteVersion;
    ASSERT_EQ(found, "1.3");

    // A second Open, with no services given, returns the wizard that is already open.
    UpdateWizard* again = host.Open();
    EXPECT_EQ(again, wizard.data());
    EXPECT_EQ(wizard->CurrentPage(), 2);
    // The found version is unchanged, so the second Open did not run the check again.
    EXPECT_EQ(update.Context().info.remoteVersion, found);
    int wizards = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<UpdateWizard*>(w))
            ++wizards;
    EXPECT_EQ(wizards, 1);
}

// A download that fails its check never replaces the signed release of the
// same name already in the program's folder: bytes and mode stay.
TEST_F(WizardWalk, UnsignedDownloadLeavesTheSignedReleaseAsItWas)
{
    namespace fs = std::filesystem;
    const fs::path release = home.Dir() / "Vornix时间 1.3.zip";
    const std::string signedBytes = "signed release bytes";
    { std::ofstream(release, std::ios::binary) << signedBytes; }
    // This test sets the release file's content and its 0755 mode, and both must survive a
    // download that is hash-checked only.
    fs::permissions(release, fs::perms(0755));
    page = "[版本]1.3[版本][格式]zip[格式][地址]" + Mirror("主", "/new.zip", "", Sha256::Hex(payload)) + "[地址]";
    Open();
    CheckToShowPage();
    ui().按钮下一步->click();
    const QString text = WaitForClosingText();
    EXPECT_EQ(ReadFile(release), signedBytes);
    EXPECT_EQ(fs::status(release).permissions(), fs::perms(0755));
    EXPECT_NE(update.Wizard().savedFilePath, release.string());
    EXPECT_FALSE(ui().选择框运行->isEnabled());
    ui().选择框运行->setChecked(true);
    ui().按钮完成->click();
    // rfind with position 0 finds only a prefix, so npos means no event starts with "open:".
    for (const std::string& event : log.Events())
        EXPECT_EQ(event.rfind("open:", 0), std::string::npos) << event;
}

// An empty release (Content-Length: 0) ends its page like any other.
TEST_F(WizardWalk, EmptyDownloadReachesTheClosingPage)
{
    server.Server().Get("/empty.zip", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("", "application/zip");
    });
    page = "[版本]1.3[版本][格式]zip[格式][地址]" + Mirror("主", "/empty.zip", "", "") + "[地址]";
    Open();
    CheckToShowPage();
    ui().按钮下一步->click();
    const QString text = WaitForClosingText();
    EXPECT_FALSE(text.isEmpty());
    // An empty download with no checks listed cannot be verified, so running stays disabled.
    EXPECT_FALSE(ui().选择框运行->isEnabled());
}

TEST_F(WizardWalk, SecondDownloadIsRefusedInItsOwnWords)
{
    std::mutex m;
    std::condition_variable cv;
    bool release = false;
    const test::StopServerFirst stopServer(server);  // handlers below use these locals
    server.Server().Get("/held.bin", [&](const httplib::Request&, httplib::Response& res) {
        // Two bytes: the first is sent at once and the second waits for release, which keeps this
        // other download running.
        res.set_content_provider(2, "application/octet-stream", [&](size_t offset, size_t, httplib::DataSink& sink) {
            if (offset > 0) {
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return release; });
            }
            return sink.write("h", 1);
        });
    });
    // This client shares update.Downloads(), so the wizard's download meets a busy manager and
    // ends as DownloadBusy.
    HttpClient other{update.Downloads()};
    ASSERT_TRUE(other.DownloadToFile({}, server.Url("/held.bin"), "held.bin"));
    // Signed: only a verified file takes the release's name.
    page = "[版本]1.3[版本][地址]" + Mirror("主", "/new.zip", "new.zip", Signed(payload, signer.secretKey, "new.zip")) +
           "[地址]";
    Open();
    CheckToShowPage();
    ui().按钮下一步->click();
    QString text = WaitForClosingText();
    {
        // release is set under the lock before notify_all, so the handler thread cannot miss the
        // wake-up.
        std::lock_guard lock(m);
        release = true;
    }
    cv.notify_all();
    EXPECT_EQ(text, Shown(ClosingText(UpdateStatus::DownloadBusy, update.Context(), "")));
    // The busy caption must not contain 防火墙.
    EXPECT_FALSE(text.contains(QStringLiteral("防火墙")));
    ASSERT_FALSE(ui().按钮重试->isHidden());
    ui().按钮重试->click();
    EXPECT_EQ(wizard->CurrentPage(), 2);
    // Once the other download has ended, the same channel succeeds on a second try.
    ASSERT_TRUE(update.Downloads().WaitForEnd(20000));
    // Once the other one ended, the same channel downloads.
    ui().标签更新结束->clear();
    ui().按钮下一步->click();
    WaitForClosingText();
    EXPECT_EQ(ReadFile(home.Dir() / "new.zip"), payload);
}

TEST_F(WizardWalk, HostileFileNameStaysInProgramDirectory)
{
    page = "[版本]1.3[版本][地址]" +
           Mirror("主", "/new.zip", "../../../evil.sh", Signed(payload, signer.secretKey, "evil.sh")) +
           "[地址]";
    Open();
    CheckToShowPage();
    ui().按钮下一步->click();
    WaitForClosingText();
    EXPECT_EQ(update.Wizard().savedFilePath, (home.Dir() / "evil.sh").string());
    EXPECT_EQ(ReadFile(home.Dir() / "evil.sh"), payload);
}

TEST_F(WizardWalk, ThreeScreenshotsStepBothWaysInWizardAndViewer)
{
    page = "[版本]1.3[版本]" + ShotsField(3);
    Open();
    CheckToShowPage();
    auto colour = [&] { return ui().截图->pixmap().toImage().pixelColor(5, 5); };
    WizardState& state = update.Wizard();
    ASSERT_EQ(state.screenshotPictures.size(), 3u);
    // The index counts from 1, and the first screenshot shows first.
    EXPECT_EQ(state.currentScreenshot, 1);
    EXPECT_EQ(colour(), QColor(Qt::red));

    auto* spinner = ui().调节器截图;
    spinner->BackButton()->click();       // +1 from the first: the third
    EXPECT_EQ(state.currentScreenshot, 3);
    EXPECT_EQ(colour(), QColor(Qt::blue));
    spinner->ForwardButton()->click();    // -1 from the third: the first
    EXPECT_EQ(state.currentScreenshot, 1);
    spinner->ForwardButton()->click();
    EXPECT_EQ(state.currentScreenshot, 2);
    EXPECT_EQ(colour(), QColor(Qt::green));

    // Clicking the picture opens the viewer on the current screenshot.
    QTest::mouseClick(ui().截图, Qt::LeftButton);
    ScreenshotViewer* viewer = wizard->Viewer();
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->Picture().toImage().pixelColor(5, 5), QColor(Qt::green));
    // Steps wrap over 1 to 3: the viewer's Right and Down move to the next index (3 to 1 wraps)
    // and Left and Up to the previous one (1 to 3 wraps), and each step updates both the wizard's
    // picture and the viewer.
    QTest::keyClick(viewer, Qt::Key_Right);
    EXPECT_EQ(state.currentScreenshot, 3);
    EXPECT_EQ(colour(), QColor(Qt::blue));
    EXPECT_EQ(viewer->Picture().toImage().pixelColor(5, 5), QColor(Qt::blue));
    QTest::keyClick(viewer, Qt::Key_Down);
    EXPECT_EQ(state.currentScreenshot, 1);
    QTest::keyClick(viewer, Qt::Key_Left);
    EXPECT_EQ(state.currentScreenshot, 3);
    QTest::keyClick(viewer, Qt::Key_Up);
    EXPECT_EQ(state.currentScreenshot, 2);
    EXPECT_EQ(viewer->Picture().toImage().pixelColor(5, 5), QColor(Qt::green));
}

// The picture opens its viewer from the keyboard too.
TEST_F(WizardWalk, ScreenshotOpensItsViewerFromTheKeyboard)
{
    page = "[版本]1.3[版本]" + ShotsField(1);
    Open();
    CheckToShowPage();
    QLabel* picture = ui().截图;
    EXPECT_TRUE(picture->focusPolicy() & Qt::TabFocus);
    EXPECT_FALSE(picture->accessibleName().isEmpty());
    // Space on the focused picture opens the viewer just as a click does.
    QTest::keyClick(picture, Qt::Key_Space);
    ASSERT_TRUE(wizard->Viewer());
    EXPECT_TRUE(wizard->Viewer()->isVisible());
}

TEST_F(WizardWalk, NoScreenshotsLeaveThePictureEmpty)
{
    page = "[版本]1.3[版本][截图][截图]";
    Open();
    CheckToShowPage();
    EXPECT_TRUE(update.Wizard().screenshotPictures.empty());
    EXPECT_EQ(update.Wizard().currentScreenshot, 0);
    ui().调节器截图->BackButton()->click();
    // With no pictures the index stays 0, and stepping does not move it.
    EXPECT_EQ(update.Wizard().currentScreenshot, 0);
    EXPECT_TRUE(ui().截图->pixmap().isNull());
}

TEST_F(WizardWalk, UnfetchableScreenshotKeepsItsPlace)
{
    // The second URL has no route, yet its entry is kept as an empty picture, so positions still
    // match the page.
    page = "[版本]1.3[版本][截图]" + server.Url("/shot1.png") + "[分隔]" + server.Url("/none.png") + "[截图]";
    Open();
    CheckToShowPage();
    ASSERT_EQ(update.Wizard().screenshotPictures.size(), 2u);
    ui().调节器截图->ForwardButton()->click();
    EXPECT_EQ(update.Wizard().currentScreenshot, 2);
    EXPECT_TRUE(ui().截图->pixmap().isNull());
}

struct ProgressCase {
    // Total and downloaded byte counts, the percent passed in, and whether page 4 must follow.
    std::int64_t total, downloaded;
    int percent;
    bool moves;
};

class Progress : public WizardWalk, public ::testing::WithParamInterface<ProgressCase> {};

TEST_P(Progress, MovesOnOnlyWhenAllBytesArrived)
{
    const auto& c = GetParam();
    Open();
    wizard->Form().选择夹->setCurrentIndex(3);
    // The progress handler is called directly with a speed of 12. Only downloaded == total moves
    // on: 2100 of 2048 at 102% does not, and neither does 2047 at 99%.
    wizard->OnDownloadProgress(c.total, c.downloaded, c.percent, 12);
    EXPECT_EQ(ui().标签百分比->text(), QStringLiteral("下载百分比：%1").arg(c.percent));
    EXPECT_EQ(ui().标签已大小->text(), QStringLiteral("已下载大小：%1(%2)")
                                            .arg(c.downloaded)
                                            .arg(QString::fromStdString(FormatByteSize(c.downloaded))));
    EXPECT_TRUE(ui().标签每秒->text().startsWith(QStringLiteral("每秒下载速度：12")));
    EXPECT_EQ(wizard->CurrentPage(), c.moves ? 4 : 3);
    if (c.moves)
        WaitForClosingText();
}

INSTANTIATE_TEST_SUITE_P(Table, Progress, ::testing::Values(
    ProgressCase{2048, 1024, 50, false},
    ProgressCase{2048, 2048, 100, true},
    ProgressCase{2048, 2100, 102, false},
    ProgressCase{2048, 2047, 99, false}));

TEST_F(WizardWalk, TabHeaderClickRunsNoPageWork)
{
    page = "[版本]1.3[版本]";
    Open();
    QTabBar* bar = ui().选择夹->tabBar();
    // Clicking the tab header changes the page without running its work, so /release is never
    // requested and Back stays disabled.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(1).center());
    EXPECT_EQ(wizard->CurrentPage(), 1);
    EXPECT_EQ(server.CountFor("/release"), 0u);
    EXPECT_FALSE(ui().按钮下一步->isHidden());
    EXPECT_FALSE(ui().按钮上一步->isEnabled());
}


TEST_F(WizardWalk, PageTextsAreShownLiterally)
{
    // If a label rendered rich text, this img would be fetched; a count of 0 for /tracker.png
    // below shows every text stayed plain.
    const std::string markup = "<b>x</b><img src=\"" + server.Url("/tracker.png") + "\">";
    page = "[版本]1.3<i>!</i>[版本][大小]<u>3 MB</u>[大小][日期]<s>d</s>[日期][备注]" + markup +
           "[备注][内容]<h1>big</h1>[内容][地址]<b>主</b>;;;" + server.Url("/new.zip") + "[地址]";
    Open();
    CheckToShowPage();
    struct Shown {
        QLabel* label;
        QString text;
    } shown[] = {
        {ui().备注, QString::fromStdString(markup)},
        {ui().远端, QStringLiteral("1.3<i>!</i>")},
        {ui().大小, QStringLiteral("<u>3 MB</u>")},
        {ui().日期, QStringLiteral("<s>d</s>")},
    };
    for (const auto& s : shown) {
        EXPECT_EQ(s.label->text(), s.text);
        EXPECT_EQ(s.label->textFormat(), Qt::PlainText) << s.label->objectName().toStdString();
    }
    EXPECT_EQ(ui().内容->toPlainText(), QStringLiteral("<h1>big</h1>"));
    EXPECT_EQ(ui().通道->itemText(0), QStringLiteral("<b>主</b>"));
    // The closing text carries the page's version.
    ui().按钮下一步->click();
    QString text = WaitForClosingText();
    EXPECT_TRUE(text.contains(QStringLiteral("1.3<i>!</i>")));
    EXPECT_EQ(ui().标签更新结束->textFormat(), Qt::PlainText);
    EXPECT_EQ(server.CountFor("/tracker.png"), 0u);
}

TEST_F(WizardWalk, AtMostTwentyScreenshotsAreFetched)
{
    std::string field;
    for (int i = 0; i < 21; ++i)
        field += server.Url("/shot1.png?n=" + std::to_string(i)) + "[分隔]";
    page = "[版本]1.3[版本][截图]" + field + "[截图]";
    Open();
    CheckToShowPage();
    EXPECT_EQ(update.Wizard().screenshotPictures.size(), 20u);
    EXPECT_EQ(server.Seen().size(), 21u);   // the page and twenty pictures
}

TEST_F(WizardWalk, CancelEndsATricklingDownload)
{
    test::TrickleFile trickle(server, "/trickle.zip", 600, "application/zip", 'z');
    const std::string before = "the old version";
    { std::ofstream(home.Dir() / "trickle.zip", std::ios::binary) << before; }
    page = "[版本]1.3[版本][地址]" + Mirror("慢", "/trickle.zip", "trickle.zip", "") + "[地址]";
    Open();
    CheckToShowPage();
    ui().按钮下一步->click();
    // The label gains a value after its prefix only once bytes have arrived, so the download is
    // known to be under way.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ui().标签已大小->text() != QStringLiteral("已下载大小："); }, 15000));
    ui().按钮取消->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return wizard.isNull(); }, 5000));
    // A byte a second would take ten minutes; the cancel ends it at once.
    bool ended = update.Downloads().WaitForEnd(5000);
    // The trickle stops before the second wait, so that wait and the fixture teardown do not run
    // into the ten-minute transfer.
    trickle.Stop();
    EXPECT_TRUE(ended);
    ASSERT_TRUE(update.Downloads().WaitForEnd(20000));
    QCoreApplication::processEvents();
    EXPECT_EQ(ReadFile(home.Dir() / "trickle.zip"), before);
}

// The window going closes its wizard at once: the wizard is deleted before
// the service it uses, and its download is cancelled with it.
TEST_F(WizardWalk, HostClosingDeletesTheWizardAndCancelsItsDownload)
{
    test::TrickleFile trickle(server, "/trickle.zip", 600, "application/zip", 'z');
    page = "[版本]1.3[版本][地址]" + Mirror("慢", "/trickle.zip", "trickle.zip", "") + "[地址]";
    Open();
    CheckToShowPage();
    ui().按钮下一步->click();
    ASSERT_TRUE(QTest::qWaitFor([&] { return update.Downloads().Running(); }, 15000));
    host.Close();
    // Close deletes the wizard at once: the QPointer is null without any event processing.
    EXPECT_TRUE(wizard.isNull());
    EXPECT_EQ(host.Current(), nullptr);
    const bool ended = update.Downloads().WaitForEnd(5000);
    trickle.Stop();
    EXPECT_TRUE(ended);
    // The cancelled download leaves no file under its name.
    EXPECT_FALSE(std::filesystem::exists(home.Dir() / "trickle.zip"));
}

}  // namespace
}  // namespace vornix
