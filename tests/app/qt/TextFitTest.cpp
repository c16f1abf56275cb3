// Every text a window or dialog shows fits its widget: no label, button or
// status bar part cuts its text. Run with the CJK font the program is made
// for; the offscreen platform measures with it through fontconfig.
#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMessageBox>
#include <QStatusBar>
#include <QTabWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "app/AboutBox.h"
#include "app/MainWindow.h"
#include "app/qt/AppHarness.h"
#include "editor/qt/TextEntryDialog.h"
#include "fakes/ScriptedFilePicker.h"
#include "platform/qt/QtMessageBoxes.h"
#include "scheduler/ActionRunner.h"
#include "update/qt/UpdateWizard.h"

namespace vornix::test {
namespace {

bool HasCjkFont()
{
    return QFontDatabase::families(QFontDatabase::SimplifiedChinese).size() > 0 &&
           QFontMetrics(QApplication::font()).inFontUcs4(U'时');
}

QString Describe(QWidget* w, const QString& text)
{
    return QStringLiteral("%1 \"%2\" (%3x%4)")
        .arg(w->objectName(), text)
        .arg(w->width())
        .arg(w->height());
}

// Texts shown cut inside root: labels that need more room than they have,
// buttons narrower than their text.
QStringList CutTexts(QWidget* root)
{
    QStringList cut;
    for (QLabel* label : root->findChildren<QLabel*>()) {
        if (!label->isVisibleTo(root) || label->text().isEmpty())
            continue;
        if (label->wordWrap()) {
            if (label->heightForWidth(label->width()) > label->height())
                cut << Describe(label, label->text());
        } else {
            const QSize need = label->sizeHint();
            if (need.width() > label->width() || need.height() > label->height())
                cut << Describe(label, label->text());
        }
    }
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->isVisibleTo(root) || button->text().isEmpty())
            continue;
        if (button->sizeHint().width() > button->width())
            cut << Describe(button, button->text());
    }
    return cut;
}

void Settle(QWidget* w)
{
    w->show();
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
}

class TextFitTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (!HasCjkFont())
            GTEST_SKIP() << "no CJK font: the measures would not be the program's";
    }
};

TEST_F(TextFitTest, MainWindowAndItsStatusBar)
{
    AppHarness h;
    ASSERT_TRUE(h.Start());
    MainWindow* w = h.Window();
    Settle(w);
    EXPECT_EQ(CutTexts(w).join('\n').toStdString(), "");
    // The countdown line, the longest text part 3 shows on its own.
    static_cast<StatusSink*>(w)->SetStatusPart(2, CountdownText(14, "关机"));
    Settle(w);
    EXPECT_EQ(CutTexts(w->StatusBar()).join('\n').toStdString(), "");
}

TEST_F(TextFitTest, TextEntryDialog)
{
    ScriptedMessageBoxes boxes;
    ScriptedFilePicker files;
    TextEntryOptions o;
    o.prompt = kDefaultTextEntryPrompt;
    o.caption = kDefaultTextEntryCaption;
    TextEntryDialog d(o, boxes, files);
    Settle(&d);
    EXPECT_EQ(CutTexts(&d).join('\n').toStdString(), "");
}

TEST_F(TextFitTest, UpdateWizardPages)
{
    UpdateWizard wizard;
    Settle(&wizard);
    auto* pages = wizard.findChild<QTabWidget*>(QStringLiteral("选择夹"));
    ASSERT_NE(pages, nullptr);
    for (int p = 0; p < pages->count(); ++p) {
        pages->setCurrentIndex(p);
        Settle(&wizard);
        EXPECT_EQ(CutTexts(pages->widget(p)).join('\n').toStdString(), "") << "page " << p;
    }
    EXPECT_EQ(CutTexts(&wizard).join('\n').toStdString(), "");
}

TEST_F(TextFitTest, AboutBox)
{
    AboutBox* about = AboutBox::Open();
    ASSERT_NE(about, nullptr);
    Settle(about);
    EXPECT_EQ(CutTexts(about).join('\n').toStdString(), "");
    about->close();
}

struct BoxCase {
    const char* name;
    BoxRequest request;
};
void PrintTo(const BoxCase& c, std::ostream* os)
{
    *os << c.name;
}

class BoxFitTest : public TextFitTest, public testing::WithParamInterface<BoxCase> {};

TEST_P(BoxFitTest, MessageBoxTitleAndText)
{
    std::unique_ptr<QMessageBox> box(CreateMessageBox(GetParam().request));
    Settle(box.get());
    EXPECT_EQ(CutTexts(box.get()).join('\n').toStdString(), "");
    // The title bar shows the caption whole (with room for the window buttons).
    const int titleNeed = box->fontMetrics().horizontalAdvance(box->windowTitle()) + 100;
    EXPECT_GE(box->width(), titleNeed) << box->windowTitle().toStdString();
}

BoxRequest Box(const char* caption, const char* text, BoxButtons buttons)
{
    BoxRequest r;
    r.caption = caption;
    r.text = text;
    r.buttons = buttons;
    r.icon = BoxIcon::Exclamation;
    return r;
}

INSTANTIATE_TEST_SUITE_P(
    Boxes, BoxFitTest,
    testing::Values(BoxCase{"CloseConfirmation",
                            Box("时间到了", CloseConfirmText("关机").c_str(), BoxButtons::YesNo)},
                    BoxCase{"ShortReminder", Box("时间到了", "喝水", BoxButtons::Ok)},
                    BoxCase{"LongCaption", Box("Vornix时间 - 找不到匹配的时间任务，请换一个关键字再试", "无",
                                               BoxButtons::Ok)}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix::test
