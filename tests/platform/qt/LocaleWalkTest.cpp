// Under a German or English environment the widgets still speak Chinese: the
// calendar of a date edit and the file dialog show no foreign month or day
// names, sizes or times, and numbers keep their decimal point. Each locale runs
// in a child process of this binary, as the environment's locale is read when
// the application starts.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCalendarWidget>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QLabel>
#include <QLocale>
#include <QProcess>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QTreeView>

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <locale.h>
#include <set>

#include "fakes/qt/SpinUntil.h"
#include "platform/qt/ProgramLanguage.h"

namespace vornix {
namespace {

using test::SpinUntil;

// Month and day names of the environment's language, and the English words
// Qt's untranslated widgets use.
std::set<QString> ForeignWords(const QLocale& foreign)
{
    std::set<QString> words{QStringLiteral("Folder"), QStringLiteral("Name"), QStringLiteral("Size"),
                            QStringLiteral("Cancel"), QStringLiteral("Open")};
    // Dots are stripped because FoundIn's tokens never contain one: an abbreviation like "Mo."
    // must be stored as "Mo" to match. A name made only of dots is dropped.
    auto add = [&](const QString& w) {
        QString t = w;
        t.remove('.');
        if (!t.isEmpty())
            words.insert(t);
    };
    // 12 months in 2 formats and 2 forms make 48 lookups; the 7 days make 28 more.
    for (int m = 1; m <= 12; ++m)
        for (auto f : {QLocale::LongFormat, QLocale::ShortFormat}) {
            add(foreign.monthName(m, f));
            add(foreign.standaloneMonthName(m, f));
        }
    for (int d = 1; d <= 7; ++d)
        for (auto f : {QLocale::LongFormat, QLocale::ShortFormat}) {
            add(foreign.dayName(d, f));
            add(foreign.standaloneDayName(d, f));
        }
    return words;
}

// Splits each text into runs of Latin letters (umlauts and ß included) and reports each run that
// equals a foreign word, together with its text. Because whole tokens are compared, "Mon" inside
// "Monat" is not a hit. An empty list means the check passes.
QStringList FoundIn(const QStringList& texts, const std::set<QString>& words)
{
    QStringList found;
    // Static, so the pattern is compiled once for all calls.
    static const QRegularExpression token(QStringLiteral("[A-Za-zÄÖÜäöüß]+"));
    for (const QString& text : texts) {
        auto it = token.globalMatch(text);
        while (it.hasNext()) {
            const QString w = it.next().captured();
            if (words.count(w))
                found << w + QStringLiteral(" in \"") + text + '"';
        }
    }
    return found;
}

// Only labels and buttons visible relative to root are collected, so hidden internal widgets
// cannot cause a failure.
QStringList WidgetTexts(QWidget* root)
{
    QStringList texts;
    for (auto* label : root->findChildren<QLabel*>())
        if (label->isVisibleTo(root))
            texts << label->text();
    for (auto* button : root->findChildren<QAbstractButton*>())
        if (button->isVisibleTo(root))
            texts << button->text();
    return texts;
}

// Header texts plus one level of rows under parent; deeper rows are not walked.
QStringList ModelTexts(const QAbstractItemModel* model, const QModelIndex& parent = {})
{
    QStringList texts;
    for (int c = 0; c < model->columnCount(parent); ++c)
        texts << model->headerData(c, Qt::Horizontal).toString();
    for (int r = 0; r < model->rowCount(parent); ++r)
        for (int c = 0; c < model->columnCount(parent); ++c)
            texts << model->data(model->index(r, c, parent)).toString();
    return texts;
}

TEST(LocaleWalkChild, WidgetsSpeakChinese)
{
    // The parent test sets this variable, so in an ordinary run this test skips.
    if (qEnvironmentVariableIsEmpty("VORNIX_LOCALE_CHILD"))
        GTEST_SKIP() << "runs as a child of LocaleWalk";
    // Named by the environment (asking Qt for the system locale here would
    // fix it before the program could).
    const QLocale foreign(qEnvironmentVariable("LC_ALL"));
    // If LC_ALL did not reach the child, the checks below would prove nothing.
    ASSERT_NE(foreign.language(), QLocale::Chinese) << "the environment's locale did not reach the program";
    // Called before any widget exists, so every widget created later picks up the program's
    // language.
    UseProgramLanguage(*QCoreApplication::instance());
    const std::set<QString> words = ForeignWords(foreign);

    // The calendar of a date edit.
    QDateEdit edit(QDate(2026, 12, 13));
    // The calendar popup must be enabled for calendarWidget to hand back the editor's calendar.
    edit.setCalendarPopup(true);
    edit.show();
    QCalendarWidget* calendar = edit.calendarWidget();
    ASSERT_NE(calendar, nullptr);
    calendar->show();
    QStringList texts = WidgetTexts(calendar);
    texts << edit.text();
    // The calendar's day grid is a table view. Its model supplies the weekday headers and the day
    // numbers.
    auto* days = calendar->findChild<QTableView*>();
    ASSERT_NE(days, nullptr);
    texts << ModelTexts(days->model());
    // Ensures the December name is shown in Chinese, not only that foreign words are absent. The
    // date 2026-12-13 puts month 12 on screen.
    EXPECT_TRUE(texts.contains(QLocale(QLocale::Chinese, QLocale::China).standaloneMonthName(12)))
        << texts.join('|').toStdString();
    EXPECT_EQ(FoundIn(texts, words).join("; ").toStdString(), "");

    // The file dialog: a folder, a file of 75 bytes, and their times.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QDir(dir.path()).mkdir(QStringLiteral("sub"));
    QFile file(dir.filePath(QStringLiteral("note.txt")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(75, 'x'));
    file.close();
    QFileDialog dialog(nullptr, QString(), dir.path());
    // Qt's own dialog, so its QFileSystemModel and widgets exist to inspect.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    auto* model = dialog.findChild<QFileSystemModel*>();
    ASSERT_NE(model, nullptr);
    const QModelIndex root = model->index(dir.path());
    // QFileSystemModel fills in the background. Waits until both "sub" and "note.txt" are listed
    // and the first row's date column (3) has text.
    ASSERT_TRUE(SpinUntil([&] {
        return model->rowCount(root) == 2 && !model->data(model->index(0, 3, root)).toString().isEmpty();
    }));
    texts = WidgetTexts(&dialog);
    texts << ModelTexts(model, root);
    EXPECT_EQ(FoundIn(texts, words).join("; ").toStdString(), "");
    // Sizes and times as a Chinese desktop shows them, not as the environment's.
    const QModelIndex note = model->index(dir.filePath(QStringLiteral("note.txt")), 1);
    EXPECT_EQ(model->data(note).toString().toStdString(), "75 字节");
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QModelIndex noteTime = model->index(dir.filePath(QStringLiteral("note.txt")), 3);
    // The expected text comes from the same lastModified value formatted in a Chinese locale, so
    // the result does not depend on the clock.
    EXPECT_EQ(model->data(noteTime).toString().toStdString(),
              chinese.toString(model->lastModified(noteTime), QLocale::ShortFormat).toStdString());

    // Numbers through the C library keep the decimal point.
    char buffer[32];
    // Under de_DE a C library using the environment's numeric locale would print "1,5" and stop
    // reading "1.5" at the comma.
    std::snprintf(buffer, sizeof buffer, "%g", 1.5);
    EXPECT_STREQ(buffer, "1.5");
    EXPECT_EQ(std::strtod("1.5", nullptr), 1.5);
}

struct LocaleCase {
    const char* name;
    const char* locale;
};
void PrintTo(const LocaleCase& c, std::ostream* os)
{
    *os << c.name;
}

class LocaleWalkTest : public testing::TestWithParam<LocaleCase> {};

TEST_P(LocaleWalkTest, WidgetsSpeakChineseUnder)
{
    const LocaleCase& c = GetParam();
    // Only probes whether the locale is installed; it is freed at once.
    locale_t installed = newlocale(LC_ALL_MASK, c.locale, nullptr);
    if (!installed)
        GTEST_SKIP() << c.locale << " is not generated on this machine";
    freelocale(installed);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LANGUAGE is dropped so that only LC_ALL and LANG name the child's language.
    env.remove(QStringLiteral("LANGUAGE"));
    env.insert(QStringLiteral("LC_ALL"), QString::fromLatin1(c.locale));
    env.insert(QStringLiteral("LANG"), QString::fromLatin1(c.locale));
    env.insert(QStringLiteral("VORNIX_LOCALE_CHILD"), QStringLiteral("1"));
    // Offscreen unless the caller chose a platform, so the child needs no display.
    if (!env.contains(QStringLiteral("QT_QPA_PLATFORM")))
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    // Reruns this same binary, limited to the child test.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_filter=LocaleWalkChild.*")});
    ASSERT_TRUE(child.waitForFinished(60000));
    const QString out = QString::fromUtf8(child.readAll());
    EXPECT_EQ(child.exitCode(), 0) << out.toStdString();
    // Exit code 0 alone would also pass a child that skipped, so the OK line must appear too.
    EXPECT_TRUE(out.contains(QStringLiteral("[       OK ] LocaleWalkChild.WidgetsSpeakChinese")))
        << out.toStdString();
}
INSTANTIATE_TEST_SUITE_P(Environments, LocaleWalkTest,
                         testing::Values(LocaleCase{"German", "de_DE.UTF-8"}, LocaleCase{"English", "en_US.UTF-8"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace vornix
