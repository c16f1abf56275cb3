#include "platform/qt/ProgramLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <clocale>
#include <cstdlib>
#include <cstring>

namespace vornix {

namespace {

// Texts Qt 6 asks for that Debian's Chinese translations do not carry yet
// (they still have them under Qt 5's names).
class MissingQtTexts final : public QTranslator {
public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char* context, const char* source, const char* /*disambiguation*/,
                      int /*n*/) const override
    {
        if (!context || !source || std::strcmp(context, "QAbstractFileIconProvider") != 0)
            return {};
        static const struct {
            const char* source;
            const char* text;
        } kTexts[] = {{"Folder", "文件夹"}, {"Drive", "驱动器"},      {"File", "文件"},
                      {"%1 File", "%1 文件"}, {"Shortcut", "快捷方式"}, {"Unknown", "未知"}};
        for (const auto& t : kTexts)
            if (std::strcmp(source, t.source) == 0)
                return QString::fromUtf8(t.text);
        return {};
    }
};

std::optional<std::string> Saved(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
}

void Put(const char* name, const std::optional<std::string>& value)
{
    if (value)
        setenv(name, value->c_str(), 1);
    else
        unsetenv(name);
}

}  // namespace

ProgramLocaleScope::ProgramLocaleScope() : lcAll_(Saved("LC_ALL")), language_(Saved("LANGUAGE"))
{
    setenv("LC_ALL", "zh_CN.UTF-8", 1);
    unsetenv("LANGUAGE");
}

ProgramLocaleScope::~ProgramLocaleScope()
{
    Restore();
}

void ProgramLocaleScope::Restore()
{
    if (restored_)
        return;
    restored_ = true;
    // Read now, while the environment names Chinese: Qt keeps what it read.
    (void)QLocale::system();
    // Without the Chinese locale generated the C library fell back to ASCII.
    const char* ctype = std::setlocale(LC_CTYPE, nullptr);
    if (ctype && (std::strcmp(ctype, "C") == 0 || std::strcmp(ctype, "POSIX") == 0))
        std::setlocale(LC_CTYPE, "C.UTF-8");
    Put("LC_ALL", lcAll_);
    Put("LANGUAGE", language_);
}

void UseProgramLanguage(QCoreApplication& app)
{
    // Asked last: Qt's own translations come first.
    QCoreApplication::installTranslator(new MissingQtTexts(&app));
    // Calendars and date edits take their month and day names from the default locale.
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
    // Qt's own texts (file dialogs, context menus, standard buttons).
    auto* qtTexts = new QTranslator(&app);
    if (qtTexts->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qtTexts);
    else
        delete qtTexts;
    // The application object set the C library's locale from the environment;
    // a decimal comma there would change how numbers are printed and read.
    std::setlocale(LC_NUMERIC, "C");
}

}  // namespace vornix
