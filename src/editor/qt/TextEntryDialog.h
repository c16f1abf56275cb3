#pragma once
// A multi-line text input dialog: prompt, text, read from or save to a file,
// pick file names, confirm or cancel. Opened through OpenTextEntry, which
// returns once the dialog is gone; the text is then fetched with TextEntryResult.
#include <QDialog>
#include <QPointer>

#include <memory>
#include <string>

class QCloseEvent;
class QResizeEvent;

namespace Ui {
class TextEntryDialog;
}

namespace vornix {

class FilePicker;
class MessageBoxes;

inline constexpr const char* kDefaultTextEntryPrompt =
    "请输入文本，或读入文本，编辑完毕后请按下 Ctrl + 回车键返回：";
inline constexpr const char* kDefaultTextEntryCaption = "输入：";

// What OpenTextEntry hands to the dialog; one record for the whole process.
struct TextEntryOptions {
    std::string prompt;
    std::string caption;
    std::string initialText;
    int inputMode = 0;  // 0 editable; 1 read-only
    bool fileNameMode = false;
    bool visible = true;
    int inputHeight = 0;   // pixels; 0 keeps the designed height
    int contentWidth = 0;  // pixels; 0 keeps the designed width
    QPointer<QWidget> parent;
};

TextEntryOptions& CurrentTextEntryOptions();

// The message boxes and file dialogs the text entry dialog uses (tests swap
// them); null restores the real ones.
void SetTextEntryServices(MessageBoxes* boxes, FilePicker* files);

bool OpenTextEntry(const std::string& initialText,
                   const std::string& prompt = kDefaultTextEntryPrompt,
                   const std::string& caption = kDefaultTextEntryCaption, int inputMode = 0,
                   bool visible = true, bool fileNameMode = false, int contentWidth = 0,
                   int inputHeight = 0, QWidget* parent = nullptr, bool modal = true);

// The confirmed text of the last dialog (line breaks CR LF); empty unless confirmed.
std::string TextEntryResult();

class TextEntryDialog : public QDialog {
    Q_OBJECT
public:
    TextEntryDialog(const TextEntryOptions& options, MessageBoxes& boxes, FilePicker& files,
                    QWidget* parent = nullptr);
    ~TextEntryDialog() override;

    bool Confirmed() const { return confirmed_; }
    // The box's text with CR LF line breaks.
    std::string Text() const;
    // Text at the moment the dialog ended: the box's text after a confirm, else empty.
    std::string ResultText() const { return result_; }
    bool Changed() const;

    void Confirm();
    void Cancel();
    // Left click / Ctrl+O: by the button's tag; `other` does the opposite (right click).
    void Open(bool other = false);
    void SaveAs();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int PromptHeight(int width) const;
    void LayOut();
    void ReadFileIntoBox(bool readTitle);
    void PickFileNames();
    bool MayDiscard();
    void Finish(bool confirmed);

    std::unique_ptr<Ui::TextEntryDialog> ui_;
    MessageBoxes& boxes_;
    FilePicker& files_;
    std::string prompt_;
    QString initialPlain_;
    bool confirmed_ = false;
    bool finished_ = false;
    std::string result_;
};

}  // namespace vornix
