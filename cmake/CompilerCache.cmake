# What keeps a compile alike in every clone, so that the compiler cache (scripts/ccache.sh)
# serves a fresh clone in another folder: no absolute path of the clone on a command line.
#
# Qt Test gives every target that links it the absolute paths of its source and build folders
# (QT_TESTCASE_SOURCEDIR, QT_TESTCASE_BUILDDIR), which only QFINDTESTDATA reads and no test
# here uses; without them qtest.h takes the test's own file for its source path.
get_target_property(dravolink_test_definitions Qt6::Test INTERFACE_COMPILE_DEFINITIONS)
if(dravolink_test_definitions)
  list(FILTER dravolink_test_definitions EXCLUDE REGEX "^QT_TESTCASE_(SOURCE|BUILD)DIR=")
  set_target_properties(Qt6::Test PROPERTIES INTERFACE_COMPILE_DEFINITIONS "${dravolink_test_definitions}")
endif()
