#pragma once

#include <QApplication>
#include <QTest>

namespace TestSupport {

// Widgets render offscreen unless the run has a display of its own.
void prepareEnvironment();

template <typename TestClass>
int run(int argc, char **argv)
{
    prepareEnvironment();
    QApplication app(argc, argv);
    TestClass test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace TestSupport
