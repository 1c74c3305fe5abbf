#pragma once

#include <QApplication>
#include <QTemporaryDir>
#include <QTest>

namespace TestSupport {

// Widgets render offscreen unless the run has a display of its own. The settings a window
// remembers and the audit trail go to a folder of this run's own (`configHome`), as do those of
// the programs it starts: never the user's own.
void prepareEnvironment(const QString &configHome);

// Where a test leaves a picture for a person to look at: a folder in the build tree, made
// when first asked for, so that runs never write outside their own build.
QString screenshotPath(const QString &name);

// Forgets what windows of earlier test functions remembered (their transport, the traffic
// window's choice): each test function's window starts as on a first run.
void startFromDefaults();

template <typename TestClass>
int run(int argc, char **argv)
{
    const QTemporaryDir configHome;
    prepareEnvironment(configHome.path());
    QApplication app(argc, argv);
    TestClass test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace TestSupport
