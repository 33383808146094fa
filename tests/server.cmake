# The network edition on the test server (TALLYVANE_TEST_PG, started by scripts/test): the
# server schema, values, concurrent storekeepers (threads and processes), a lost connection.
add_executable(stock_worker stock_worker.cpp)
target_link_libraries(stock_worker PRIVATE tv_data tv_common Qt6::Core)
tallyvane_core_test(test_server_data test_server_data.cpp)
target_compile_definitions(test_server_data PRIVATE
  TALLYVANE_STOCK_WORKER="$<TARGET_FILE:stock_worker>")
add_dependencies(test_server_data stock_worker)

# The server's roles: the README's set-up statements on a cluster of the test's own.
tallyvane_core_test(test_server_roles test_server_roles.cpp)
target_compile_definitions(test_server_roles PRIVATE TALLYVANE_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
