# ped_qt_test_environment(TARGET PLATFORM SUPPRESSIONS)
# Every test gtest_discover_tests finds in TARGET runs on Qt's PLATFORM plugin, whatever the
# caller exported, with the leak suppressions of the file SUPPRESSIONS.
function(ped_qt_test_environment target platform suppressions)
  set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_environment.cmake)
  file(WRITE ${file}
    "if(DEFINED ${target}_TESTS)\n"
    "  set_tests_properties(\${${target}_TESTS} PROPERTIES ENVIRONMENT\n"
    "    \"QT_QPA_PLATFORM=${platform};LSAN_OPTIONS=suppressions=${suppressions}\")\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${file})
endfunction()
