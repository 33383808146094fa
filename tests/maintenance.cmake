# Backups, restore and the balance check: on files, and through the program's command line.
tallyvane_core_test(test_maintenance test_maintenance.cpp)
add_dependencies(test_maintenance Tallyvane)
target_compile_definitions(test_maintenance PRIVATE TALLYVANE_EXE="$<TARGET_FILE:Tallyvane>"
  TALLYVANE_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures")
target_link_libraries(test_maintenance PRIVATE tv_common)
tallyvane_test(test_maintain_window test_maintain_window.cpp)
