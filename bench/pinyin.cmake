# Pinyin: transliterating a large catalogue's names, pinyin searches on it, pinyin order.
add_executable(bench_pinyin bench_pinyin.cpp)
target_link_libraries(bench_pinyin PRIVATE tv_benchgen tv_data tv_common benchmark::benchmark)
