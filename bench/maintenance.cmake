# Check, rebuild and backup of the large movement file; the login with the daily backup.
add_executable(bench_maintenance bench_maintenance.cpp)
target_link_libraries(bench_maintenance PRIVATE tv_benchgen tv_app Qt6::Widgets benchmark::benchmark)
