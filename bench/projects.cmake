# Project delete on the large movement file; the stock count read on a large project.
add_executable(bench_projects bench_projects.cpp)
target_link_libraries(bench_projects PRIVATE tv_benchgen benchmark::benchmark)
