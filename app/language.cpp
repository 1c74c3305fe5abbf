#include "app/language.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace Dravolink {

namespace {
// Marks the translators installed here, so that a later call can take them out again.
constexpr char TranslatorName[] = "dravolink-translator";
} // namespace

QString installTranslations(QCoreApplication &app)
{
    return installTranslations(app, QLocale::system().uiLanguages());
}

QString installTranslations(QCoreApplication &app, const QStringList &languages)
{
    for (QTranslator *old : app.findChildren<QTranslator *>(QLatin1String(TranslatorName), Qt::FindDirectChildrenOnly)) {
        QCoreApplication::removeTranslator(old);
        delete old;
    }
    for (const QString &language : languages) {
        const QLocale locale(language);
        // The texts are written in English. "C" (the system saying nothing) and a language Qt
        // does not know give way to the next one listed, and in the end to English.
        if (locale.language() == QLocale::English)
            return QString();
        if (locale.language() == QLocale::C)
            continue;
        auto own = new QTranslator(&app);
        own->setObjectName(QLatin1String(TranslatorName));
        if (!own->load(locale, QStringLiteral("dravolink"), QStringLiteral("_"), QStringLiteral(":/i18n"))) {
            delete own;
            continue;
        }
        // Qt's own texts (its dialogs' buttons, --help's lines); without them the program's
        // own still show.
        auto qt = new QTranslator(&app);
        qt->setObjectName(QLatin1String(TranslatorName));
        if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
            QCoreApplication::installTranslator(qt);
        else
            delete qt;
        QCoreApplication::installTranslator(own);
        return own->language().section(u'_', 0, 0);
    }
    return QString();
}

} // namespace Dravolink
