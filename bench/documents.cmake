# Documents and costing: a 100-line document saved on a file (aim: 50 ms), and the re-costing
# of 10,000 later issues after a receipt's price changed (aim: 0.5 s), each beside its floor.
add_executable(bench_documents bench_documents.cpp)
target_link_libraries(bench_documents PRIVATE tv_benchgen benchmark::benchmark)
