// The dialogs' test program: runs the Qt Test suite named by its first argument (all of them without one)
// against the test run's Xvfb; further arguments go to Qt Test.

#include "tests/app/dialogs/DialogTestSupport.h"
#include "tests/support/XvfbDisplay.h"

#include <QApplication>
#include <QTest>
#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    kodeon::test::useXvfbDisplay();
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);

    std::vector<char*> rest{argv[0]};
    std::string only;
    if (argc > 1 && argv[1][0] != '-') {
        only = argv[1];
        rest.insert(rest.end(), argv + 2, argv + argc);
    } else {
        rest.insert(rest.end(), argv + 1, argv + argc);
    }
    int failed = 0;
    bool found = false;
    for (const auto& [name, factory] : kodeon::test::suites()) {
        if (!only.empty() && name != only) {
            continue;
        }
        found = true;
        std::unique_ptr<QObject> suite = factory();
        failed += QTest::qExec(suite.get(), static_cast<int>(rest.size()), rest.data());
    }
    if (!found) {
        std::fprintf(stderr, "no test suite named %s\n", only.c_str());
        return 2;
    }
    return failed == 0 ? 0 : 1;
}
