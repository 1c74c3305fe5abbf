#include "tests/common/test_main.h"

#include <QDir>
#include <QFile>
#include <QSettings>

namespace TestSupport {

void prepareEnvironment(const QString &configHome)
{
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    // The audit trail of every change a test makes, and of the programs it starts, too.
    qputenv("XDG_STATE_HOME", QFile::encodeName(configHome + QStringLiteral("/state")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QTEST_FUNCTION_TIMEOUT"))
        qputenv("QTEST_FUNCTION_TIMEOUT", "60000");
}

void startFromDefaults()
{
    QSettings settings;
    settings.clear();
    settings.sync();
}

QString screenshotPath(const QString &name)
{
    const QDir dir(QStringLiteral(DRAVOLINK_SCREENSHOT_DIR));
    dir.mkpath(QStringLiteral("."));
    return dir.filePath(name);
}

} // namespace TestSupport
