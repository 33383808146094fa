# The catalogue: its data operations and import, the workbook reader, and its windows.
# Reading a workbook runs the helper tallyvane-xlsread; the tests name it by its build path.
add_executable(xlsread_standin xlsread_standin.cpp)
set_target_properties(xlsread_standin PROPERTIES AUTOMOC OFF)
target_include_directories(xlsread_standin PRIVATE ${PROJECT_SOURCE_DIR}/platform/xlsread)

tallyvane_core_test(test_catalogue_data test_catalogue_data.cpp test_xlsreader.cpp)
target_link_libraries(test_catalogue_data PRIVATE tv_platform tv_mutations)
target_compile_definitions(test_catalogue_data PRIVATE
  TALLYVANE_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures"
  TALLYVANE_RESOURCES="${PROJECT_SOURCE_DIR}/resources"
  TALLYVANE_XLSREAD="$<TARGET_FILE:tallyvane-xlsread>"
  TALLYVANE_XLSREAD_STANDIN="$<TARGET_FILE:xlsread_standin>")
add_dependencies(test_catalogue_data tallyvane-xlsread xlsread_standin)

tallyvane_test(test_catalogue test_catalogue.cpp)
target_link_libraries(test_catalogue PRIVATE tv_mutations)
target_compile_definitions(test_catalogue PRIVATE
  TALLYVANE_XLSREAD="$<TARGET_FILE:tallyvane-xlsread>"
  TALLYVANE_XLSREAD_STANDIN="$<TARGET_FILE:xlsread_standin>")
add_dependencies(test_catalogue tallyvane-xlsread xlsread_standin)
