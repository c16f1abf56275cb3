/*
 * Runs the five-page update wizard over the generated form's tab control. Each page change goes
 * through GoToPage, which updates the buttons and then has RunWizardPage start that page's slow
 * work on the service's worker threads. Workers report back only through Post, which queues a
 * lambda onto the GUI thread and drops it if the wizard is gone. Page 1 checks the release and
 * fetches screenshots, and FinishCheck stores the result and advances. Page 3 starts the download,
 * and a check callback verifies the temporary file into a shared verdict; progress at 100% then
 * advances to page 4. Page 4 turns that verdict into the closing text and decides whether Finish
 * may run the held file. closeEvent ends the work through shared cancel flags.
 */
#include "update/qt/UpdateWizard.h"

#include "platform/qt/FitTexts.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QUrl>

#include <system_error>

#include "platform/AppPaths.h"
#include "platform/HeldFile.h"
#include "platform/MessageBoxes.h"
#include "platform/ShellOpen.h"
#include "platform/TextCodec.h"
#include "platform/qt/DisplayPlatform.h"
#include "platform/qt/QtMessageBoxes.h"
#include "ui_UpdateWizard.h"
#include "update/HttpClient.h"
#include "update/UpdateService.h"
#include "update/WizardTexts.h"
#include "update/qt/HyperlinkLabel.h"
#include "update/qt/ScreenshotViewer.h"
#include "update/qt/SpinnerButtons.h"

