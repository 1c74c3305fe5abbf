# Precompiled Qt headers. Most of a translation unit's compile time here goes into parsing
# Qt's headers, the same ones in every file; each kind of target (Qt Core only, widgets,
# tests) gets one precompiled header, built once by a small host target and reused by every
# target of that kind (REUSE_FROM). A header that no longer matches a target's flags is a
# warning (-Winvalid-pch) and so, with -Werror, a failed build rather than a silent slow one.
# dravolink_precompile_all() runs after every folder is added and finds the targets itself, so
# a new folder gets it without a line of its own.
option(DRAVOLINK_PCH "Precompile the Qt headers (one header per kind of target)" ON)

set(dravolink_pch_core
  <QtCore/QObject> <QtCore/QString> <QtCore/QStringList> <QtCore/QByteArray> <QtCore/QList>
  <QtCore/QHash> <QtCore/QMap> <QtCore/QVariant> <QtCore/QDateTime> <QtCore/QTimer>
  <QtCore/QElapsedTimer> <QtCore/QFile> <QtCore/QDir> <QtCore/QFileInfo>
  <QtCore/QJsonDocument> <QtCore/QJsonObject> <QtCore/QJsonArray>
  <QtCore/QRegularExpression> <QtCore/QCoreApplication> <QtCore/QThread>
  <functional> <memory> <optional> <string> <vector>)
set(dravolink_pch_widgets ${dravolink_pch_core}
  <QtWidgets/QApplication> <QtWidgets/QWidget> <QtWidgets/QMainWindow> <QtWidgets/QDialog>
  <QtWidgets/QPushButton> <QtWidgets/QLabel> <QtWidgets/QLineEdit> <QtWidgets/QComboBox>
  <QtWidgets/QCheckBox> <QtWidgets/QBoxLayout> <QtWidgets/QMessageBox> <QtWidgets/QTableView>)
set(dravolink_pch_test ${dravolink_pch_widgets}
  <QtTest/QtTest> <QtTest/QSignalSpy> <QtCore/QTemporaryDir> <QtCore/QProcess>)
# A host links the Qt modules of its kind's targets: Qt's headers test QT_<MODULE>_LIB (Qt
# Test's for Network), and a header built without a module that its user has is not used.
set(dravolink_pch_core_libraries Qt6::Core)
set(dravolink_pch_widgets_libraries Qt6::Widgets Qt6::Network Qt6::SerialPort)
set(dravolink_pch_test_libraries Qt6::Test Qt6::Widgets Qt6::Network Qt6::SerialPort)

# Which header a target takes: tests (and what links Qt Test), then widgets, then Core.
function(dravolink_pch_kind target out)
  get_target_property(libraries ${target} LINK_LIBRARIES)
  get_target_property(dir ${target} SOURCE_DIR)
  set(kind core)
  if(libraries MATCHES "Qt6::Test|dravolink_testsupport")
    set(kind test)
  elseif(libraries MATCHES "Qt6::Widgets|dravolink_app|dravolink_object_edit")
    set(kind widgets)
  endif()
  set(${out} ${kind} PARENT_SCOPE)
endfunction()

function(dravolink_pch_targets dir out)
  get_property(found DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub IN LISTS subdirs)
    dravolink_pch_targets(${sub} more)
    list(APPEND found ${more})
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(dravolink_precompile_all)
  if(NOT DRAVOLINK_PCH)
    return()
  endif()
  dravolink_pch_targets(${PROJECT_SOURCE_DIR} targets)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    dravolink_pch_kind(${target} kind)
    set(host dravolink_pch_${kind})
    if(NOT TARGET ${host})
      set(source ${PROJECT_BINARY_DIR}/pch/${kind}.cpp)
      file(CONFIGURE OUTPUT ${source} CONTENT "// The host of the precompiled header of this kind.\n")
      add_library(${host} OBJECT ${source})
      set_target_properties(${host} PROPERTIES AUTOMOC OFF)
      target_link_libraries(${host} PRIVATE ${dravolink_pch_${kind}_libraries})
      target_precompile_headers(${host} PRIVATE ${dravolink_pch_${kind}})
    endif()
    target_precompile_headers(${target} REUSE_FROM ${host})
  endforeach()
endfunction()
