# The catalogue's batch import from a workbook, against a plain Python import of the same file;
# its preview (with the window, so it has the widgets' main).
# Workbooks are read by the helper tallyvane-xlsread, named here by its build path.
add_executable(bench_import bench_import.cpp)
target_link_libraries(bench_import PRIVATE tv_benchgen tv_forms tv_platform tv_data benchmark::benchmark)
target_compile_definitions(bench_import PRIVATE
  TALLYVANE_IMPORT_REFERENCE="${CMAKE_CURRENT_SOURCE_DIR}/import_reference.py"
  TALLYVANE_XLSREAD="$<TARGET_FILE:tallyvane-xlsread>")
add_dependencies(bench_import tallyvane-xlsread)
