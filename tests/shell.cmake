# Start-up, login, password change and the main window frame.
tallyvane_test(test_shell test_login.cpp test_uppwd.cpp test_mainframe.cpp test_instance.cpp
  test_overview.cpp test_overview_popup.cpp)

# The second process of the single-instance tests: takes the lock and holds it until its
# standard input closes (or it is killed).
add_executable(instance_probe instance_probe.cpp)
target_link_libraries(instance_probe PRIVATE tv_platform Qt6::Core)
add_dependencies(test_shell instance_probe)
target_compile_definitions(test_shell PRIVATE
  TALLYVANE_INSTANCE_PROBE="$<TARGET_FILE:instance_probe>")
