#pragma once
// The online update wizard: welcome, check, the new release, download with
// progress, and a closing page. Slow page work runs on a worker thread per
// page change; the widgets are changed on the GUI thread only.
#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

#include "update/ReleaseCheck.h"
#include "update/qt/ScreenshotViewer.h"

class QProgressBar;

namespace Ui {
class UpdateWizard;
}

namespace vornix {

class MessageBoxes;
class ShellOpener;
class UpdateService;
struct WizardState;

struct WizardServices {
    // Opens web links and runs the downloaded file; nullptr: the system's.
    ShellOpener* opener = nullptr;
    // Shows the downloaded file in the file manager; empty: ShowFileInExplorer.
    std::function<void(const QString& path)> showFile;
    // Tells what went wrong; nullptr: the program's own boxes.
    MessageBoxes* boxes = nullptr;
};

class UpdateWizard : public QWidget {
    Q_OBJECT
public:
    // The service keeps the run's records, downloads and runs the pages'
    // work (check, download start, verification); it outlives the wizard.
    explicit UpdateWizard(UpdateService& update, WizardServices services = {}, QWidget* parent = nullptr);
    ~UpdateWizard() override;

    Ui::UpdateWizard& Form() { return *ui_; }
    int CurrentPage() const;

    // What the next and previous buttons do: change the page and start its work.
    void GoToPage(int page);
    void UpdateWizardButtons(int page);
    // Starts the work of the current page.
    void RunWizardPage();
    static void SetProgressMarquee(QProgressBar* bar, bool off = false);
    void OnDownloadProgress(std::int64_t total, std::int64_t downloaded, int percent, int speed);
    void StepScreenshot(int d);
    void Retry();
    void Finish();
    void OpenViewer();
    ScreenshotViewer* Viewer() const { return viewer_; }

    // The check page's result, back on the GUI thread.
    void FinishCheck(UpdateStatus status, const UpdateContext& checked,
                     const std::vector<std::string>& pictures);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void FillShowPage(const UpdateContext& context);
    void ShowScreenshot(int index);
    void SetClosingText(const QString& text, bool mayRun);
    ShellOpener& Opener();
    MessageBoxes& Boxes();

    std::unique_ptr<Ui::UpdateWizard> ui_;
    // Set when the window closes: the running check stops.
    std::shared_ptr<std::atomic<bool>> checkCancel_;
    // Set when the window closes: a download whose response was still being
    // opened then is cancelled as soon as it starts.
    std::shared_ptr<std::atomic<bool>> closed_ = std::make_shared<std::atomic<bool>>(false);
    WizardState& State();

    UpdateService& update_;
    WizardServices services_;
    QPointer<ScreenshotViewer> viewer_;
    QPixmap currentPicture_;
};

// The file manager showing the file, through the desktop's FileManager1
// service; without one, the file's folder opened by the opener.
void ShowFileInExplorer(const QString& path, ShellOpener& fallback);

}  // namespace vornix
