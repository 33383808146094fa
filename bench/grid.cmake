# The data grid on a large generated project (needs a QApplication, so it has its own main).
add_executable(bench_grid bench_grid.cpp)
target_link_libraries(bench_grid PRIVATE tv_benchgen tv_app tv_platform Qt6::Widgets benchmark::benchmark)
