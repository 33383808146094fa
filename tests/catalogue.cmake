# The catalogue: its data operations and import, the workbook reader, and its windows.
tallyvane_core_test(test_catalogue_data test_catalogue_data.cpp test_xlsreader.cpp)
target_link_libraries(test_catalogue_data PRIVATE tv_platform)
target_compile_definitions(test_catalogue_data PRIVATE
  TALLYVANE_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")

tallyvane_test(test_catalogue test_catalogue.cpp)
