#pragma once

#include <QApplication>
#include <QTest>

namespace TestSupport {

// Widgets render offscreen unless the run has a display of its own.
void prepareEnvironment();

// Where a test leaves a picture for a person to look at: a folder in the build tree, made
// when first asked for, so that runs never write outside their own build.
QString screenshotPath(const QString &name);

template <typename TestClass>
int run(int argc, char **argv)
{
    prepareEnvironment();
    QApplication app(argc, argv);
    TestClass test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace TestSupport
