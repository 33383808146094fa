# Documents and what the material cost: the data module's bookkeeping on both engines. Its
# random run of 2,000 documents takes minutes on a busy server, beyond the usual 120 s.
add_executable(test_documents_data test_documents_data.cpp)
target_link_libraries(test_documents_data PRIVATE tv_testdb tv_data tv_common GTest::gtest GTest::gtest_main)
gtest_discover_tests(test_documents_data PROPERTIES TIMEOUT 600 DISCOVERY_TIMEOUT 60)
