# The network edition on a PostgreSQL server beside the file: one movement, the 100,000-row
# overview, the balance check of 1,000,000 movements, --copy-to-server. The server is
# TALLYVANE_BENCH_PG, else a durable cluster of its own (scripts/pg-test-cluster --durable).
add_executable(bench_server bench_server.cpp)
target_link_libraries(bench_server PRIVATE tv_benchgen tv_app tv_platform Qt6::Widgets
  benchmark::benchmark)
target_compile_definitions(bench_server PRIVATE
  TALLYVANE_PG_CLUSTER="${PROJECT_SOURCE_DIR}/scripts/pg-test-cluster")