namespace vornix {
namespace {

// Pages are indexed 0 to 4 on 选择夹; page 4 is the closing page, where the default branch of
// UpdateWizardButtons applies and Next is disabled.
constexpr int kLastPage = 4;
constexpr const char* kBlogAddress = "http://vornix.example.com/blog/";
constexpr const char* kMailAddress = "mailto:author@vornix.example.com";
constexpr const char* kMessengerAddress = "http://vornix.example.com/contact/";

QString Q(const std::string& s)
{
    // fromStdString reads the bytes as UTF-8.
    return QString::fromStdString(s);
}

// Line breaks on the page are CR LF; labels want plain LF.
QString Display(const std::string& s)
{
    return Q(s).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
}

// Runs fn on the GUI thread if the wizard still exists by then.
void Post(QPointer<UpdateWizard> wizard, std::function<void(UpdateWizard&)> fn)
{
    // Without an application instance the result is dropped.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return;
    // fn is moved into the queued lambda; the QPointer is tested when the lambda runs, not when it
    // is posted, so a wizard deleted in between is skipped.
    QMetaObject::invokeMethod(app, [wizard, fn = std::move(fn)] {
        if (wizard)
            fn(*wizard);
    }, Qt::QueuedConnection);
}

QPixmap Banner()
{
    // A 499×104 picture drawn in code: a diagonal two-colour gradient with the title in bold 18
    // pt, inset 24 px from the left and centred vertically.
    QPixmap pm(499, 104);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 499, 104);
    g.setColorAt(0, QColor(0x1f, 0x4e, 0x8c));
    g.setColorAt(1, QColor(0x6f, 0xa8, 0xdc));
    p.fillRect(pm.rect(), g);
    p.setPen(Qt::white);
    QFont f = p.font();
    f.setPointSize(18);
    f.setBold(true);
    p.setFont(f);
    p.drawText(pm.rect().adjusted(24, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
               QStringLiteral("Vornix时间 在线升级"));
    return pm;
}

// Runs on a worker. The context is a copy, so CheckRelease fills this copy's info and tags rather
// than the service's; FinishCheck copies them back on the GUI thread.
void CheckPageWork(QPointer<UpdateWizard> wizard, UpdateContext context, std::shared_ptr<std::atomic<bool>> cancel)
{
    // Queued, so it may run a little after the check below has started.
    Post(wizard, [](UpdateWizard& w) {
        w.Form().按钮下一步->hide();
        w.Form().按钮上一步->hide();
        UpdateWizard::SetProgressMarquee(w.Form().进度条检查更新);
    });
    UpdateStatus status =
        CheckRelease(context.localVersion, context.pageAddress, context.info, context.tags, cancel.get());
    std::vector<std::string> pictures;
    if (status == UpdateStatus::NewerFound) {
        HttpClient client;
        client.SetCancel(cancel.get());
        // A set cancel flag stops further fetches, so after a cancel the list can be shorter than
        // info.screenshots. Each fetch is limited to kMaxResourceBytes.
        for (const auto& address : context.info.screenshots) {
            if (cancel->load())
                break;
            pictures.push_back(client.Request(address, kMaxResourceBytes));
        }
    }
    // Everything is copied into the lambda, so nothing on the worker's stack is used after the
    // worker returns.
    Post(wizard, [status, context, pictures](UpdateWizard& w) {
        w.FinishCheck(status, context, pictures);
    });
}

}  // namespace

UpdateWizard::UpdateWizard(UpdateService& update, WizardServices services, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::UpdateWizard>()), update_(update), services_(std::move(services))
{
    ui_->setupUi(this);
    // Qt's tab pages are shorter than the page coordinates need, so the tab
    // control, the lower divider and the buttons sit a little lower.
    setFixedSize(506, 410);
    const UpdateContext& ctx = update_.Context();
    QString product = Q(ctx.productName);
    setWindowTitle(QStringLiteral("《Vornix软件·") + product + QStringLiteral("》 在线升级"));
    QString marked = QStringLiteral("《") + product + QStringLiteral("》");
    // The form's text for both labels contains "Vornix软件"; it is replaced by the product name in
    // 《》 marks.
    ui_->标签欢迎->setText(ui_->标签欢迎->text().replace(QStringLiteral("Vornix软件"), marked));
    ui_->标签下一步->setText(ui_->标签下一步->text().replace(QStringLiteral("Vornix软件"), marked));
    ui_->软件发布页->SetTarget(Q(ctx.pageAddress));
    ui_->官方博客->SetTarget(QString::fromUtf8(kBlogAddress));
    ui_->超级链接框2->SetTarget(QString::fromUtf8(kMailAddress));
    ui_->超级链接框3->SetTarget(QString::fromUtf8(kMessengerAddress));
    ui_->图片框1->setPixmap(Banner());
    // Texts from the release page are shown as they are, never as markup.
    for (QLabel* label : {ui_->标签更新结束, ui_->标签总大小, ui_->标签已大小, ui_->标签百分比, ui_->标签每秒})
        label->setTextFormat(Qt::PlainText);

    ui_->按钮重试->hide();
    ui_->按钮完成->hide();
    ui_->按钮上一步->setEnabled(false);
    ui_->选择夹->setCurrentIndex(0);

    // Both buttons go through GoToPage, so the button set and the page's work follow every step.
    connect(ui_->按钮下一步, &QPushButton::clicked, this, [this] { GoToPage(CurrentPage() + 1); });
    connect(ui_->按钮上一步, &QPushButton::clicked, this, [this] { GoToPage(CurrentPage() - 1); });
    // Closing goes through closeEvent, which cancels a running check or download.
    connect(ui_->按钮取消, &QPushButton::clicked, this, &QWidget::close);
    connect(ui_->按钮重试, &QPushButton::clicked, this, &UpdateWizard::Retry);
    connect(ui_->按钮完成, &QPushButton::clicked, this, &UpdateWizard::Finish);
    connect(ui_->调节器截图, &SpinnerButtons::stepped, this, &UpdateWizard::StepScreenshot);
    // Every HyperlinkLabel child is connected once here, including those on the show page whose
    // targets FillShowPage sets later; an empty target does nothing.
    for (HyperlinkLabel* link : findChildren<HyperlinkLabel*>())
        connect(link, &HyperlinkLabel::activated, this, [this](const QString& target) {
            if (!target.isEmpty())
                Opener().Open(target.toStdString());
        });
    // The picture label takes Tab focus, and its mouse and key events pass through eventFilter
    // first.
    ui_->截图->setFocusPolicy(Qt::StrongFocus);
    ui_->截图->installEventFilter(this);
    GrowToShowTexts(this);
}

UpdateWizard::~UpdateWizard() = default;

ShellOpener& UpdateWizard::Opener()
{
    // A single system opener shared by every wizard that was given none.
    static SystemShellOpener system;
    return services_.opener ? *services_.opener : system;
}

MessageBoxes& UpdateWizard::Boxes()
{
    if (services_.boxes)
        return *services_.boxes;
    static QtMessageBoxes* own = new QtMessageBoxes;   // lives for the process
    return *own;
}

int UpdateWizard::CurrentPage() const
{
    return ui_->选择夹->currentIndex();
}

// Order matters: the tab changes first, then UpdateWizardButtons reads CurrentPage and the status,
// then the new page's work starts.
void UpdateWizard::GoToPage(int page)
{
    ui_->选择夹->setCurrentIndex(page);
    UpdateWizardButtons(CurrentPage());
    RunWizardPage();
}

// Pages 1 and 3 hide Previous and Next because their own work moves the page on. Page 0 restores
// the full set of buttons.
void UpdateWizard::UpdateWizardButtons(int page)
{
    switch (page) {
    case 0:
        ui_->按钮取消->show();
        ui_->按钮上一步->show();
        ui_->按钮下一步->show();
        ui_->按钮重试->hide();
        ui_->按钮完成->hide();
        break;
    case 1:
    case 3:
        ui_->按钮上一步->hide();
        ui_->按钮下一步->hide();
        break;
    case 2:
        ui_->按钮上一步->show();
        ui_->按钮下一步->show();
        break;
    default: {
        ui_->按钮取消->hide();
        ui_->按钮完成->show();
        UpdateStatus s = State().status;
        // Retry is offered only for the four failure statuses listed; NewerFound and the others
        // end with Finish alone.
        ui_->按钮重试->setVisible(s == UpdateStatus::NoPage || s == UpdateStatus::NoVersion ||
                                  s == UpdateStatus::DownloadFailed || s == UpdateStatus::DownloadBusy);
        break;
    }
    }
    // These use CurrentPage(), not page.
    ui_->按钮上一步->setEnabled(CurrentPage() != 0);
    ui_->按钮下一步->setEnabled(CurrentPage() != kLastPage);
}

WizardState& UpdateWizard::State()
{
    return update_.Wizard();
}

void UpdateWizard::RunWizardPage()
{
    // Copied into every worker lambda, so results posted after the wizard is deleted are dropped.
    QPointer<UpdateWizard> self(this);
    const auto Start = [this](OwnedThreads::Body body) {
        try {
            update_.Work().Start(std::move(body));
        } catch (const std::system_error&) {
            // No thread to be had: the page stays as it is, 取消 still works.
        }
    };
    WizardState& state = State();
    const UpdateContext& ctx = update_.Context();
    switch (CurrentPage()) {
    case 1:
        // A new flag for each check run; closeEvent sets the latest one.
        checkCancel_ = std::make_shared<std::atomic<bool>>(false);
        Start([self, ctx, cancel = checkCancel_](const StopFlag&) { CheckPageWork(self, ctx, cancel); });
        break;
    case 3: {
        int index = ui_->通道->currentIndex();
        // An index of -1 (an empty 通道) or one past the mirrors leaves a default mirror and valid
        // false, and the start below then becomes Failed without a request.
        bool valid = index >= 0 && index < static_cast<int>(ctx.info.mirrors.size());
        DownloadMirror mirror = valid ? ctx.info.mirrors[index] : DownloadMirror{};
        state.downloadMirror = mirror;
        state.savedFilePath = (AppDirectory() / DownloadFileName(ctx, mirror)).string();
        // A new verdict for each attempt: the worker's check settles it, and page 4 reads it.
        state.downloadTrust = std::make_shared<DownloadVerdict>();
        // The file held from an earlier attempt is released before a new download.
        state.heldFile.reset();
        std::string path = state.savedFilePath;
        const ReleaseIdentity identity = IdentityFor(ctx, mirror);
        HttpClient& client = update_.Client();
        // client is a reference into the service, which outlives the wizard; closed_ is a shared
        // copy, so the worker can still read it after the wizard is gone.
        Start([self, &client, closed = closed_, mirror, path, valid, identity,
               verdict = state.downloadTrust](const StopFlag&) {
            // Called on the worker; each report is queued to the GUI thread.
            DownloadCallback progress = [self](std::int64_t t, std::int64_t r, int p, int s) {
                Post(self, [t, r, p, s](UpdateWizard& w) { w.OnDownloadProgress(t, r, p, s); });
            };
            // Checked while still temporary: only a verified file takes the
            // release's name, so a failing one never replaces a release there.
            DownloadCheck check = [mirror, path, verdict, identity, keys = TrustedPublicKeys()](
                                      const std::string& temporary) {
                // Held from here on: the bytes checked are the bytes 运行 starts.
                const auto held = HeldFile::Open(temporary);
                const DownloadTrust trust =
                    held ? CheckDownload(*held, mirror, identity, keys) : DownloadTrust::HashMismatch;
                verdict->Settle(trust, trust == DownloadTrust::Signed ? held : nullptr);
                // Signed returns an empty string; any other verdict returns the release path plus
                // kUnverifiedSuffix, the name page 4 looks for when the verdict is not Signed.
                return trust == DownloadTrust::Signed ? std::string() : path + kUnverifiedSuffix;
            };
            // A closed window or an invalid mirror gives Failed without starting anything.
            DownloadStart start = valid && !closed->load()
                                      ? client.StartDownload(progress, mirror.address, path, 0, check)
                                      : DownloadStart::Failed;
            // The window closed while the response was opened: its cancel may have come too early.
            if (start == DownloadStart::Started && closed->load())
                client.Downloads().Cancel();
            // Started only records the status, because OnDownloadProgress moves on at 100%. Busy
            // and Failed go straight to page 4, where Retry appears.
            Post(self, [start](UpdateWizard& w) {
                if (start == DownloadStart::Started) {
                    w.State().status = UpdateStatus::DownloadStarted;
                    return;
                }
                w.State().status =
                    start == DownloadStart::Busy ? UpdateStatus::DownloadBusy : UpdateStatus::DownloadFailed;
                w.GoToPage(w.CurrentPage() + 1);
            });
        });
        break;
    }
    case 4: {
        UpdateStatus status = state.status;
        UpdateContext context = ctx;
        // Stays false until the worker's posted result says otherwise.
        state.runAllowed = false;
        // The download was checked before it took a name; a failing one went
        // to the unverified name (or, that name being taken, nowhere).
        const int verdict = state.downloadTrust ? state.downloadTrust->Trust() : -1;
        // The held file is kept only for a started download whose verdict is Signed.
        state.heldFile = status == UpdateStatus::DownloadStarted && verdict == static_cast<int>(DownloadTrust::Signed)
                             ? state.downloadTrust->Held()
                             : nullptr;
        if (status == UpdateStatus::DownloadStarted && verdict != static_cast<int>(DownloadTrust::Signed)) {
            const std::string unverified = state.savedFilePath + kUnverifiedSuffix;
            std::error_code ec;
            // The error_code overload makes a filesystem error count as no file; an empty path
            // makes Finish do nothing but close.
            state.savedFilePath = std::filesystem::is_regular_file(unverified, ec) ? unverified : std::string();
        }
        std::string path = state.savedFilePath;
        // Hashing and verifying a large file take a while: not on the window thread.
        Start([self, status, context, path, verdict](const StopFlag&) {
            std::string text = ClosingText(status, context, path);
            bool mayRun = false;
            if (status == UpdateStatus::DownloadStarted) {
                const auto trust =
                    verdict >= 0 ? static_cast<DownloadTrust>(verdict) : DownloadTrust::HashMismatch;
                mayRun = trust == DownloadTrust::Signed;
                std::string refusal = RunRefusalText(trust);
                if (!refusal.empty())
                    text += "\r\n" + refusal;
            }
            Post(self, [text, mayRun, path](UpdateWizard& w) {
                // Retry clears savedFilePath, so a result that arrives for an earlier attempt
                // cannot allow a run for a later one; the text is still shown.
                if (w.State().savedFilePath == path)
                    w.State().runAllowed = mayRun;
                w.SetClosingText(Display(text), mayRun);
            });
        });
        break;
    }
    default:
        break;
    }
}

void UpdateWizard::SetClosingText(const QString& text, bool mayRun)
{
    QLabel* label = ui_->标签更新结束;
    label->setText(text);
    // A long path or an added reason must not be cut off: shrink the font until it fits.
    QFont font = ui_->标签17->font();
    label->setFont(font);
    while (label->heightForWidth(label->width()) > label->height() && font.pointSizeF() > 6) {
        font.setPointSizeF(font.pointSizeF() - 0.5);
        label->setFont(font);
    }
    // A file that may not run also loses its check mark, so Finish cannot act on an earlier tick.
    ui_->选择框运行->setEnabled(mayRun);
    if (!mayRun)
        ui_->选择框运行->setChecked(false);
}

void UpdateWizard::FinishCheck(UpdateStatus status, const UpdateContext& checked,
                               const std::vector<std::string>& pictures)
{
    UpdateContext& ctx = update_.Context();
    // Only info and tags come back from the worker's copy; the other context fields keep the GUI
    // thread's values.
    ctx.info = checked.info;
    ctx.tags = checked.tags;
    WizardState& state = State();
    state.status = status;
    if (status != UpdateStatus::NewerFound) {
        // Every status other than NewerFound goes straight to the closing page.
        GoToPage(kLastPage);
        return;
    }
    FillShowPage(checked);
    state.screenshotPictures = pictures;
    // Screenshot numbers are 1-based; 0 means none is shown.
    state.currentScreenshot = 0;
    currentPicture_ = QPixmap();
    ui_->截图->clear();
    if (!pictures.empty()) {
        state.currentScreenshot = 1;
        ShowScreenshot(1);
    }
    // From page 1 to page 2, the release page.
    GoToPage(CurrentPage() + 1);
}

void UpdateWizard::FillShowPage(const UpdateContext& c)
{
    const ReleaseInfo& info = c.info;
    const std::string& product = c.productName;
    struct Link {
        HyperlinkLabel* label;
        std::string value;
        std::string words;
    } links[] = {
        {ui_->名称, product, product},
        {ui_->本地, info.localVersion, product + " v" + info.localVersion},
        {ui_->远端, info.remoteVersion, product + " v" + info.remoteVersion},
        {ui_->大小, info.size, product + " " + info.size},
        {ui_->日期, info.date, product + " " + info.date},
        {ui_->备注, info.notes, product + " " + info.notes},
    };
    for (const auto& link : links) {
        link.label->setText(Display(link.value));
        // The width is 6 px per unit of GbkLength plus 6: a length of 10 gives 66 px.
        link.label->resize(6 * static_cast<int>(GbkLength(link.value)) + 6, link.label->height());
        // Each label links to a search for the product followed by its own value.
        link.label->SetTarget(Q(SearchAddress(link.words)));
    }
    ui_->通道->clear();
    for (const auto& mirror : info.mirrors)
        ui_->通道->addItem(Q(mirror.name));
    // With no mirrors, RunWizardPage's range check marks the choice invalid.
    ui_->通道->setCurrentIndex(0);
    ui_->内容->setPlainText(Display(info.content));
}

void UpdateWizard::ShowScreenshot(int index)
{
    const auto& pictures = State().screenshotPictures;
    QPixmap pm;
    // Outside 1..size, or with bytes that do not decode, the label is cleared and currentPicture_
    // becomes null.
    if (index >= 1 && index <= static_cast<int>(pictures.size())) {
        const std::string& bytes = pictures[index - 1];
        pm.loadFromData(reinterpret_cast<const uchar*>(bytes.data()), static_cast<uint>(bytes.size()));
    }
    currentPicture_ = pm;
    if (pm.isNull()) {
        ui_->截图->clear();
        return;
    }
    QSize box = ui_->截图->contentsRect().size();
    // Only shrinks: 800×600 into a 400×300 box becomes 400×300, while 200×100 is shown as it is.
    ui_->截图->setPixmap(pm.width() > box.width() || pm.height() > box.height()
                             ? pm.scaled(box, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                             : pm);
}

void UpdateWizard::SetProgressMarquee(QProgressBar* bar, bool off)
{
    // A range of 0..0 shows a busy bar. Off restores 0..100 only from that state, so a bar with
    // any other range is left as it is.
    if (!off)
        bar->setRange(0, 0);
    else if (bar->minimum() == 0 && bar->maximum() == 0)
        bar->setRange(0, 100);
}

void UpdateWizard::OnDownloadProgress(std::int64_t total, std::int64_t downloaded, int percent, int speed)
{
    ui_->标签总大小->setText(QStringLiteral("总大小：%1(%2)").arg(total).arg(Q(FormatByteSize(total))));
    ui_->标签已大小->setText(
        QStringLiteral("已下载大小：%1(%2)").arg(downloaded).arg(Q(FormatByteSize(downloaded))));
    ui_->标签百分比->setText(QStringLiteral("下载百分比：%1").arg(percent));
    ui_->标签每秒->setText(QStringLiteral("每秒下载速度：%1 KB/s").arg(speed));
    ui_->进度条下载->setValue(percent);
    // Only the final report moves on: with total and downloaded both 1048576 and percent 100, page
    // 3 advances to 4.
    if (total == downloaded && percent == 100) {
        State().status = UpdateStatus::DownloadStarted;
        GoToPage(CurrentPage() + 1);
    }
}

void UpdateWizard::StepScreenshot(int d)
{
    WizardState& state = State();
    // Without pictures the arrows do nothing.
    if (state.screenshotPictures.empty())
        return;
    state.currentScreenshot = SteppedScreenshot(state.currentScreenshot,
                                                static_cast<int>(state.screenshotPictures.size()), d);
    ShowScreenshot(state.currentScreenshot);
    // The open viewer follows, with a null picture if these bytes do not decode.
    if (viewer_)
        viewer_->SetPicture(currentPicture_);
}

void UpdateWizard::Retry()
{
    ui_->按钮取消->show();
    ui_->按钮上一步->show();
    ui_->按钮下一步->show();
    ui_->按钮重试->hide();
    ui_->按钮完成->hide();
    WizardState& state = State();
    bool download = state.status == UpdateStatus::DownloadFailed || state.status == UpdateStatus::DownloadBusy;
    // Download failures return to page 2 to pick a mirror again; check failures return to page 0.
    // The tab is set directly, so no page work starts and the buttons are set here.
    ui_->选择夹->setCurrentIndex(download ? 2 : 0);
    ui_->按钮上一步->setEnabled(CurrentPage() != 0);
    ui_->按钮下一步->setEnabled(CurrentPage() != kLastPage);
    // Clearing the path, the permission and the held file stops a late page-4 result from allowing
    // a run.
    state.savedFilePath.clear();
    state.runAllowed = false;
    state.heldFile.reset();
}

void UpdateWizard::Finish()
{
    const WizardState& state = State();
    if (!state.savedFilePath.empty()) {
        QString path = Q(state.savedFilePath);
        if (ui_->选择框打开->isChecked()) {
            if (services_.showFile)
                services_.showFile(path);
            else
                ShowFileInExplorer(path, Opener());
        }
        // Only a file whose signature a trusted key verified is run, from
        // the bytes that were verified.
        if (ui_->选择框运行->isChecked() && ui_->选择框运行->isEnabled() && state.runAllowed && state.heldFile &&
            !Opener().OpenHeld(*state.heldFile, state.savedFilePath)) {
            BoxRequest box;
            // Shown only when an attempted run fails; a file that was never allowed to run raises
            // no box.
            box.text = RunFailedText(state.savedFilePath);
            box.icon = BoxIcon::Exclamation;
            Boxes().Ask(box);
        }
    }
    close();
}

void UpdateWizard::OpenViewer()
{
    if (!viewer_) {
        // Created once as the wizard's child window, so it goes with the wizard. It deletes itself
        // on close, after which viewer_ turns null and the next call builds a new one.
        viewer_ = new ScreenshotViewer(this);
        connect(viewer_, &ScreenshotViewer::stepRequested, this, &UpdateWizard::StepScreenshot);
    }
    if (viewer_->isMinimized()) {
        viewer_->showNormal();
        // A minimized viewer is restored and centred on its screen, where the platform lets
        // windows place themselves.
        if (QScreen* s = viewer_->screen(); s && PlacementHonoured())
            viewer_->move(s->geometry().center() - viewer_->rect().center());
    }
    viewer_->show();
    // Always passes the current picture, which may be null.
    viewer_->SetPicture(currentPicture_);
}

void UpdateWizard::closeEvent(QCloseEvent* event)
{
    // Closed while checking or downloading: the transfer ends with the window.
    if (checkCancel_)
        checkCancel_->store(true);
    closed_->store(true);
    // Only page 3 has a download that may be running.
    if (CurrentPage() == 3)
        update_.Downloads().Cancel();
    // The held file stays open no longer than the window that may run it.
    State().heldFile.reset();
    QWidget::closeEvent(event);
}

bool UpdateWizard::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != ui_->截图)
        return QWidget::eventFilter(watched, event);
    const bool clicked = event->type() == QEvent::MouseButtonPress &&
                         static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton;
    // Without a mouse: Tab reaches the picture, Space or Enter opens it.
    bool keyed = false;
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        keyed = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    }
    if (clicked || keyed) {
        OpenViewer();
        // The click or key is consumed, so the label does not see it as well.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void ShowFileInExplorer(const QString& path, ShellOpener& fallback)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        // ShowItems takes a list of file URLs and a startup id, left empty here.
        call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
        // Blocks for at most 3000 ms. An error reply, a timeout or a missing session bus falls
        // through to the fallback.
        QDBusMessage reply = bus.call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return;
    }
    // absolutePath is the folder that holds the file, so the fallback opens that folder.
    fallback.Open(QFileInfo(path).absolutePath().toStdString());
}

}  // namespace vornix
