# Storage-in and export-out on the large movement file: recording one movement, opening the
# lists (needs a QApplication, so it has its own main).
add_executable(bench_movements bench_movements.cpp)
target_link_libraries(bench_movements PRIVATE tv_benchgen tv_forms tv_platform Qt6::Widgets
  benchmark::benchmark)
